// Session statistics: the start snapshot at logon, the growth at the end,
// the sums over several sessions, the report with and without SHOWSTAT, and
// what happens without the grants, with a cleared continue flag and when the
// statistics block fails. The stand-in derives the counters from the
// session's executes e and fetch calls f: CPU 5e, parse 1e, recursive CPU
// 2e, roundtrips e+f, recursive calls 3e, block gets 4e, consistent gets
// 10f, physical reads f, redo entries e, redo size 512e.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "ocisessTest.h"
#include "qmLibs/cSingleton.h"
#include "qmTestSingleton.h"

namespace cSesStatsTest {
using namespace ocisess;

const std::string kBlockStart = "EXEC SCOTT declare cursor c1 is select nam.name, stt.value from v$mystat";

std::vector<double> Snap(double e, double f) {
  return {5 * e, e, 2 * e, e + f, 3 * e, 4 * e, 10 * f, f, e, 512 * e};
}
std::vector<double> Values(const tSesSnap& r) {
  return std::vector<double>(r.aValue, r.aValue + kSesStatsCount);
}

std::string Line(const char* szLabel, const char* szValue) {
  char sz[256];
  snprintf(sz, sizeof sz, "%-30s:%13s\n", szLabel, szValue);
  return sz;
}
std::string Line(const char* szLabel, double d) {
  char sz[256];
  snprintf(sz, sizeof sz, "%-30s:%13.2f\n", szLabel, d);
  return sz;
}

class SesStats : public SesTest {};

TEST_F(SesStats, StartValuesAndGrowthAreSummed) {
  cOciSes* o = Logon();
  ASSERT_NE(o, nullptr);
  // the block was the session's first execute
  EXPECT_EQ(Values(*o->rStartSnap), Snap(1, 0));
  EXPECT_EQ(Values(m_stats->rTotal), Snap(1, 0));
  ASSERT_EQ(FetchAll(o, "select id from t"), OCI_NO_DATA);  // 1 execute, 4 fetch calls
  vOciSes(&o);
  // start values plus the growth: the counters as they stood at the end
  EXPECT_EQ(Values(m_stats->rTotal), Snap(3, 4));
  EXPECT_EQ(Log(kBlockStart).size(), 2u);
}

TEST_F(SesStats, SessionsAddUp) {
  cOciSes* a = Logon();
  cOciSes* b = Logon();
  ASSERT_TRUE(a != nullptr && b != nullptr);
  EXPECT_EQ(Values(m_stats->rTotal), Snap(2, 0));
  vOciSes(&a);
  vOciSes(&b);
  EXPECT_EQ(Values(m_stats->rTotal), Snap(4, 0));
}

TEST_F(SesStats, ReportWithShowStat) {
  cOciSes* o = Logon();
  ASSERT_NE(o, nullptr);
  ASSERT_EQ(FetchAll(o, "select id from t"), OCI_NO_DATA);
  vOciSes(&o);
  qmtest::tCaptureStream out(gOut);
  vShowSesStats(m_stats, "1");
  // e = 3, f = 4
  EXPECT_EQ(out.sText(), Line("recursive calls（回）", "9") + Line("db block gets（個）", "12") +
                            Line("consistent gets（個）", "40") + Line("physical reads（個）", "4") +
                            Line("redo entries（個）", "3") + Line("redo size（kbytes）", "1") +
                            Line("CPU used by this session（秒）", 0.15) +
                            Line("parse time cpu（秒）", 0.03) +
                            Line("recursive cpu usage（秒）", 0.06) + Line("CPU other（秒）", 0.06) +
                            Line("ラウンドトリップ（回）", "7"));
}

TEST_F(SesStats, ReportFormatsLargeTotals) {
  const double aTotal[kSesStatsCount] = {123456, 2345, 100, 1234567, 1000, 999, 1000000, 12, 7,
                                         5 * 1024 * 1024 + 1023};
  for (int i = 0; i < kSesStatsCount; i++) m_stats->rTotal.aValue[i] = aTotal[i];
  qmtest::tCaptureStream out(gOut);
  vShowSesStats(m_stats, "");
  const std::string s = out.sText();
  EXPECT_EQ(s, Line("recursive calls（回）", "1,000") + Line("db block gets（個）", "999") +
                   Line("consistent gets（個）", "1,000,000") + Line("physical reads（個）", "12") +
                   Line("redo entries（個）", "7") + Line("redo size（kbytes）", "5,120") +
                   Line("CPU used by this session（秒）", 1234.56) +
                   Line("parse time cpu（秒）", 23.45) + Line("recursive cpu usage（秒）", 1.00) +
                   Line("CPU other（秒）", 1234.56 - 23.45 - 1.00) +
                   Line("ラウンドトリップ（回）", "1,234,567"));
  // the labels are padded by bytes: 30 before the colon
  EXPECT_EQ(s.substr(0, s.find('\n') + 1), "recursive calls（回）      :        1,000\n");
}

TEST_F(SesStats, WithoutShowStatOnlyTheRoundtrips) {
  m_stats->rTotal.aValue[3] = 42;
  m_stats->rTotal.aValue[0] = 500;
  qmtest::tCaptureStream out(gOut);
  vShowSesStats(m_stats, nullptr);
  EXPECT_EQ(out.sText(), Line("ラウンドトリップ（回）", "42"));
}

TEST_F(SesStats, WithoutTheGrantsNothingIsReadOrPrinted) {
  m_svc->bStatPriv = 0;
  cOciSes* o = Logon();
  ASSERT_NE(o, nullptr);
  ASSERT_NE(o->rStartSnap, nullptr);
  EXPECT_EQ(Values(*o->rStartSnap), Snap(0, 0));
  vOciSes(&o);
  EXPECT_TRUE(Log(kBlockStart).empty());
  EXPECT_EQ(Values(m_stats->rTotal), Snap(0, 0));
  qmtest::tCaptureStream out(gOut);
  vShowSesStats(m_stats, "1");
  EXPECT_EQ(out.sText(), "");
}

// With the continue flag cleared the end snapshot is zero, and a counter
// that did not grow adds nothing.
TEST_F(SesStats, ClearedContinueFlagAddsNoGrowth) {
  cOciSes* o = Logon();
  ASSERT_NE(o, nullptr);
  cSingleton* oS = m_stats->oSingleton;
  oS->iContinueFlag.store(0);
  vOciSes(&o);
  qmtest::bResetProcessObject(oS);
  EXPECT_EQ(Values(m_stats->rTotal), Snap(1, 0));
  EXPECT_EQ(Log(kBlockStart).size(), 1u);
}

// A failing start snapshot fails the logon; a failing end snapshot is
// reported and its growth left out.
TEST_F(SesStats, FailingBlock) {
  {
    qmtest::tCaptureStream out(gOut);
    ocibind::SetFaults("stmt=v$mystat,ora=942");
    cOciSes* o = nullptr;
    EXPECT_EQ(rcOciSes(&o, kAlias, kUser, kPassword, 0, m_alter, m_stats, "UNSET_CLIENT_ID", 0), 1);
    EXPECT_EQ(o->rStartSnap, nullptr);
    vOciSes(&o);
    const std::string s = out.sText();
    EXPECT_NE(s.find("ORA-00942"), std::string::npos) << s;
    EXPECT_NE(s.find("関数 rcSumUpNewSnapNew() が異常終了しました。"), std::string::npos) << s;
    EXPECT_EQ(Values(m_stats->rTotal), Snap(0, 0));
    // the failed statement stopped the run; set it going again
    EXPECT_EQ(iGetContinueFlag(m_stats->oSingleton), 0u);
    qmtest::bResetProcessObject(m_stats->oSingleton);
  }
  {
    qmtest::tCaptureStream out(gOut);
    ocibind::SetFaults("stmt=v$mystat,nth=2,ora=942");
    cOciSes* o = Logon();
    ASSERT_NE(o, nullptr);
    vOciSes(&o);
    const std::string s = out.sText();
    EXPECT_NE(s.find("関数 rcSumUpNewSnapDel() が異常終了しました。"), std::string::npos) << s;
    EXPECT_EQ(Values(m_stats->rTotal), Snap(1, 0));
    EXPECT_EQ(Log("LOGOFF ").size(), 2u);  // the session still ended
  }
}

}  // namespace cSesStatsTest
