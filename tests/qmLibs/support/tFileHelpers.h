/*
** Test helpers of the file family's tests on top of the test kit
** (qmTestKit.h): whole-file writes with a mode, file sizes, and a function
** run in a forked child (for what changes the process for good, such as a
** cleared continue flag or a file size limit).
*/
#pragma once
#include <sys/types.h>

#include <functional>
#include <string>

#include "qmTestKit.h"

// Writes a file with the given content and mode.
void vWriteWholeFile(const std::string& sPath, const std::string& sText, mode_t iMode = 0644);
// The size of a file, or -1.
long long iFileSize(const std::string& sPath);
// Runs fn in a forked child and returns its exit status (fn's result), or
// -1 when the child did not exit normally.
int iRunInChild(const std::function<int()>& fn);
