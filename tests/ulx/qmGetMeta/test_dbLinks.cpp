// The database-link module of getmeta on the stand-in, in this process: the
// password prompts and the links of a small schema compared with a golden
// fragment (once more with shuffled rows). Beside the golden: the password
// numbers follow the name order, a link as CURRENT_USER gets no prompt,
// single quotes of a host are doubled, a host over several lines keeps its
// line breaks as CR LF, a host longer than any fixed buffer is written
// whole, lines SQL*Plus would run as commands are warned about, another
// schema's links without DBA_DB_LINKS, Ctrl-C between links, values too long
// for their fields (26) and a failed write (7).
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "interruptAt.h"
#include "metaTest.h"
#include "qmLibs/cOciSvc.h"
#include "qmLibs/qmGlobals.h"
#include "qmTestKit.h"
#include "ulx/qmGetMeta/cUserAuditObject.h"
#include "ulx/qmGetMeta/cUserDbLinks.h"
#include "ulx/qmGetMeta/qmMetaWriter.h"

namespace dbLinksTest {

using metatest::tScript;
using metatest::tSession;
using metatest::tStandin;

const char kMultiLineHost[] = "(DESCRIPTION=\n  (ADDRESS=(PROTOCOL=TCP)(HOST=c)(PORT=1521))\n\n  (CONNECT_DATA=(SID=C)))";

ocifx::Fixture schema() {
  ocifx::Fixture fx = metatest::baseFixture();
  fx.user("HR", "hr");
  // created in the order B, A, C: the numbers follow the names
  fx.dbLink("SCOTT", "REMOTE_B", "BOB", "hostb");
  fx.dbLink("SCOTT", "REMOTE_A", "ALICE", "o'brien.example.com");
  fx.dbLink("SCOTT", "REMOTE_C", "CURRENT_USER", kMultiLineHost);
  fx.dbLink("SCOTT", "BARE", "", "");
  fx.sql("UPDATE ALL_DB_LINKS SET HOST = NULL WHERE DB_LINK = 'BARE'");
  fx.dbLink("HR", "HR_LINK", "HRU", "hrhost");
  return fx;
}

// The audit-trail module and the links, made as getmeta makes them.
struct tLinkMods {
  cUserAuditObject* oAudit = nullptr;
  cUserDbLinks* oLinks = nullptr;
  uint64_t iBytes = 0;
  rc_t rc = 0;
  tLinkMods(cOciSvc* svc, cFile** pFp, int32_t bDba = 1) {
    rc = rcUserAuditObject(&oAudit, svc, pFp, 1, nullptr);
    if (rc == 0) rc = rcUserDbLinks(&oLinks, svc, pFp, &iBytes, nullptr, bDba, oAudit);
  }
  ~tLinkMods() {
    vUserDbLinks(&oLinks);
    vUserAuditObject(&oAudit);
  }
};

// As the driver writes the section: the prompts when there is a link, then
// the links.
std::string writeSection(tSession& ses, int32_t bDba = 1) {
  tScript out(ses.dir / "links.sql");
  tLinkMods m(ses.svc, &out.fp, bDba);
  if (m.rc != 0) return "modules: " + std::to_string(m.rc);
  if (iUserDbLinks(m.oLinks) > 0) {
    EXPECT_EQ(rcPrtAcptStmtToInputPwd(m.oLinks), 0);
  }
  EXPECT_EQ(rcRptUserDbLinks(m.oLinks), 0);
  return out.text();
}

ocifx::Fixture suiteSchema() { return schema(); }
class DbLinks : public metatest::tStandinSuite<suiteSchema> {};

TEST_F(DbLinks, TheLinksOfTheSchema) {
  metatest::expectGoldenInAnyOrder(*db, {"FEEDBACK=0"}, "1101", "dblinks.sql",
                                   [](tSession& ses) { return writeSection(ses); });
}

// Each rule of the prompts and statements, one case per rule.
TEST_F(DbLinks, EachRuleOfTheLinks) {
  struct {
    const char* szWhat;
    std::vector<std::string> env;
    std::string sPiece;
    bool bPresent;
  } const kCases[] = {
      {"first named user's prompt, number 2 (BARE is 1)", {},
       "accept PWD_002 char default 'ALICE' prompt -\r\n"
       "  'Imput a password for connecting with \"ALICE\" to the \"REMOTE_A\".  [ALICE] : ' hide \r\n",
       true},
      {"the next named user's prompt", {}, "accept PWD_003 char default 'BOB' prompt -\r\n", true},
      {"no prompt for a link without user", {}, "PWD_001", false},
      {"no prompt for CURRENT_USER", {}, "PWD_004", false},
      {"prompts between echo off and on", {}, "set echo off;\r\naccept PWD_002", true},
      {"the connect clause names its number", {}, "connect to \"ALICE\" identified by \"&PWD_002\"\r\n", true},
      {"CURRENT_USER connects as such", {}, "create database link REMOTE_C\r\nconnect to CURRENT_USER\r\nusing '", true},
      {"quotes of a host doubled", {}, "using 'o''brien.example.com'\r\n;\r\n", true},
      {"a host over several lines keeps them, as CR LF", {},
       "using '(DESCRIPTION=\r\n  (ADDRESS=(PROTOCOL=TCP)(HOST=c)(PORT=1521))\r\n\r\n  (CONNECT_DATA=(SID=C)))'\r\n;\r\n",
       true},
      {"no user and no host: an empty body", {}, "drop database link BARE;\r\ncreate database link BARE\r\n;\r\n", true},
      {"another schema's link stays out", {}, "HR_LINK", false},
      {"names quoted with NMENCLS", {"NMENCLS=1"},
       "drop database link \"REMOTE_A\";\r\ncreate database link \"REMOTE_A\"\r\n", true},
      {"no escape character without an ampersand", {}, "set escape", false},
  };
  for (const auto& k : kCases) {
    std::vector<std::string> env = k.env;
    env.push_back("FEEDBACK=0");
    tSession ses(*db, env);
    std::string text = writeSection(ses);
    EXPECT_EQ(qmtest::contains(text, k.sPiece), k.bPresent) << k.szWhat << ":\n" << text;
  }
}

// user_db_links holds the logged-on user's links only: for the own schema
// it gives them all, for another one none, and a warning says so.
TEST_F(DbLinks, WithAndWithoutDbaDbLinks) {
  struct {
    const char* szSrcUser;
    int32_t bDba;
    uint32_t iLinks;
    bool bWarned;
  } const kCases[] = {
      {"SCOTT", 1, 4, false},
      {"SCOTT", 0, 4, false},
      {"HR", 1, 1, false},
      {"HR", 0, 0, true},
  };
  for (const auto& k : kCases) {
    qmtest::tCaptureStream cap(gOut);
    tSession ses(*db, {"FEEDBACK=0", std::string("SRC_USER=") + k.szSrcUser});
    cFile* fp = nullptr;
    tLinkMods m(ses.svc, &fp, k.bDba);
    ASSERT_EQ(m.rc, 0) << k.szSrcUser;
    EXPECT_EQ(iUserDbLinks(m.oLinks), k.iLinks) << k.szSrcUser << " dba " << k.bDba;
    EXPECT_EQ(qmtest::contains(cap.sText(), "Warning - DBA_DB_LINKS"), k.bWarned)
        << k.szSrcUser << " dba " << k.bDba << "\n" << cap.sText();
  }
}

// Ctrl-C while a link is written: that link is finished, no further link
// is written, header included.
TEST_F(DbLinks, AnInterruptionStopsBeforeTheNextLink) {
  tSession ses(*db, {"FEEDBACK=0"});
  tScript out(ses.dir / "links.sql");
  tLinkMods m(ses.svc, &out.fp);
  ASSERT_EQ(m.rc, 0);
  {
    metatest::tInterruptAt stop(out.fp, ses.svc->oSingleton, "create database link REMOTE_A");
    EXPECT_EQ(rcRptUserDbLinks(m.oLinks), 0);
    EXPECT_TRUE(stop.bFired());
  }
  std::string text = out.text();
  metatest::vResumeWork();
  EXPECT_TRUE(qmtest::contains(text, "using 'o''brien.example.com'\r\n;\r\n")) << text;
  EXPECT_FALSE(qmtest::contains(text, "REMOTE_B")) << text;
  EXPECT_FALSE(qmtest::contains(text, " * Dlns: 000003.")) << text;
}

// A failed write ends each writer with 7.
TEST_F(DbLinks, AFailedWriteEndsWith7) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "/dev/full is not writable here";
  struct {
    const char* szWhat;
    rc_t (*write)(cUserDbLinks*);
  } const kCases[] = {
      {"prompts", rcPrtAcptStmtToInputPwd},
      {"links", rcRptUserDbLinks},
  };
  for (const auto& k : kCases) {
    tSession ses(*db, {"FEEDBACK=0"});
    cFile* fp = nullptr;
    tLinkMods m(ses.svc, &fp);
    ASSERT_EQ(m.rc, 0);
    const std::string sFill(65535, '-');
    rc_t rc = metatest::rcWriteToFullDevice(&fp, [&] {
      rc_t rcFill = rcMetaPuts(fp, sFill.c_str());
      EXPECT_EQ(rcFill, 0) << k.szWhat;
      return rcFill == 0 ? k.write(m.oLinks) : rcFill;
    });
    EXPECT_EQ(rc, 7) << k.szWhat;
  }
}

