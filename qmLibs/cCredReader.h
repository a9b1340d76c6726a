/*
** cCredReader: turns a credential file into a connect string. The program
** never reads the file itself: it runs the credential tool "lockbox", which
** lies in the program's own directory, as
**     "<dir>/lockbox" /f "<credential file>" /inv
** and takes the line that follows the marker line "Coonect string is:" (so
** spelled) in the tool's standard output. The tool ends with 0 on success.
** Used by ulx's main function (a user id "@file") and by orv.
**
** Ownership: rcCredReader stores the record in *oNew, also when the tool
** failed (null only when the credential file is missing or memory ran out);
** the caller frees it with vCredReader.
** Thread-safety: one reader per call; readers share nothing, so several may
** run at once.
** Preconditions: szCredFName and szConnectTo are non-null; iConnectTo is the
** capacity of szConnectTo in bytes (terminator included).
*/
#pragma once
#include <cstddef>
#include <cstdint>

#include "qmLibs/qmBase.h"

struct cSingleton;
struct cVector;

enum { kCredLineSize = 8192 };

struct cCredReader {
  cSingleton* oSingleton;
  char szDisplay[kMaxPath];     // the started tool, as messages show it
  char szLine[kCredLineSize];   // one line of the tool's output
  char szConnect[kCredLineSize];  // the connect string until it is handed over
  cVector* oOutput;             // the whole output (connect string masked)
  char* szOutput;               // the same as one terminated text
  uint32_t iOutput;
  uint32_t bNextIsConnect;      // the marker line was just read
  uint32_t bConnectFound;       // a connect string was taken
  uint32_t iExitCode;           // the tool's exit code
};

// Runs the credential tool of szToolDir (null or "": the directory of the
// running program) on szCredFName and copies the connect string, without its
// line end, into szConnectTo; szConnectTo is changed only on success. Results: 0; 18 the credential file is missing;
// 25 the program's own path cannot be read; 26 a line or the connect string
// does not fit; 58 the tool ended with a
// non-zero code or printed no connect string (the message shows its output
// with the connect-string line masked); 5 no memory; the child-process
// file's code when the tool cannot be started.
rc_t rcCredReader(cCredReader** oNew, const char* szToolDir, const char* szCredFName,
                  char* szConnectTo, size_t iConnectTo);
// Frees the output, the vector and the record, releases the process object
// and clears *oObj; null is ignored.
void vCredReader(cCredReader** oObj);
