// The comment modules of getmeta on the stand-in, in this process: table
// and column comments of a small schema at each comment level, compared
// with golden fragments (once more with shuffled rows). Beside the goldens:
// the column-id prefix of PRINTCOLID, column order, quotes and line ends
// of the text, one write per object, a warning for comment lines that
// SQL*Plus would run as commands, values too long for their fields (26) and
// a failed write (7).
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "metaTest.h"
#include "qmLibs/cOciSvc.h"
#include "qmLibs/qmGlobals.h"
#include "qmTestKit.h"
#include "ulx/qmGetMeta/cAllColComments.h"
#include "ulx/qmGetMeta/cAllTabComments.h"
#include "ulx/qmGetMeta/qmMetaWriter.h"

namespace commentsTest {

using metatest::tScript;
using metatest::tSession;
using metatest::tStandin;

// Command-like lines in comments: (table, comment, a warning expected).
struct tLineCase {
  const char* szTable;
  const char* szComment;
  bool bWarned;
};
const tLineCase kLineCases[] = {
    {"W_HASH", "first\n#host rm x\nlast", true},
    {"W_DOT", "first\n.\nlast", true},
    {"W_DOT_BLANKS", "first\n  . \nlast", true},
    {"W_DOT_FIRST", ".\nlast", true},
    {"W_HASH_INSIDE", "a # b", false},
    {"W_TWO_DOTS", "..\nend.", false},
    {"W_DOT_WORD", ".x", false},
    {"W_BLANK_LINE", "a\n\nb", false},
};

ocifx::Fixture schema() {
  ocifx::Fixture fx = metatest::baseFixture();
  fx.table("SCOTT", "T_C")
      .column("Z_FIRST", "NUMBER(9)")
      .column("A_SECOND", "VARCHAR2(10)")
      .column("M_THIRD", "DATE")
      .column("NO_COMMENT", "NUMBER(9)")
      .comment("Orders of 'big' customers")
      .columnComment("Z_FIRST", "the key")
      .columnComment("A_SECOND", "line one\nline two")
      .columnComment("M_THIRD", "it's a date");
  fx.table("SCOTT", "T_NONE").column("ID", "NUMBER(9)");
  // another schema's table of the same name: its comments stay out
  fx.user("OTHER", "other");
  fx.table("OTHER", "T_C").column("Z_FIRST", "NUMBER(9)").comment("not ours").columnComment("Z_FIRST", "not ours");
  // comments larger than a script's write cache
  fx.table("SCOTT", "T_BIG").column("ID", "NUMBER(9)").comment(std::string(70000, 't')).columnComment(
      "ID", std::string(70000, 'c'));
  for (const tLineCase& c : kLineCases) fx.table("SCOTT", c.szTable).column("ID", "NUMBER(9)").comment(c.szComment);
  return fx;
}

struct tCommentRun {
  tSession ses;
  cFile* fp = nullptr;
  cAllTabComments* oTab = nullptr;
  cAllColComments* oCol = nullptr;
  rc_t rc = 0;
  explicit tCommentRun(tStandin& db, int32_t iLvl, const std::vector<std::string>& vEnv = {"FEEDBACK=0"})
      : ses(db, vEnv) {
    rc = rcAllTabComments(&oTab, ses.svc, &fp, iLvl);
    if (rc == 0) rc = rcAllColComments(&oCol, ses.svc, &fp, iLvl);
  }
  ~tCommentRun() {
    vAllColComments(&oCol);
    vAllTabComments(&oTab);
  }
  // The table's comment, then its column comments, as the object writers
  // call them.
  std::string write(const char* szTable, rc_t* pRc = nullptr) {
    return metatest::captureWrite(&fp, ses.dir / "w.sql", [&] {
      rc_t rc = rcRptAllTabComments(oTab, szTable);
      if (rc == 0) rc = rcRptAllColComments(oCol, szTable);
      return rc;
    }, pRc);
  }
};

class Comments : public metatest::tStandinSuite<schema> {};

// Each level and the name options, against a golden fragment each; the
// tables written twice (the second time writes nothing).
TEST_F(Comments, GoldenPerLevelInAnyOrder) {
  struct {
    int32_t iLvl;
    std::vector<std::string> vEnv;
    const char* szGolden;
  } const kCases[] = {
      {0, {"FEEDBACK=0"}, "comments_level0.sql"},
      {1, {"FEEDBACK=0"}, "comments_level1.sql"},
      {2, {"FEEDBACK=0"}, "comments_level2.sql"},
      {2, {"FEEDBACK=0", "NMENCLS=1", "PRINTCOLID=1"}, "comments_level2_nmencls_colid.sql"},
  };
  for (const auto& c : kCases) {
    metatest::expectGoldenInAnyOrder(*db, c.vEnv, "1101", c.szGolden, [&](tSession& ses) -> std::string {
      tScript out(ses.dir / "cmt.sql");
      cAllTabComments* oTab = nullptr;
      cAllColComments* oCol = nullptr;
      EXPECT_EQ(rcAllTabComments(&oTab, ses.svc, &out.fp, c.iLvl), 0);
      EXPECT_EQ(rcAllColComments(&oCol, ses.svc, &out.fp, c.iLvl), 0);
      qmtest::tCaptureStream cap(gOut);  // the warnings of the W_ tables
      for (const char* szName : {"T_C", "T_NONE", "T_C", "T_NONE"}) {
        EXPECT_EQ(rcMetaPrintf(out.fp, "-- %s\r\n", szName), 0);
        EXPECT_EQ(rcRptAllTabComments(oTab, szName), 0) << szName;
        EXPECT_EQ(rcRptAllColComments(oCol, szName), 0) << szName;
      }
      vAllColComments(&oCol);
      vAllTabComments(&oTab);
      return out.text();
    });
  }
}

// What each level writes for a table with and without comments.
TEST_F(Comments, TheLevelChoosesTheObjects) {
  struct {
    int32_t iLvl;
    const char* szTable;
    std::string sExpected;
  } const kCases[] = {
      {0, "T_C", ""},
      {0, "T_NONE", ""},
      {1, "T_NONE", ""},
      {2, "T_NONE", "comment on table T_NONE is '';\r\ncomment on column T_NONE.ID is '';\r\n"},
      {1, "T_C",
       "comment on table T_C is 'Orders of ''big'' customers';\r\n"
       "comment on column T_C.Z_FIRST is 'the key';\r\n"
       "comment on column T_C.A_SECOND is 'line one\r\nline two';\r\n"
       "comment on column T_C.M_THIRD is 'it''s a date';\r\n"},
      {2, "T_C",
       "comment on table T_C is 'Orders of ''big'' customers';\r\n"
       "comment on column T_C.Z_FIRST is 'the key';\r\n"
       "comment on column T_C.A_SECOND is 'line one\r\nline two';\r\n"
       "comment on column T_C.M_THIRD is 'it''s a date';\r\n"
       "comment on column T_C.NO_COMMENT is '';\r\n"},
  };
  for (const auto& c : kCases) {
    tCommentRun r(*db, c.iLvl);
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.write(c.szTable), c.sExpected) << "level " << c.iLvl << " " << c.szTable;
    EXPECT_EQ(r.write(c.szTable), "") << "second call, level " << c.iLvl << " " << c.szTable;
  }
}