// A host of the greatest length whose line feeds become CR LF outgrows any
// buffer of the stored length: it is written whole, every byte.
TEST(DbLinksHost, ALongHostIsWrittenWhole) {
  std::string sHost;
  while (sHost.size() + 2 <= 2000) sHost += "h\n";
  ocifx::Fixture fx = metatest::baseFixture();
  fx.dbLink("SCOTT", "LONG_HOST", "U", sHost);
  tStandin db(fx);
  tSession ses(db, {"FEEDBACK=0"});
  std::string text = writeSection(ses);
  std::string sExpected;
  for (size_t i = 0; i < sHost.size() / 2; i++) sExpected += "h\r\n";
  EXPECT_TRUE(qmtest::contains(text, "using '" + sExpected + "'\r\n;\r\n")) << text.size();
}

// The links are written while SQL*Plus substitutes variables (for the
// password prompts): an '&' of a host, a user or a link name is written
// after the escape character, turned on before the prompts and off after
// the last link, so that replay keeps the text and asks for nothing else.
TEST(DbLinksAmpersand, IsEscapedWhileSubstitutionIsOn) {
  ocifx::Fixture fx = metatest::baseFixture();
  fx.dbLink("SCOTT", "EZ", "U", "db.example.com:1521/svc?retry_count=3&retry_delay=2");
  fx.dbLink("SCOTT", "R&D", "R&D_USER", "rdhost");
  fx.dbLink("SCOTT", "PLAIN", "P", "phost");
  tStandin db(fx);
  tSession ses(db, {"FEEDBACK=0"});
  const std::string text = writeSection(ses);
  struct {
    const char* szWhat;
    std::string sPiece;
    bool bPresent;
  } const kCases[] = {
      {"the host's ampersand", "using 'db.example.com:1521/svc?retry_count=3\\&retry_delay=2'\r\n", true},
      {"the user's ampersand in the prompt",
       "accept PWD_003 char default 'R\\&D_USER' prompt -\r\n"
       "  'Imput a password for connecting with \"R\\&D_USER\" to the \"R\\&D\".  [R\\&D_USER] : ' hide \r\n",
       true},
      {"the link's and the user's ampersand in the statement",
       "drop database link R\\&D;\r\ncreate database link R\\&D\r\n"
       "connect to \"R\\&D_USER\" identified by \"&PWD_003\"\r\nusing 'rdhost'\r\n;\r\n",
       true},
      {"the password variable itself stays a variable", "\\&PWD", false},
      {"a plain link is written as it stands", "create database link PLAIN\r\nconnect to \"P\" identified by \"&PWD_002\"\r\n", true},
      {"no bare ampersand besides the variables", "=3&", false},
  };
  for (const auto& k : kCases) EXPECT_EQ(qmtest::contains(text, k.sPiece), k.bPresent) << k.szWhat << ":\n" << text;
  // on before the prompts, off after the last link (and only once each)
  const size_t iOn = text.find("set escape on;\r\n");
  const size_t iOff = text.find("set escape off;\r\n");
  ASSERT_NE(iOn, std::string::npos) << text;
  ASSERT_NE(iOff, std::string::npos) << text;
  EXPECT_LT(iOn, text.find("accept "));
  EXPECT_GT(iOff, text.rfind("create database link"));
  EXPECT_EQ(text.find("set escape on;", iOn + 1), std::string::npos);
  EXPECT_EQ(text.substr(iOff), "set escape off;\r\n");
}

