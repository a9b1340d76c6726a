// Golden files (see qmGolden.h).
#include "qmGolden.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "qmTestKit.h"

namespace qmtest {

namespace {

// A line with its CR and LF spelled out, for the failure message.
std::string visible(const std::string& s) {
  std::string o;
  for (char c : s) o += c == '\r' ? std::string("\\r") : c == '\n' ? std::string("\\n") : std::string(1, c);
  return o;
}

}  // namespace

std::vector<std::string> linesKeepingEnds(const std::string& s) {
  std::vector<std::string> v;
  size_t b = 0;
  while (b < s.size()) {
    size_t e = s.find('\n', b);
    if (e == std::string::npos) e = s.size() - 1;
    v.push_back(s.substr(b, e - b + 1));
    b = e + 1;
  }
  return v;
}

void expectGolden(const std::string& actual, const std::string& szFolder, const std::string& name) {
  fs::path golden = fs::path(QM_TEST_SOURCE_DIR) / "tests" / szFolder / "golden" / name;
  bool bExists = fs::exists(golden);
  std::string expected = bExists ? readFile(golden) : std::string();
  if (bExists && expected == actual) return;
  const char* w = getenv("QM_WRITE_GOLDEN");
  bool bWrite = w != nullptr && std::string(w) == "1";
  if (bWrite) writeFile(fs::path(golden.string() + ".actual"), actual);
  std::string szHint = bWrite ? " (the actual output is in " + golden.string() + ".actual)"
                              : " (QM_WRITE_GOLDEN=1 writes the actual output beside it)";
  if (!bExists) {
    ADD_FAILURE() << "no golden file " << golden << szHint;
    return;
  }
  std::vector<std::string> a = linesKeepingEnds(actual), e = linesKeepingEnds(expected);
  size_t i = 0;
  while (i < a.size() && i < e.size() && a[i] == e[i]) i++;
  ADD_FAILURE() << golden.filename() << " differs at line " << i + 1 << szHint << "\n  expected: "
                << (i < e.size() ? visible(e[i]) : std::string("<end of file>"))
                << "\n  actual:   " << (i < a.size() ? visible(a[i]) : std::string("<end of file>"));
}

}  // namespace qmtest
