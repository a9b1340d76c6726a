// Golden files: a program's output compared byte for byte with a file kept
// in the source tree, tests/<folder>/golden/<name> (CR LF kept: golden
// folders are -text in .gitattributes). Every test folder uses it the same
// way: qmtest::expectGolden(text, "ulx/qmGetData", "deps_all/_load.sh").
//
// A difference fails the test naming the first differing line. With
// QM_WRITE_GOLDEN=1 a mismatching (or missing) golden file gets the actual
// output written beside it as <name>.actual, for review; golden files are
// never written by the tests.
//
// Built into the test kit (qm_test_kit). Thread-safety: reads files and
// reports through GoogleTest; call it from the test's thread.
#pragma once
#include <string>
#include <vector>

namespace qmtest {

// Compares actual with tests/<szFolder>/golden/<name>.
void expectGolden(const std::string& actual, const std::string& szFolder, const std::string& name);

// The lines of s, split after each LF; each line keeps its LF and CR (a
// last line without LF is kept as it is).
std::vector<std::string> linesKeepingEnds(const std::string& s);

}  // namespace qmtest
