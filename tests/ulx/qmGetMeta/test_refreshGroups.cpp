// The refresh-group modules of getmeta on the stand-in, in this process:
// the groups of a small schema written as the "Refs" section writes them
// and compared with golden fragments (once more with shuffled rows).
// Beside the goldens: the pieces of each group's block (no members, a null
// interval, a rollback segment, a broken group made broken again, a quote
// in a name doubled inside its literals), member lists written once,
// groups with a late member kept for the late pass and numbered on, the
// per-object files of METADIV, Ctrl-C, values too long for their fields
// (26) and a failed write (7).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "metaTest.h"
#include "qmLibs/cOciSvc.h"
#include "qmLibs/qmGlobals.h"
#include "qmTestKit.h"
#include "ulx/qmGetMeta/cAllRefresh.h"
#include "ulx/qmGetMeta/cAllRefreshChildren.h"
#include "ulx/qmGetMeta/qmMetaWriter.h"

namespace refreshGroupsTest {

using metatest::tScript;
using metatest::tSession;
using metatest::tStandin;
using ocifx::date;

ocifx::Fixture schema() {
  ocifx::Fixture fx = metatest::baseFixture();
  fx.user("OTHER", "other");
  fx.table("SCOTT", "T").column("ID", "NUMBER(9)", false).primaryKey("PK_T", {"ID"});
  fx.view("SCOTT", "V_T", "select ID from {SCOTT.T}", {{"ID", "NUMBER(9)"}});
  for (const char* szName : {"MV_A", "MV_B", "MV_C"})
    fx.mview("SCOTT", szName, "SELECT ID FROM T", {.refreshMethod = "COMPLETE", .masters = {"T"}})
        .column("ID", "NUMBER(9)");
  fx.mview("SCOTT", "MV_V", "SELECT ID FROM V_T", {.refreshMethod = "COMPLETE", .masters = {"V_T"}})
      .column("ID", "NUMBER(9)");
  fx.refreshGroup("SCOTT", "RG_TWO", {"MV_B", "MV_A"}, {.nextDate = date(2025, 1, 2), .interval = "SYSDATE + 1"});
  fx.refreshGroup("SCOTT", "RG_EMPTY", {}, {.implicitDestroy = true});
  fx.refreshGroup("SCOTT", "RG_BROKEN", {"MV_C"},
                  {.nextDate = date(2025, 3, 4, 5, 6, 7),
                   .interval = "NEXT_DAY(TRUNC(SYSDATE), 'MONDAY')",
                   .broken = true,
                   .rollbackSegment = "RBS1"});
  fx.refreshGroup("SCOTT", "RG_LATE", {"MV_V"}, {.nextDate = date(2025, 1, 2), .interval = "SYSDATE + 7"});
  fx.refreshGroup("SCOTT", "RG'Q", {});
  // another schema's group of the same name stays out
  fx.table("OTHER", "T").column("ID", "NUMBER(9)");
  fx.mview("OTHER", "MV_O", "SELECT ID FROM T", {.refreshMethod = "COMPLETE", .masters = {"T"}})
      .column("ID", "NUMBER(9)");
  fx.refreshGroup("OTHER", "RG_TWO", {"MV_O"});
  return fx;
}

// Both modules, in getmeta's order.
struct tRefreshMods {
  cAllRefreshChildren* oChildren = nullptr;
  cAllRefresh* o = nullptr;
  uint64_t iBytes = 0;
  rc_t rc = 0;
  tRefreshMods(cOciSvc* svc, cFile** pFp, cMetaDiv* oMetaDiv = nullptr) {
    rc = rcAllRefreshChildren(&oChildren, svc, pFp);
    if (rc == 0) rc = rcAllRefresh(&o, svc, pFp, &iBytes, oMetaDiv, svc->szDateMask, oChildren);
  }
  ~tRefreshMods() {
    vAllRefresh(&o);
    vAllRefreshChildren(&oChildren);
  }
  tRefreshMods(const tRefreshMods&) = delete;
  tRefreshMods& operator=(const tRefreshMods&) = delete;
};

struct tRefreshRun : metatest::tModuleRun<tRefreshMods> {
  explicit tRefreshRun(tStandin& db, const std::vector<std::string>& vEnv = {"FEEDBACK=0"})
      : tModuleRun(db, vEnv, "1101") {}
};

// The late member of the fixture: the view over a view.
bool bOverView(void*, const char* szOwner, const char* szName) {
  return std::string(szOwner) == "SCOTT" && std::string(szName) == "MV_V";
}

class RefreshGroups : public metatest::tStandinSuite<schema> {};

// The whole section, and with NMENCLS (member names quoted; the group name
// is quoted either way).
TEST_F(RefreshGroups, GoldenInAnyOrder) {
  struct {
    std::vector<std::string> vEnv;
    const char* szGolden;
  } const kCases[] = {
      {{"FEEDBACK=0"}, "refresh_groups.sql"},
      {{"FEEDBACK=0", "NMENCLS=1"}, "refresh_groups_quoted.sql"},
  };
  for (const auto& c : kCases) {
    metatest::expectGoldenInAnyOrder(*db, c.vEnv, "1101", c.szGolden, [&](tSession& ses) -> std::string {
      tScript out(ses.dir / "refs.sql");
      tRefreshMods m(ses.svc, &out.fp);
      EXPECT_EQ(m.rc, 0);
      if (m.rc != 0) return "";
      EXPECT_EQ(iAllRefresh(m.o), 5u);
      EXPECT_EQ(rcRptAllRefresh(m.o), 0);
      return out.text();
    });
  }
}

// The pieces of each group's block.
TEST_F(RefreshGroups, EachGroupsBlockHoldsWhatTheGroupHas) {
  tRefreshRun r(*db);
  ASSERT_EQ(r.m.rc, 0);
  const std::string text = r.write([&] { return rcRptAllRefresh(r.m.o); });
  auto block = [&](const std::string& szGroup) {
    size_t at = text.find(" * Refs: ");
    for (; at != std::string::npos; at = text.find(" * Refs: ", at + 1))
      if (text.compare(at + 17, szGroup.size() + 5, szGroup + "_RG\r\n") == 0) break;
    if (at == std::string::npos) return std::string();
    size_t end = text.find("end;\r\n/\r\n", at);
    return text.substr(at, end == std::string::npos ? std::string::npos : end + 9 - at);
  };
  struct {
    const char* szWhat;
    const char* szGroup;
    const char* szPiece;
    bool bHeld;
  } const kCases[] = {
      {"members in owner and name order", "RG_TWO",
       "  mviews(1) := 'SCOTT.MV_A';\r\n  mviews(2) := 'SCOTT.MV_B';\r\n  mviews(mviews.last + 1) := null;\r\n", true},
      {"the interval as a literal", "RG_TWO", "  ,  interval             => 'SYSDATE + 1'\r\n", true},
      {"the next date with the session's mask", "RG_TWO",
       "  ,  next_date            => to_date('20250102000000','YYYYMMDDHH24MISS')\r\n", true},
      {"no rollback segment", "RG_TWO", "  ,  rollback_seg         => null\r\n", true},
      {"a working group is not made broken", "RG_TWO", "dbms_job.broken", false},
      {"no members: the terminating line alone", "RG_EMPTY",
       "  end loop;\r\n  mviews(mviews.last + 1) := null;\r\n  dbms_refresh.make\r\n", true},
      {"a null interval", "RG_EMPTY", "  ,  interval             => null\r\n", true},
      {"implicit destroy", "RG_EMPTY", "  ,  implicit_destroy     => true\r\n", true},
      {"a rollback segment", "RG_BROKEN", "  ,  rollback_seg         => 'RBS1'\r\n", true},
      {"quotes of the interval doubled", "RG_BROKEN",
       "  ,  interval             => 'NEXT_DAY(TRUNC(SYSDATE), ''MONDAY'')'\r\n", true},
      {"a broken group is made broken again, by its new job", "RG_BROKEN",
       "  );\r\n  for rec in (\r\n    select job from all_refresh\r\n    where rowner = 'SCOTT'\r\n"
       "    and rname = 'RG_BROKEN'\r\n  ) loop\r\n\tdbms_job.broken (rec.job, true);\r\n  end loop;\r\nend;\r\n/\r\n",
       true},
      {"the existing group is dropped first", "RG_BROKEN",
       "begin\r\n  for rec in (\r\n    select rname from all_refresh\r\n    where rowner = 'SCOTT'\r\n"
       "    and rname = 'RG_BROKEN'\r\n  ) loop\r\n\tdbms_refresh.destroy (refg_name);\r\n  end loop;\r\n",
       true},
      {"a quote in the group's name doubled in its literals", "RG'Q",
       "  refg_name varchar2(67) default '\"SCOTT\".\"RG''Q\"';\r\n", true},
      {"a quote in the group's name doubled in the lookup", "RG'Q", "    and rname = 'RG''Q'\r\n", true},
  };
  for (const auto& c : kCases) {
    std::string b = block(c.szGroup);
    ASSERT_NE(b, "") << c.szGroup << "\n" << text;
    EXPECT_EQ(b.find(c.szPiece) != std::string::npos, c.bHeld) << c.szWhat << "\n" << b;
  }
  EXPECT_EQ(text.find("MV_O"), std::string::npos) << "OTHER's group stays out\n" << text;
}

// A member list is written once: a second call for the group writes only
// the terminating line.
TEST_F(RefreshGroups, MemberListsAreWrittenOnce) {
  tRefreshRun r(*db);
  ASSERT_EQ(r.m.rc, 0);
  const std::string sEnd = "  mviews(mviews.last + 1) := null;\r\n";
  struct {
    const char* szGroup;
    std::string sWritten;
  } const kCases[] = {
      {"RG_TWO", "  mviews(1) := 'SCOTT.MV_A';\r\n  mviews(2) := 'SCOTT.MV_B';\r\n" + sEnd},
      {"RG_TWO", sEnd},
      {"RG_NONE", sEnd},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(r.write([&] { return rcRptAllRefreshChildren(r.m.oChildren, c.szGroup); }), c.sWritten) << c.szGroup;
}

// A group with a member written late waits for the late pass, which numbers
// its headers on after the others.
TEST_F(RefreshGroups, GroupsWithALateMemberWaitForTheLatePass) {
  tRefreshRun r(*db);
  ASSERT_EQ(r.m.rc, 0);
  EXPECT_EQ(iMarkLateRefresh(r.m.o, bOverView, nullptr), 1u);
  const std::string sEarly = r.write([&] { return rcRptAllRefresh(r.m.o); });
  const std::string sLate = r.write([&] { return rcRptLateRefresh(r.m.o); });
  EXPECT_EQ(sEarly.find("RG_LATE"), std::string::npos) << sEarly;
  EXPECT_NE(sEarly.find(" * Refs: 000004. RG_TWO_RG\r\n"), std::string::npos) << sEarly;
  EXPECT_EQ(sLate.find(" * Refs: 000005. RG_LATE_RG\r\n"), 4u) << sLate;
  EXPECT_NE(sLate.find("  mviews(1) := 'SCOTT.MV_V';\r\n"), std::string::npos) << sLate;
  EXPECT_EQ(sLate.find("RG_TWO"), std::string::npos) << sLate;
}

// With METADIV each group gets its own file "<group>_RG.sql", included
// from the main script after its header.
TEST_F(RefreshGroups, MetadivWritesAFilePerGroup) {
  tSession ses(*db, {"FEEDBACK=0"});
  cMetaDiv* oMetaDiv = nullptr;
  ASSERT_EQ(rcMetaDiv(&oMetaDiv), 0);
  std::string text;
  uint64_t iBytes = 0;
  {
    tScript out(ses.dir / "main.sql");
    tRefreshMods m(ses.svc, &out.fp, oMetaDiv);
    ASSERT_EQ(m.rc, 0);
    EXPECT_EQ(rcRptAllRefresh(m.o), 0);
    vAllRefresh(&m.o);
    iBytes = m.iBytes;
    text = out.text();
  }
  vMetaDiv(&oMetaDiv);
  EXPECT_NE(text.find("/*\r\n * Refs: 000005. RG_TWO_RG\r\n */\r\n@@RG_TWO_RG.sql;\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("declare"), std::string::npos) << text;
  const std::string sFile = qmtest::readFile(ses.dir / "RG_TWO_RG.sql");
  EXPECT_EQ(sFile.rfind("declare\r\n", 0), 0u) << sFile;
  EXPECT_NE(sFile.find("  mviews(2) := 'SCOTT.MV_B';\r\n"), std::string::npos) << sFile;
  EXPECT_GT(iBytes, sFile.size());
}

// Ctrl-C before the section: nothing is written.
TEST_F(RefreshGroups, CtrlCStopsTheSection) {
  tRefreshRun r(*db);
  ASSERT_EQ(r.m.rc, 0);
  rc_t rc = -1;
  EXPECT_EQ(metatest::captureInterruptedWrite(&r.fp, r.ses.dir / "w.sql", [&] { return rcRptAllRefresh(r.m.o); }, &rc),
            "");
  EXPECT_EQ(rc, 0);
}

// A fetched value too long for its field fails the creation with 26,
// naming the field; nothing is cut.
TEST(RefreshGroupsBadInput, TooLongValuesFailWith26) {
  const std::string sLong(31, 'R');
  metatest::expectTooLongFailsWith26(
      {
          {"group name", [&](ocifx::Fixture& fx) { fx.refreshGroup("SCOTT", sLong, {}); }, "rcAllRefresh.szRname"},
          {"rollback segment",
           [&](ocifx::Fixture& fx) { fx.refreshGroup("SCOTT", "RG", {}, {.rollbackSegment = sLong}); },
           "rcAllRefresh.szRollbackSeg"},
      },
      [](tStandin& db) { return tRefreshRun(db).m.rc; });
}

// A script that cannot be written: the writer ends with 7.
TEST_F(RefreshGroups, AFailedWriteEndsWith7) {
  if (access("/dev/full", W_OK) != 0) QM_SKIP_UNLESS_CI("/dev/full is not writable here");
  tRefreshRun r(*db);
  ASSERT_EQ(r.m.rc, 0);
  const std::string sFill(65535, '-');
  rc_t rc = metatest::rcWriteToFullDevice(&r.fp, [&] {
    rc_t rcFill = rcMetaPuts(r.fp, sFill.c_str());
    EXPECT_EQ(rcFill, 0);
    return rcFill == 0 ? rcRptAllRefresh(r.m.o) : rcFill;
  });
  EXPECT_EQ(rc, 7);
}

}  // namespace refreshGroupsTest
