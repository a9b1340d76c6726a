/*
** Small system helpers of orv: the system's message text for an error number
** (what the program calls the system text) and the unique process name that
** names the default trace file.
**
** Thread-safety: reentrant; formatMessageText writes under the console lock.
*/
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace nsCompo {

// Writes to the console a line end and "[::FormatMessage()]: (rc=<code>)
// <message>" and a line end, or "[::FormatMessage()]: No messages." when the
// number has no text. Returns the message ("" when none).
std::string formatMessageText(uint32_t uCode);

// "_<base name of the program up to its first '.'>_%05d" with the process
// id, for example _orv_01234. On failure: the system text and "".
std::string uniqueProcessName();
// The same for a given program path and process id (the rule itself).
std::string uniqueProcessName(const std::string& szModulePath, uint32_t uPid);

}  // namespace nsCompo

namespace nsCompo {

// The text with every character (UTF-8 sequence) replaced by "*": how a
// secret such as the child-input connect string is echoed.
std::string maskedText(const std::string& szText);

// Copies the arguments (argv[0] included) and then masks, in the process's
// own argument memory, the value that follows each alias of the
// child-input switch (/csi, /CSI, --child_stdin) unless it names a
// credential file ("@..."): every byte becomes '*', so ps and
// /proc/<pid>/cmdline never show the connect string. The copies keep it.
std::vector<std::string> takeArgumentsMaskingSecrets(int argc, char** argv);

}  // namespace nsCompo
