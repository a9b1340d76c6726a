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

}  // namespace nsCompo
