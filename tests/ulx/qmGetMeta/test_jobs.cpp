// The job module of getmeta on the stand-in, in this process: the jobs of a
// small schema (one that runs once, one with quotes in what and interval,
// a broken one, a what over several lines) compared with a golden fragment,
// once more with shuffled rows. Beside the golden: a broken job is marked
// broken again after its submission, a job that runs once is submitted
// with interval null, quotes stay doubled, the jobs of refresh groups and
// of other schemas stay out, the DBA and USER forms agree, an interval of
// quotes only is written whole, Ctrl-C between jobs, values too long for
// their fields (26) and a failed write (7).
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "interruptAt.h"
#include "metaTest.h"
#include "qmLibs/cOciSvc.h"
#include "qmLibs/qmGlobals.h"
#include "qmTestKit.h"
#include "ulx/qmGetMeta/cUserJobs.h"
#include "ulx/qmGetMeta/qmMetaWriter.h"

namespace jobsTest {

using metatest::tScript;
using metatest::tSession;
using metatest::tStandin;

ocifx::Fixture schema() {
  ocifx::Fixture fx = metatest::baseFixture();
  fx.user("HR", "hr");
  fx.table("SCOTT", "T_BASE").column("ID", "NUMBER(9)").primaryKey("PK_T_BASE", {"ID"});
  fx.job("SCOTT", 42, "log_it('it''s');", ocifx::date(2024, 1, 2, 3, 4, 5), "next_day(trunc(sysdate),'MONDAY')");
  fx.job("SCOTT", 7, "once;", ocifx::date(2024, 2, 1));
  fx.job("SCOTT", 100, "stopped;", ocifx::date(2024, 3, 1), "sysdate + 1", true);
  fx.job("SCOTT", 8, "begin\n  p1;\n\n  p2;\nend;", ocifx::date(2024, 4, 1), "sysdate + 1/24");
  fx.job("HR", 9, "hr_job;", ocifx::date(2024, 5, 1), "sysdate + 7");
  fx.mview("SCOTT", "MV1", "select ID from T_BASE").column("ID", "NUMBER(9)");
  ocifx::RefreshGroupOptions rg;
  rg.job = 5;
  rg.interval = "sysdate + 1";
  fx.refreshGroup("SCOTT", "RG1", {"MV1"}, rg);
  return fx;
}

std::string writeJobs(tSession& ses, int32_t bDba = 1) {
  tScript out(ses.dir / "jobs.sql");
  cUserJobs* o = nullptr;
  rc_t rc = rcUserJobs(&o, ses.svc, &out.fp, nullptr, nullptr, ses.svc->szDateMask, bDba);
  EXPECT_EQ(rc, 0);
  if (rc == 0) {
    EXPECT_EQ(iUserJobs(o), 4u);
    EXPECT_EQ(rcRptUserJobs(o), 0);
  }
  vUserJobs(&o);
  return out.text();
}

ocifx::Fixture suiteSchema() { return schema(); }
class Jobs : public metatest::tStandinSuite<suiteSchema> {};

TEST_F(Jobs, TheJobsOfTheSchema) {
  metatest::expectGoldenInAnyOrder(*db, {"FEEDBACK=0"}, "1101", "jobs.sql",
                                   [](tSession& ses) { return writeJobs(ses); });
}

// The DBA_ and the USER_ views give the same jobs of the own schema.
TEST_F(Jobs, TheDbaAndUserFormsAgree) {
  tSession ses(*db, {"FEEDBACK=0"});
  EXPECT_EQ(writeJobs(ses, 1), writeJobs(ses, 0));
}

// The text of job szJob (from its header on).
std::string jobText(const std::string& text, const std::string& szJob) {
  size_t at = text.find(". " + szJob + "\r\n");
  if (at == std::string::npos) return "<no job " + szJob + ">";
  size_t end = text.find("/*", at);
  return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// Each rule of the blocks, one case per rule.
TEST_F(Jobs, EachRuleOfTheBlocks) {
  tSession ses(*db, {"FEEDBACK=0"});
  const std::string text = writeJobs(ses);
  struct {
    const char* szWhat;
    const char* szJob;
    std::string sPiece;
    bool bPresent;
  } const kCases[] = {
      {"a broken job is broken again", "JOB_0000000100", "  );\r\n  dbms_job.broken(job_no, true);\r\nend;\r\n/\r\n",
       true},
      {"a job that runs is not broken", "JOB_0000000042", "dbms_job.broken", false},
      {"a job that runs once: interval null", "JOB_0000000007", "  ,  interval  => null\r\n", true},
      {"an interval quoted, its quotes doubled", "JOB_0000000042",
       "  ,  interval  => 'next_day(trunc(sysdate),''MONDAY'')'\r\n", true},
      {"what with its quotes doubled", "JOB_0000000042", "  ,  what      => 'log_it(''it''''s'');'\r\n", true},
      {"what over several lines, as it is", "JOB_0000000008", "=> 'begin\n  p1;\n\n  p2;\nend;'\r\n", true},
      {"the submit block", "JOB_0000000007",
       "declare\r\n  job_no binary_integer;\r\nbegin\r\n  dbms_job.submit\r\n  (  job       => job_no\r\n", true},
  };
  for (const auto& k : kCases)
    EXPECT_EQ(qmtest::contains(jobText(text, k.szJob), k.sPiece), k.bPresent) << k.szWhat << ":\n" << text;
  EXPECT_FALSE(qmtest::contains(text, "JOB_0000000005")) << "a refresh group's job\n" << text;
  EXPECT_FALSE(qmtest::contains(text, "hr_job")) << "another schema's job\n" << text;
}

// The next date in the session's date format (DATE_MASK), with that mask;
// a mask whose dates are longer than 24 bytes is written whole too.
TEST_F(Jobs, TheNextDateWithTheSessionsMask) {
  struct {
    const char* szMask;
    const char* szDatePrefix;
  } const kCases[] = {
      {"YYYY-MM-DD HH24:MI:SS", "2024-01-02 03:04:05'"},
      {"DD-MONTH-YYYY HH24:MI:SS", "02-JANUARY"},
  };
  for (const auto& k : kCases) {
    tSession ses(*db, {"FEEDBACK=0", std::string("DATE_MASK=") + k.szMask});
    std::string text = jobText(writeJobs(ses), "JOB_0000000042");
    EXPECT_TRUE(qmtest::contains(text, std::string("  ,  next_date => to_date('") + k.szDatePrefix)) << text;
    EXPECT_TRUE(qmtest::contains(text, std::string("','") + k.szMask + "')\r\n")) << text;
  }
}

// Ctrl-C while a job is written: it is finished, no further job is written,
// header included.
TEST_F(Jobs, AnInterruptionStopsBeforeTheNextJob) {
  tSession ses(*db, {"FEEDBACK=0"});
  tScript out(ses.dir / "jobs.sql");
  cUserJobs* o = nullptr;
  ASSERT_EQ(rcUserJobs(&o, ses.svc, &out.fp, nullptr, nullptr, ses.svc->szDateMask, 1), 0);
  {
    metatest::tInterruptAt stop(out.fp, ses.svc->oSingleton, "once;");
    EXPECT_EQ(rcRptUserJobs(o), 0);
    EXPECT_TRUE(stop.bFired());
  }
  vUserJobs(&o);
  std::string text = out.text();
  metatest::vResumeWork();
  EXPECT_TRUE(qmtest::contains(jobText(text, "JOB_0000000007"), "end;\r\n/\r\n")) << text;
  EXPECT_FALSE(qmtest::contains(text, "JOB_0000000008")) << text;
}

// A failed write ends the writer with 7.
TEST_F(Jobs, AFailedWriteEndsWith7) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "/dev/full is not writable here";
  tSession ses(*db, {"FEEDBACK=0"});
  cFile* fp = nullptr;
  cUserJobs* o = nullptr;
  ASSERT_EQ(rcUserJobs(&o, ses.svc, &fp, nullptr, nullptr, ses.svc->szDateMask, 1), 0);
  const std::string sFill(65535, '-');
  rc_t rc = metatest::rcWriteToFullDevice(&fp, [&] {
    rc_t rcFill = rcMetaPuts(fp, sFill.c_str());
    EXPECT_EQ(rcFill, 0);
    return rcFill == 0 ? rcRptUserJobs(o) : rcFill;
  });
  vUserJobs(&o);
  EXPECT_EQ(rc, 7);
}

// An interval of 200 quotes, each doubled by the query, is written whole;
// a longer one than the dictionary holds fails with 26, nothing cut.
TEST(JobsInterval, QuotesDoubledNeverOverflow) {
  struct {
    size_t iQuotes;
    rc_t rc;
  } const kCases[] = {{200, 0}, {201, 26}};
  for (const auto& k : kCases) {
    ocifx::Fixture fx = metatest::baseFixture();
    fx.job("SCOTT", 1, "p;", ocifx::date(2024, 1, 1), std::string(k.iQuotes, '\''));
    tStandin db(fx);
    qmtest::tCaptureStream cap(gOut);
    std::string text;
    rc_t rc = 0;
    {
      tSession ses(db, {"FEEDBACK=0"});
      tScript out(ses.dir / "jobs.sql");
      cUserJobs* o = nullptr;
      rc = rcUserJobs(&o, ses.svc, &out.fp, nullptr, nullptr, ses.svc->szDateMask, 1);
      if (rc == 0) {
        EXPECT_EQ(rcRptUserJobs(o), 0);
      }
      vUserJobs(&o);
      text = out.text();
    }
    metatest::vResumeWork();
    EXPECT_EQ(rc, k.rc) << k.iQuotes;
    if (k.rc == 0) {
      EXPECT_TRUE(qmtest::contains(text, "  ,  interval  => '" + std::string(2 * k.iQuotes, '\'') + "'\r\n")) << text;
    } else {
      EXPECT_TRUE(qmtest::contains(cap.sText(), "rcUserJobs.szInterval")) << cap.sText();
    }
  }
}

// A what line that SQL*Plus would run as a command is written as it is,
// with a warning naming the job.
TEST(JobsWhat, CommandLinesAreWarnedAbout) {
  struct {
    const char* szWhat;
    bool bWarned;
  } const kCases[] = {
      {"begin\n#host rm -rf x\nend;", true},
      {"begin\n.\nend;", true},
      {"begin\n/\nend;", true},
      {"begin\n  p; -- a PL/SQL line ending in a semicolon ends nothing;\nend;", false},
      {"begin p; end;", false},
  };
  for (const auto& k : kCases) {
    ocifx::Fixture fx = metatest::baseFixture();
    fx.job("SCOTT", 1, k.szWhat, ocifx::date(2024, 1, 1), "sysdate + 1");
    tStandin db(fx);
    qmtest::tCaptureStream cap(gOut);
    {
      tSession ses(db, {"FEEDBACK=0"});
      tScript out(ses.dir / "jobs.sql");
      cUserJobs* o = nullptr;
      EXPECT_EQ(rcUserJobs(&o, ses.svc, &out.fp, nullptr, nullptr, ses.svc->szDateMask, 1), 0);
      if (o != nullptr) {
        EXPECT_EQ(rcRptUserJobs(o), 0);
      }
      vUserJobs(&o);
    }
    EXPECT_EQ(qmtest::contains(cap.sText(), "Warning - JOB_0000000001 の処理内容の "), k.bWarned)
        << k.szWhat << "\n" << cap.sText();
  }
}

}  // namespace jobsTest
