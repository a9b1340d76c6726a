// The sequences of getmeta (cAllSequences) on the stand-in, in this
// process: every sequence of a small schema written as a top-level object
// (drop, create with the high-water mark as start value, grants and audit
// statements), compared with a golden fragment (once more with shuffled
// rows and with quoted names). Beside the golden: the bounds chosen by the
// direction of the sequence (a descending sequence keeps its floor, an
// ascending one a minimum below 1), the numbers of 28 digits written as
// the dictionary holds them, the per-object files of METADIV with clashing
// names, an empty schema, Ctrl-C, a value too long for its field (26) and
// a failed write (7).
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "metaReports.h"
#include "metaTest.h"
#include "qmLibs/cOciSvc.h"
#include "qmLibs/cSingleton.h"
#include "qmLibs/qmGlobals.h"
#include "qmTestKit.h"
#include "ulx/qmGetMeta/cAllSequences.h"
#include "ulx/qmGetMeta/qmMetaWriter.h"

namespace sequencesTest {

namespace fs = std::filesystem;
using metatest::tReports;
using metatest::tScript;
using metatest::tSession;
using metatest::tStandin;

const std::string k27Nines(27, '9');
const std::string k28Nines(28, '9');

ocifx::Fixture schema() {
  ocifx::Fixture fx = metatest::baseFixture();
  fx.user("HR", "hr");
  // the dictionary's defaults of an ascending sequence (release 12 and 8)
  fx.sequence("SCOTT", "S_ASC", {{"LAST_NUMBER", 41LL}});
  fx.sequence("SCOTT", "S_ASC_OLD", {{"MAX_VALUE", k27Nines}});
  // an ascending sequence that has run below 1
  fx.sequence("SCOTT", "S_ASC_LOW", {{"MIN_VALUE", "-" + std::string(26, '9')}, {"LAST_NUMBER", -50LL}});
  // the defaults of a descending one
  fx.sequence("SCOTT", "S_DESC", {{"MIN_VALUE", "-" + k27Nines}, {"MAX_VALUE", -1LL}, {"INCREMENT_BY", -1LL},
                                  {"LAST_NUMBER", -7LL}});
  // a descending sequence with a floor of 1
  fx.sequence("SCOTT", "S_DESC_FLOOR",
              {{"MIN_VALUE", 1LL}, {"MAX_VALUE", 1000LL}, {"INCREMENT_BY", -5LL}, {"LAST_NUMBER", 500LL}});
  fx.sequence("SCOTT", "S_NOCACHE",
              {{"CACHE_SIZE", 0LL}, {"CYCLE_FLAG", std::string("Y")}, {"ORDER_FLAG", std::string("Y")},
               {"MAX_VALUE", 100LL}});
  // numbers of 28 digits
  fx.sequence("SCOTT", "S_BIG", {{"INCREMENT_BY", std::string("1000000000000000000000000000")},
                                 {"LAST_NUMBER", std::string("9999999999999999999999999990")}});
  fx.sequence("HR", "S_OTHER");
  fx.grant("SCOTT", "S_ASC", "HR", "SELECT");
  fx.auditOptions("SCOTT", "S_DESC", "SEQUENCE", {{"SEL", std::string("S/S")}});
  return fx;
}

class Sequences : public metatest::tStandinSuite<schema> {};

std::string writeAll(tSession& ses) {
  tScript out(ses.dir / "seqs.sql");
  tReports m(ses.svc, &out.fp);
  if (m.rc != 0) return "reports: " + std::to_string(m.rc);
  cAllSequences* o = nullptr;
  uint64_t iBytes = 0;
  rc_t rc = rcAllSequences(&o, ses.svc, &out.fp, &iBytes, nullptr, m.oPrivs, m.oOpts, m.oTrail);
  if (rc == 0) {
    EXPECT_EQ(iAllSequences(o), 7u);
    rc = rcRptAllSequences(o);
  }
  vAllSequences(&o);
  EXPECT_EQ(rc, 0);
  return out.text();
}

TEST_F(Sequences, EverySequenceOfTheSchema) {
  metatest::expectGoldenInAnyOrder(*db, {"FEEDBACK=0"}, "1101", "sequences.sql", writeAll);
  metatest::expectGoldenInAnyOrder(*db, {"FEEDBACK=0", "NMENCLS=1"}, "1101", "sequences_quoted.sql", writeAll);
}

// The bounds: left out only when they are the server's defaults for the
// direction of the sequence, else written as the dictionary holds them.
TEST(SequenceBounds, ChosenByTheDirection) {
  const std::string sMinus26 = "-" + std::string(26, '9'), sMinus27 = "-" + k27Nines;
  struct {
    const char* szWhat;
    std::string sInc, sMin, sMax;
    std::string sMinClause, sMaxClause;
  } const kCases[] = {
      {"ascending defaults", "1", "1", k28Nines, "nominvalue", "nomaxvalue"},
      {"ascending defaults before release 12", "1", "1", k27Nines, "nominvalue", "nomaxvalue"},
      {"ascending below 1 keeps its minimum", "1", sMinus26, "100", "minvalue " + sMinus26, "maxvalue 100"},
      {"ascending with -1 as maximum", "3", "-100", "-1", "minvalue -100", "maxvalue -1"},
      {"descending defaults", "-1", sMinus27, "-1", "nominvalue", "nomaxvalue"},
      {"descending defaults before release 12", "-1", sMinus26, "-1", "nominvalue", "nomaxvalue"},
      {"descending keeps its floor of 1", "-5", "1", "1000", "minvalue 1", "maxvalue 1000"},
      {"descending with the ascending maximum", "-1", "0", k28Nines, "minvalue 0", "maxvalue " + k28Nines},
      {"null bounds", "1", "", "", "nominvalue", "nomaxvalue"},
  };
  for (const auto& k : kCases) {
    char szMin[80], szMax[80];
    vSequenceBounds(k.sInc.c_str(), k.sMin.c_str(), k.sMax.c_str(), szMin, sizeof szMin, szMax, sizeof szMax);
    EXPECT_EQ(szMin, k.sMinClause) << k.szWhat;
    EXPECT_EQ(szMax, k.sMaxClause) << k.szWhat;
  }
}

// The text of one sequence in a script of sequences.
std::string sequenceText(const std::string& text, const std::string& szName) {
  size_t at = text.find("create sequence " + szName + "\r\n");
  if (at == std::string::npos) return "<no sequence " + szName + ">";
  return text.substr(at, text.find(";\r\n", at) + 3 - at);
}

// The statements that recreate each sequence: one case per rule.
TEST_F(Sequences, EachRuleOfTheCreateStatement) {
  tSession ses(*db, {"FEEDBACK=0"});
  const std::string text = writeAll(ses);
  struct {
    const char* szWhat;
    const char* szSequence;
    std::string sPiece;
  } const kCases[] = {
      {"start with the high-water mark", "S_ASC", "  start with 41\r\n"},
      {"a floor of a descending sequence kept", "S_DESC_FLOOR", "  minvalue 1\r\n  maxvalue 1000\r\n  increment by -5\r\n"},
      {"a minimum below 1 kept", "S_ASC_LOW", "  minvalue -" + std::string(26, '9') + "\r\n  nomaxvalue\r\n"},
      {"negative start", "S_ASC_LOW", "  start with -50\r\n"},
      {"cache 0 is nocache", "S_NOCACHE", "  cycle\r\n  order\r\n  nocache\r\n"},
      {"cache size", "S_ASC", "  nocycle\r\n  noorder\r\n  cache 20\r\n"},
      {"increment of 28 digits", "S_BIG", "  increment by 1000000000000000000000000000\r\n"},
      {"last number of 28 digits", "S_BIG", "  start with 9999999999999999999999999990\r\n"},
  };
  for (const auto& k : kCases) {
    std::string s = sequenceText(text, k.szSequence);
    EXPECT_NE(s.find(k.sPiece), std::string::npos) << k.szWhat << ":\n" << s;
  }
  EXPECT_EQ(text.find("S_OTHER"), std::string::npos) << "another schema's sequence";
  // the grant follows its sequence, before the next header
  size_t iGrant = text.find("grant SELECT on S_ASC to HR;\r\n");
  EXPECT_LT(text.find("create sequence S_ASC\r\n"), iGrant);
  EXPECT_LT(iGrant, text.find(" * Seqs: 000003."));
}

// With METADIV each sequence has a file of its own; names that map to the
// same file name get files of their own all the same.
TEST(SequencesMetaDiv, AFileForEachSequence) {
  ocifx::Fixture fx = metatest::baseFixture();
  fx.sequence("SCOTT", "S Q");
  fx.sequence("SCOTT", "S_Q");
  fx.sequence("SCOTT", "S/Q");
  tStandin db(fx);
  tSession ses(db, {"FEEDBACK=0", "NMENCLS=1"});
  tScript out(ses.dir / "meta.sql");
  cMetaDiv* oMetaDiv = nullptr;
  ASSERT_EQ(rcMetaDiv(&oMetaDiv), 0);
  ASSERT_EQ(rcReserveMetaDivName(oMetaDiv, "meta.sql"), 0);
  tReports m(ses.svc, &out.fp);
  ASSERT_EQ(m.rc, 0);
  cAllSequences* o = nullptr;
  uint64_t iBytes = 0;
  ASSERT_EQ(rcAllSequences(&o, ses.svc, &out.fp, &iBytes, oMetaDiv, m.oPrivs, m.oOpts, m.oTrail), 0);
  EXPECT_EQ(rcRptAllSequences(o), 0);
  vAllSequences(&o);
  vMetaDiv(&oMetaDiv);
  const std::string text = out.text();
  // in name order: "S Q", "S/Q", "S_Q"
  EXPECT_TRUE(qmtest::contains(text, " * Seqs: 000001. S Q\r\n */\r\n@@S_Q.sql;\r\n")) << text;
  EXPECT_TRUE(qmtest::contains(text, " * Seqs: 000002. S/Q\r\n */\r\n@@S_Q_2.sql;\r\n")) << text;
  EXPECT_TRUE(qmtest::contains(text, " * Seqs: 000003. S_Q\r\n */\r\n@@S_Q_3.sql;\r\n")) << text;
  struct {
    const char* szFile;
    const char* szName;
  } const kFiles[] = {{"S_Q.sql", "\"S Q\""}, {"S_Q_2.sql", "\"S/Q\""}, {"S_Q_3.sql", "\"S_Q\""}};
  uint64_t iFiles = 0;
  for (const auto& f : kFiles) {
    std::string s = qmtest::readFile(ses.dir / f.szFile);
    EXPECT_EQ(s.rfind("drop sequence " + std::string(f.szName) + ";\r\ncreate sequence " + f.szName + "\r\n", 0), 0u)
        << f.szFile << ":\n" << s;
    iFiles += fs::file_size(ses.dir / f.szFile);
  }
  EXPECT_EQ(iBytes, iFiles);
}

// A schema without sequences: nothing written, no failure.
TEST(SequencesEmpty, NothingIsWritten) {
  tStandin db(metatest::baseFixture());
  tSession ses(db, {"FEEDBACK=1"});
  tScript out(ses.dir / "seqs.sql");
  tReports m(ses.svc, &out.fp);
  ASSERT_EQ(m.rc, 0);
  cAllSequences* o = nullptr;
  ASSERT_EQ(rcAllSequences(&o, ses.svc, &out.fp, nullptr, nullptr, m.oPrivs, m.oOpts, m.oTrail), 0);
  EXPECT_EQ(iAllSequences(o), 0u);
  qmtest::tCaptureStdout cap(gOut);
  EXPECT_EQ(rcRptAllSequences(o), 0);
  vAllSequences(&o);
  EXPECT_EQ(cap.sText(), "");
  EXPECT_EQ(out.text(), "");
}

// Ctrl-C before the writer: no sequence is written, header included.
TEST_F(Sequences, AnInterruptionWritesNothingMore) {
  tSession ses(*db, {"FEEDBACK=0"});
  tScript out(ses.dir / "seqs.sql");
  cFile* fp = out.fp;
  tReports m(ses.svc, &fp);
  ASSERT_EQ(m.rc, 0);
  cAllSequences* o = nullptr;
  ASSERT_EQ(rcAllSequences(&o, ses.svc, &fp, nullptr, nullptr, m.oPrivs, m.oOpts, m.oTrail), 0);
  EXPECT_EQ(metatest::captureInterruptedWrite(&fp, ses.dir / "w.sql", [&] { return rcRptAllSequences(o); }), "");
  vAllSequences(&o);
  EXPECT_EQ(out.text(), "");
}

// A sequence name too long for its field fails the creation with 26,
// naming the field; nothing is cut.
TEST(SequencesBadInput, ATooLongNameFailsWith26) {
  metatest::expectTooLongFailsWith26(
      {{"sequence name", [](ocifx::Fixture& fx) { fx.sequence("SCOTT", std::string(31, 'S')); },
        "rcAllSequences.szSequenceName"}},
      [](tStandin& db) {
        tSession ses(db, {"FEEDBACK=0"});
        tScript out(ses.dir / "seqs.sql");
        cFile* fp = out.fp;
        tReports m(ses.svc, &fp);
        EXPECT_EQ(m.rc, 0);
        if (m.rc != 0) return m.rc;
        cAllSequences* o = nullptr;
        rc_t rc = rcAllSequences(&o, ses.svc, &fp, nullptr, nullptr, m.oPrivs, m.oOpts, m.oTrail);
        vAllSequences(&o);
        return rc;
      });
}

// A script that cannot be written: the writer ends with 7.
TEST_F(Sequences, AFailedWriteEndsWith7) {
  if (access("/dev/full", W_OK) != 0) QM_SKIP_UNLESS_CI("/dev/full is not writable here");
  tSession ses(*db, {"FEEDBACK=0"});
  tScript out(ses.dir / "seqs.sql");
  cFile* fp = out.fp;
  tReports m(ses.svc, &fp);
  ASSERT_EQ(m.rc, 0);
  cAllSequences* o = nullptr;
  ASSERT_EQ(rcAllSequences(&o, ses.svc, &fp, nullptr, nullptr, m.oPrivs, m.oOpts, m.oTrail), 0);
  const std::string sFill(65535, '-');
  rc_t rc = metatest::rcWriteToFullDevice(&fp, [&] {
    rc_t rcFill = rcMetaPuts(fp, sFill.c_str());
    return rcFill == 0 ? rcRptAllSequences(o) : rcFill;
  });
  vAllSequences(&o);
  EXPECT_EQ(rc, 7);
}

}  // namespace sequencesTest