// A host line that SQL*Plus would run as a command even inside the literal
// is written as it is, with a warning naming the link; other lines are not
// warned about.
TEST(DbLinksHost, CommandLinesAreWarnedAbout) {
  struct {
    const char* szHost;
    bool bWarned;
  } const kCases[] = {
      {"a\n#host rm -rf x\nb", true},
      {"a\n  .  \nb", true},
      {"a\n#", true},
      {"a\n / \nb", true},
      {"a;\nb", true},
      {"a # b\n.b\n", false},
      {"plain", false},
  };
  for (const auto& k : kCases) {
    ocifx::Fixture fx = metatest::baseFixture();
    fx.dbLink("SCOTT", "L1", "U", k.szHost);
    tStandin db(fx);
    qmtest::tCaptureStream cap(gOut);
    std::string text;
    {
      tSession ses(db, {"FEEDBACK=0"});
      text = writeSection(ses);
    }
    EXPECT_EQ(qmtest::contains(cap.sText(), "Warning - L1 の接続先の "), k.bWarned) << k.szHost << "\n" << cap.sText();
    EXPECT_TRUE(qmtest::contains(text, "using '")) << text;
  }
}

// A fetched value too long for its field fails the creation with 26,
// naming the field; nothing is cut.
TEST(DbLinksBadInput, TooLongValuesFailWith26) {
  struct {
    const char* szWhat;
    std::string sUser, sHost;
    const char* szField;
  } const kCases[] = {
      {"user name", std::string(31, 'U'), "h", "rcUserDbLinks.szUsername"},
      {"host", "U", std::string(2001, 'h'), "rcUserDbLinks.szHost"},
  };
  for (const auto& k : kCases) {
    ocifx::Fixture fx = metatest::baseFixture();
    fx.dbLink("SCOTT", "L1", k.sUser, k.sHost);
    tStandin db(fx);
    qmtest::tCaptureStream cap(gOut);
    rc_t rc = 0;
    {
      tSession ses(db, {"FEEDBACK=0"});
      cFile* fp = nullptr;
      tLinkMods m(ses.svc, &fp);
      rc = m.rc;
    }
    metatest::vResumeWork();
    EXPECT_EQ(rc, 26) << k.szWhat;
    EXPECT_TRUE(qmtest::contains(cap.sText(), k.szField)) << k.szWhat << ":\n" << cap.sText();
  }
}

}  // namespace dbLinksTest
