// Helpers shared by the tests of qmLibs on top of the test kit (scratch
// directories, file reads, output capture: qmTestKit.h): file checks,
// running a function in a child process, counting lines.
#pragma once
#include <functional>
#include <string>

#include "qmTestKit.h"

namespace qmtest {

bool FileExists(const std::string& sPath);
// File mode bits (permission part), or -1.
int FileMode(const std::string& sPath);

// Runs fn in a forked child with its standard output sent to sOutPath (when
// not empty); returns the raw wait status (-1 when no child could be made).
int RunInChild(const std::function<int()>& fn, const std::string& sOutPath = "");

// Lines of a text.
int CountLines(const std::string& sText, const std::string& sNeedle);

}  // namespace qmtest