// PRINTCOLID puts the column id before every column comment line, never
// before the table comment.
TEST_F(Comments, PrintColIdPrefixesColumnLines) {
  struct {
    std::vector<std::string> vEnv;
    std::string sExpected;
  } const kCases[] = {
      {{"FEEDBACK=0", "PRINTCOLID=1"},
       "comment on table T_C is 'Orders of ''big'' customers';\r\n"
       "/* 0001 */ comment on column T_C.Z_FIRST is 'the key';\r\n"
       "/* 0002 */ comment on column T_C.A_SECOND is 'line one\r\nline two';\r\n"
       "/* 0003 */ comment on column T_C.M_THIRD is 'it''s a date';\r\n"},
      {{"FEEDBACK=0", "PRINTCOLID"},
       "comment on table T_C is 'Orders of ''big'' customers';\r\n"
       "comment on column T_C.Z_FIRST is 'the key';\r\n"
       "comment on column T_C.A_SECOND is 'line one\r\nline two';\r\n"
       "comment on column T_C.M_THIRD is 'it''s a date';\r\n"},
  };
  for (const auto& c : kCases) {
    tCommentRun r(*db, 1, c.vEnv);
    ASSERT_EQ(r.rc, 0);
    EXPECT_EQ(r.write("T_C"), c.sExpected) << c.vEnv[1];
  }
}

// A comment line that SQL*Plus would run as a command (a "#" line, a "."
// line) is written as it is, with a warning naming the table; other lines
// give none.
TEST_F(Comments, CommandLikeLinesAreWarnedAbout) {
  tCommentRun r(*db, 1);
  ASSERT_EQ(r.rc, 0);
  for (const tLineCase& c : kLineCases) {
    qmtest::tCaptureStream cap(gOut);
    std::string text = r.write(c.szTable);
    std::string sComment;
    for (const char* p = c.szComment; *p != '\0'; p++) sComment += *p == '\n' ? std::string("\r\n") : std::string(1, *p);
    EXPECT_EQ(text, "comment on table " + std::string(c.szTable) + " is '" + sComment + "';\r\n") << c.szTable;
    bool bWarned = cap.sText().find(std::string("Warning - ") + c.szTable + " ") != std::string::npos;
    EXPECT_EQ(bWarned, c.bWarned) << c.szTable << ":\n" << cap.sText();
  }
}

// A fetched value too long for its field fails the creation with 26,
// naming the field; nothing is cut.
TEST(CommentsBadInput, TooLongValuesFailWith26) {
  const std::string sLong(31, 'N');
  const std::vector<metatest::tTooLongCase> kCases = {
      {"table name", [&](ocifx::Fixture& fx) { fx.table("SCOTT", sLong).column("A", "NUMBER(4)").comment("x"); },
       "rcAllTabComments.szTableName"},
      {"column name",
       [&](ocifx::Fixture& fx) { fx.table("SCOTT", "T").column(sLong, "NUMBER(4)").columnComment(sLong, "x"); },
       "rcAllColComments.szColumnName"},
  };
  metatest::expectTooLongFailsWith26(kCases, [](tStandin& db) { return tCommentRun(db, 2).rc; });
}

// A script that cannot be written (comments larger than the write
// cache): each writer ends with 7.
TEST_F(Comments, AFailedWriteEndsWith7) {
  if (access("/dev/full", W_OK) != 0) QM_SKIP_UNLESS_CI("/dev/full is not writable here");
  tCommentRun r(*db, 1);
  ASSERT_EQ(r.rc, 0);
  EXPECT_EQ(metatest::rcWriteToFullDevice(&r.fp, [&] { return rcRptAllTabComments(r.oTab, "T_BIG"); }), 7);
  EXPECT_EQ(metatest::rcWriteToFullDevice(&r.fp, [&] { return rcRptAllColComments(r.oCol, "T_BIG"); }), 7);
}

}  // namespace commentsTest
