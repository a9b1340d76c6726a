// The SQL formatter's layout: statements and their exact formatted texts
// with the statement call's style (two blanks, 14 commas, 50 bytes) and the
// getmeta style (one tab, 14 commas, 120 bytes), covering the clause and
// block keyword rules, CASE, nested groups, comments, literals and UTF-8
// text; the group measure (rcGetMetrix); nesting limits.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "qmLibs/rcFmtStmt.h"
#include "qmTestKit.h"
#include "support/qmTestUtil.h"

namespace {

// Fields not named here start as zero through the empty braces.
tStmtStyle rStmtStyle() {
  tStmtStyle r{};
  strcpy(r.szIndent, "  ");
  // A limit that breaks the group when it is reached: 14 commas go one item per line, while the
  // 12-comma case stays on one line.
  r.iMaxCommas = 14;
  // Counted in bytes, and unlike the comma limit it may be met exactly: a group of 50 bytes stays
  // on one line, one of 51 is broken.
  r.iMaxWidth = 50;
  return r;
}

// Shares the comma limit with the statement style, so the two differ only in the indent unit and
// in groups of 51 to 120 bytes, which break there and stay whole here.
tStmtStyle rMetaStyle() {
  tStmtStyle r{};
  strcpy(r.szIndent, "\t");
  r.iMaxCommas = 14;
  r.iMaxWidth = 120;
  return r;
}

// The outcome of one formatter call with the text already copied, so a test need not release
// anything. On failure sText is empty.
struct tFmtResult {
  rc_t rc;
  std::string sText;
  int32_t iDstLen;
};

// The style is taken by value because the formatter writes the text length back into it; the
// caller's style stays as it was.
tFmtResult rFormat(const std::string& sIn, tStmtStyle rStyle) {
  char* sz = nullptr;
  // No text has a length of -1, so a call that left the field alone would fail the length checks.
  rStyle.iDstLen = -1;
  rc_t rc = rcFmtStmt(sIn.c_str(), &sz, &rStyle);
  // A null text becomes an empty string here, because building a std::string from a null pointer
  // is undefined.
  tFmtResult r{rc, sz != nullptr ? sz : "", rStyle.iDstLen};
  if (rc != kRcOk) {
    EXPECT_EQ(sz, nullptr) << "no text on failure";
  }
  // The text belongs to the caller and is released after it was copied; after a failure the
  // pointer is null, which free accepts.
  free(sz);
  return r;
}

// One input with the text expected from each style. The two results usually differ only in the
// indent, but a group can also break in one style and not in the other, so both are written out in
// full.
struct tCase {
  const char* szName;
  const char* szIn;
  // The 52-byte column list adds up as 42 letters, 4 separators of 2 bytes and 2 parentheses. That
  // exceeds 50, so this style puts each column on its own line, while the 15-byte VALUES group
  // next to it stays whole.
  const char* szStmt;  // two blanks, 14 commas, 50 bytes
  // With 120 bytes the same column list stays on one line. Groups that break for another reason,
  // such as a subquery or an inner parenthesis like varchar2(10), break here as well.
  const char* szMeta;  // one tab, 14 commas, 120 bytes
};

// Expected texts worked out from the layout rules, line by line.
const tCase kCases[] = {
    {"commas and clauses", "select a,b from t",  //
     "select a\n, b\nfrom t\n",                  //
     "select a\n, b\nfrom t\n"},
    {"blank before a group after WHERE", "select x from t where(a=1)",
     "select x\nfrom t\nwhere (a = 1)\n",  //
     "select x\nfrom t\nwhere (a = 1)\n"},
    {"subquery opens a level", "select a,b from t where x=1 and y in (select c from u)",
     "select a\n, b\nfrom t\nwhere x = 1\nand y in (\n  select c\n  from u\n)\n",
     "select a\n, b\nfrom t\nwhere x = 1\nand y in (\n\tselect c\n\tfrom u\n)\n"},
    {"block with its own line feeds", "BEGIN\n  x := 1;\nEND;",  //
     "BEGIN\n  x := 1;\nEND;\n",                                   //
     "BEGIN\n\tx := 1;\nEND;\n"},
    {"(*) and (+) untouched", "select count(*) from t where a.b(+) = c.d",
     "select count(*)\nfrom t\nwhere a.b(+) = c.d\n",  //
     "select count(*)\nfrom t\nwhere a.b(+) = c.d\n"},
    {"12 commas stay on one line", "select f(a,b,c,d,e,f,g,h,i,j,k,l,m) from t",
     "select f(a, b, c, d, e, f, g, h, i, j, k, l, m)\nfrom t\n",
     "select f(a, b, c, d, e, f, g, h, i, j, k, l, m)\nfrom t\n"},
    {"14 commas break one item per line", "select f(a,b,c,d,e,f,g,h,i,j,k,l,m,n,o) from t",
     "select f(\n  a\n  , b\n  , c\n  , d\n  , e\n  , f\n  , g\n  , h\n  , i\n  , j\n  , k\n  , l\n"
     "  , m\n  , n\n  , o\n)\nfrom t\n",
     "select f(\n\ta\n\t, b\n\t, c\n\t, d\n\t, e\n\t, f\n\t, g\n\t, h\n\t, i\n\t, j\n\t, k\n\t, l\n"
     "\t, m\n\t, n\n\t, o\n)\nfrom t\n"},
    {"52-byte group: broken at 50, kept at 120",
     "insert into t (aaaaaaaa, bbbbbbbbb, cccccccc, dddddddd, eeeeeeeee) values (1, 2, 3, 4, 5)",
     "insert\ninto t (\n  aaaaaaaa\n  , bbbbbbbbb\n  , cccccccc\n  , dddddddd\n  , eeeeeeeee\n"
     ") values (1, 2, 3, 4, 5)\n",
     "insert\ninto t (aaaaaaaa, bbbbbbbbb, cccccccc, dddddddd, eeeeeeeee) values (1, 2, 3, 4, 5)\n"},
    {"BETWEEN keeps its AND", "select a from t where x between 1 and 2 and y = 3",
     "select a\nfrom t\nwhere x between 1 and 2\nand y = 3\n",
     "select a\nfrom t\nwhere x between 1 and 2\nand y = 3\n"},
    {"clause words only at a word start", "select xfrom from t",  //
     "select xfrom\nfrom t\n",                                       //
     "select xfrom\nfrom t\n"},
    {"upper case keywords", "SELECT A FROM T WHERE B=1 AND C=2",  //
     "SELECT A\nFROM T\nWHERE B = 1\nAND C = 2\n",                   //
     "SELECT A\nFROM T\nWHERE B = 1\nAND C = 2\n"},
    {"CASE expression", "select case when a=1 then 'x' else 'y' end c, b from t",
     "select case\nwhen a=1 then 'x'\nelse 'y'\nend c\n, b\nfrom t\n",
     "select case\nwhen a=1 then 'x'\nelse 'y'\nend c\n, b\nfrom t\n"},
    {"CASE after a parenthesis", "select nvl(case when a = 1 then b end, 0) from t",
     "select nvl(case\nwhen a = 1 then b\nend, 0)\nfrom t\n",
     "select nvl(case\nwhen a = 1 then b\nend, 0)\nfrom t\n"},
    {"nested CASE and END before a comma",
     "select case when a then case when b then 1 else 2 end else 3 end, c from t",
     "select case\nwhen a then case\nwhen b then 1\nelse 2\nend\nelse 3\nend\n, c\nfrom t\n",
     "select case\nwhen a then case\nwhen b then 1\nelse 2\nend\nelse 3\nend\n, c\nfrom t\n"},
    {"nested parentheses", "select * from t where a in (select b from u where c in (select d from v))",
     "select *\nfrom t\nwhere a in (\n  select b\n  from u\n  where c in (\n    select d\n"
     "    from v\n  )\n)\n",
     "select *\nfrom t\nwhere a in (\n\tselect b\n\tfrom u\n\twhere c in (\n\t\tselect d\n"
     "\t\tfrom v\n\t)\n)\n"},
    {"nested group in a column list", "create table t (a number, b varchar2(10))",
     "create table t (\n  a number\n  , b varchar2(10)\n)\n",
     "create table t (\n\ta number\n\t, b varchar2(10)\n)\n"},
    {"comments", "select a -- first\n, b /* two\n   lines */ from t",
     "select a -- first\n, b /* two\nlines */\nfrom t\n",  //
     "select a -- first\n, b /* two\nlines */\nfrom t\n"},
    {"literals hold comment marks and quotes",
     "select 'x--y' b, \"Col/*\" from t where n = 'it''s'",
     "select 'x--y' b\n, \"Col/*\"\nfrom t\nwhere n = 'it''s'\n",
     "select 'x--y' b\n, \"Col/*\"\nfrom t\nwhere n = 'it''s'\n"},
    {"alternative quoting", "select q'[it's -- no comment]' from t",
     "select q'[it's -- no comment]'\nfrom t\n",  //
     "select q'[it's -- no comment]'\nfrom t\n"},
    {"UTF-8 text", "select '日本語' as 名前, x from 表 where 列 = 'ａｂ' and y=2",
     "select '日本語' as 名前\n, x\nfrom 表\nwhere 列 = 'ａｂ'\nand y = 2\n",
     "select '日本語' as 名前\n, x\nfrom 表\nwhere 列 = 'ａｂ'\nand y = 2\n"},
    {"UTF-8 group of 22 characters and 52 bytes",
     "select f('日本語日本語日本語日本語日本語', x) from t",
     "select f(\n  '日本語日本語日本語日本語日本語'\n  , x\n)\nfrom t\n",
     "select f('日本語日本語日本語日本語日本語', x)\nfrom t\n"},
    {"UTF-8 comments", "select a /* 注釈 */ from 表 -- 終わり",
     "select a /* 注釈 */\nfrom 表 -- 終わり\n",  //
     "select a /* 注釈 */\nfrom 表 -- 終わり\n"},
    {"MERGE", "merge into t using s on (t.a = s.a) when matched then update set b = 1 "
              "when not matched then insert (a) values (1)",
     "merge\ninto t\nusing s\non (t.a = s.a)\nwhen matched then update\nset b = 1\n"
     "when not matched then insert (a) values (1)\n",
     "merge\ninto t\nusing s\non (t.a = s.a)\nwhen matched then update\nset b = 1\n"
     "when not matched then insert (a) values (1)\n"},
    {"GROUP BY, HAVING, UNION ALL, ORDER BY",
     "select a, count(*) from t group by a having count(*) > 1 union all select b, 0 from u "
     "order by 1",
     "select a\n, count(*)\nfrom t\ngroup by a\nhaving count(*) > 1\nunion all select b\n, 0\n"
     "from u\norder by 1\n",
     "select a\n, count(*)\nfrom t\ngroup by a\nhaving count(*) > 1\nunion all select b\n, 0\n"
     "from u\norder by 1\n"},
    {"joins and IS NOT NULL",
     "select * from a left outer join b on a.x = b.x inner join c using (y) where a.z is not null",
     "select *\nfrom a\nleft outer join b\non a.x = b.x\ninner join c\nusing (y)\n"
     "where a.z is not null\n",
     "select *\nfrom a\nleft outer join b\non a.x = b.x\ninner join c\nusing (y)\n"
     "where a.z is not null\n"},
    {"UPDATE SET", "update t set a = 1, b = 2 where c = 3",  //
     "update t\nset a = 1\n, b = 2\nwhere c = 3\n",            //
     "update t\nset a = 1\n, b = 2\nwhere c = 3\n"},
    {"DROP starts a line", "alter table t drop column c",  //
     "alter table t\ndrop column c\n",                     //
     "alter table t\ndrop column c\n"},
    {"operators, exponents and not-equal spellings",
     "select 1e-5, 2.5E+3, x1e-5 from t where a^=b and c!=d",
     "select 1e-5\n, 2.5E+3\n, x1e - 5\nfrom t\nwhere a ^= b\nand c != d\n",
     "select 1e-5\n, 2.5E+3\n, x1e - 5\nfrom t\nwhere a ^= b\nand c != d\n"},
    {"text ending with ;", "select a from t;",  //
     "select a\nfrom t;\n",                     //
     "select a\nfrom t;\n"},
    {"a -- comment may end the text", "select a from t -- done;",  //
     "select a\nfrom t -- done;",                                  //
     "select a\nfrom t -- done;"},
    {"initial indentation of four blanks", "    select a from t",  //
     "    select a\n    from t\n",                                 //
     "\tselect a\n\tfrom t\n"},
    {"initial indentation of a tab and two blanks", "\t  select a from t",  //
     "    select a\n    from t\n",                                          //
     "\tselect a\n\tfrom t\n"},
    {"slash ends a block", "begin null; end;\n/",  //
     "begin\n  null;\nend;\n/\n",                  //
     "begin\n\tnull;\nend;\n/\n"},
    {"procedure: parameters, IF, ELSIF, ELSE, LOOP, EXCEPTION",
     "create or replace procedure p(a number) is v number; begin if a > 0 then v := 1; "
     "elsif a < 0 then v := 2; else v := 0; end if; for i in 1..3 loop v := v + i; end loop; "
     "exception when others then null; end p;",
     "create or replace procedure p(\n  a number\n) is\n  v number;\nbegin\n  if a > 0 then\n"
     "    v := 1;\n  elsif a < 0 then\n    v := 2;\n  else\n    v := 0;\n  end if;\n"
     "  for i in 1..3 loop\n    v := v + i;\n  end loop;\nexception\n  when others then\n"
     "    null;\nend p;\n",
     "create or replace procedure p(\n\ta number\n) is\n\tv number;\nbegin\n\tif a > 0 then\n"
     "\t\tv := 1;\n\telsif a < 0 then\n\t\tv := 2;\n\telse\n\t\tv := 0;\n\tend if;\n"
     "\tfor i in 1..3 loop\n\t\tv := v + i;\n\tend loop;\nexception\n\twhen others then\n"
     "\t\tnull;\nend p;\n"},
    {"DECLARE, CURSOR and a nested block",
     "declare cursor c is select a from t; begin open c; begin null; exception when others "
     "then null; end; close c; end;",
     "declare\n  cursor c is\n    select a\n    from t\n  ;\nbegin\n  open c;\n  begin\n"
     "    null;\n  exception\n    when others then\n      null;\n  end;\n  close c;\nend;\n",
     "declare\n\tcursor c is\n\t\tselect a\n\t\tfrom t\n\t;\nbegin\n\topen c;\n\tbegin\n"
     "\t\tnull;\n\texception\n\t\twhen others then\n\t\t\tnull;\n\tend;\n\tclose c;\nend;\n"},
    {"package body with named ENDs",
     "create or replace package body pk is function f(x number) return number is begin "
     "return x; end f; procedure q is begin null; end; end pk;",
     "create or replace package body pk is\n  function f(\n    x number\n  ) return number is\n"
     "  begin\n    return x;\n  end f;\n  procedure q is\n  begin\n    null;\n  end;\nend pk;\n",
     "create or replace package body pk is\n\tfunction f(\n\t\tx number\n\t) return number is\n"
     "\tbegin\n\t\treturn x;\n\tend f;\n\tprocedure q is\n\tbegin\n\t\tnull;\n\tend;\nend pk;\n"},
    {"labelled block", "begin <<blk>> begin null; end blk; end;",
     "begin\n  <<blk>> begin\n    null;\n  end blk;\nend;\n",
     "begin\n\t<<blk>> begin\n\t\tnull;\n\tend blk;\nend;\n"},
    {"schema-qualified unit closed by its simple name",
     "create or replace procedure scott.p is begin null; end p;",
     "create or replace procedure scott.p is\nbegin\n  null;\nend p;\n",
     "create or replace procedure scott.p is\nbegin\n\tnull;\nend p;\n"},
    {"call specification has no body", "create or replace procedure p as language java name 'X.y()';",
     "create or replace procedure p as\nlanguage java name 'X.y()';\n",
     "create or replace procedure p as\nlanguage java name 'X.y()';\n"},
    {"unit word inside a one-line group",
     "create or replace type ty as object (a number, member function f return number)",
     "create or replace type ty as object (a number, member function f return number)\n",
     "create or replace type ty as object (a number, member function f return number)\n"},
    {"forward declaration in a package body",
     "create or replace package body pk is procedure a(x number); procedure b is begin a(1); "
     "end b; procedure a(x number) is begin null; end a; end pk;",
     "create or replace package body pk is\n  procedure a(\n    x number\n  );\n  procedure b is\n"
     "  begin\n    a(1);\n  end b;\n  procedure a(\n    x number\n  ) is\n  begin\n    null;\n"
     "  end a;\nend pk;\n",
     "create or replace package body pk is\n\tprocedure a(\n\t\tx number\n\t);\n\tprocedure b is\n"
     "\tbegin\n\t\ta(1);\n\tend b;\n\tprocedure a(\n\t\tx number\n\t) is\n\tbegin\n\t\tnull;\n"
     "\tend a;\nend pk;\n"},
    {"EXIT WHEN", "begin loop exit when x > 1; x := x + 1; end loop; end;",
     "begin\n  loop\n    exit when x > 1;\n    x := x + 1;\n  end loop;\nend;\n",
     "begin\n\tloop\n\t\texit when x > 1;\n\t\tx := x + 1;\n\tend loop;\nend;\n"},
};

// The comparison is byte for byte, including the line feed at the end, so a change to one layout
// rule usually shows in several cases. The failure message names the case and the style.
TEST(FmtLayout, FormatsTheTableWithBothStyles) {
  for (const tCase& c : kCases) {
    tFmtResult r = rFormat(c.szIn, rStmtStyle());
    EXPECT_EQ(r.rc, kRcOk) << c.szName;
    EXPECT_EQ(r.sText, c.szStmt) << c.szName << " (statement style)";
    // The reported length is in bytes without the terminator. For the cases with Japanese text it
    // is larger than the number of characters.
    EXPECT_EQ(r.iDstLen, static_cast<int32_t>(r.sText.size())) << c.szName;

    // Runs the same input again with the other style; the call receives a style built afresh, so
    // nothing is carried over from the first one.
    r = rFormat(c.szIn, rMetaStyle());
    EXPECT_EQ(r.rc, kRcOk) << c.szName;
    EXPECT_EQ(r.sText, c.szMeta) << c.szName << " (getmeta style)";
    EXPECT_EQ(r.iDstLen, static_cast<int32_t>(r.sText.size())) << c.szName;
  }
}

// Nesting: 511 levels of broken groups are the most the level table holds.
std::string sNested(int iDepth) {
  // Each group has to break for the depth to add up. The outer ones do because they contain
  // another parenthesis, the innermost because of its AND. A depth of 2 gives "select ((a and b))
  // from t", with a standing two units deep.
  return "select " + std::string(iDepth, '(') + "a and b" + std::string(iDepth, ')') + " from t";
}

// Checks both sides of the limit: 511 levels succeed, and one more gives the nesting error with no
// text.
TEST(FmtLayout, NestingOf512LevelsFailsWith23) {
  qmtest::tScratch oDir;
  qmtest::tCaptureStream oCap(gOut);
  tFmtResult r = rFormat(sNested(511), rStmtStyle());
  EXPECT_EQ(r.rc, kRcOk);
  // the innermost line sits 511 units deep
  EXPECT_NE(r.sText.find("\n" + std::string(2 * 511, ' ') + "a\n"), std::string::npos);

  r = rFormat(sNested(512), rStmtStyle());
  EXPECT_EQ(r.rc, kRcNestingTooDeep);
  std::string sOut = oCap.sStop();
  EXPECT_NE(sOut.find("Error - 字下げ量の最大値（= 512）を超えました。\n"), std::string::npos) << sOut;
  // Matched up to the dash after the file name, so the position reported behind it may change.
  EXPECT_NE(sOut.find("関数 rcFmtStmt() が異常終了しました。(qmLibs/rcFmtStmt.cpp-"), std::string::npos);
}

// Indentation found in front of the statement uses up levels in the same way as open groups do,
// and so runs into the same limit.
TEST(FmtLayout, InitialIndentationOf512LevelsFailsWith23) {
  qmtest::tScratch oDir;
  qmtest::tCaptureStream oCap(gOut);
  // In this style a leading tab counts as one level, so 512 tabs reach the limit.
  EXPECT_EQ(rFormat(std::string(512, '\t') + "select 1", rStmtStyle()).rc, kRcNestingTooDeep);
  // Two blanks are one unit of this style: 1024 / 2 = 512 levels, the same as the tabs above.
  EXPECT_EQ(rFormat(std::string(1024, ' ') + "select 1", rStmtStyle()).rc, kRcNestingTooDeep);
  // One level below the limit still has to pass.
  EXPECT_EQ(rFormat(std::string(511, '\t') + "select 1", rMetaStyle()).rc, kRcOk);
}

// The measure answers whether a group must be broken, 1, or may stay on one line, 0. It breaks for
// an inner parenthesis, for words such as SELECT or AND in either case, for reaching the comma
// limit or for exceeding the width. Text in literals and comments does not count as commas or
// parentheses.
TEST(FmtLayout, GroupMeasure) {
  struct {
    const char* szGroup;
    int32_t iMaxCommas;
    int32_t iMaxWidth;
    int32_t iMetrix;
  } cases[] = {
      {"(a)", 14, 50, 0},
      {"(a, b, c)", 2, 50, 1},  // two commas reach a limit of 2
      {"(a, b, c)", 3, 50, 0},
      {"(select 1 from dual)", 14, 50, 1},
      {"(a and b)", 14, 50, 1},
      {"(a AND b)", 14, 50, 1},
      {"(f(x))", 14, 50, 1},
      {"('(' || ')')", 14, 50, 0},  // parentheses in literals do not count
      {"(a -- )\n)", 14, 50, 0},     // nor in comments
      {"(a /* , , */)", 1, 50, 0},
      {"(a) and b", 14, 50, 0},  // only up to the group's own ")"
  };
  for (const auto& c : cases) {
    // Neither of the two answers, so a call that writes nothing cannot pass.
    int32_t iMetrix = -1;
    EXPECT_EQ(rcGetMetrix(c.szGroup, &iMetrix, c.iMaxCommas, c.iMaxWidth), kRcOk) << c.szGroup;
    EXPECT_EQ(iMetrix, c.iMetrix) << c.szGroup;
  }
  // width: 50 bytes fit a limit of 50, 51 do not
  std::string s50 = "(" + std::string(48, 'x') + ")";
  // One byte longer than s50: 49 letters and 2 parentheses make 51. Neither text has a comma, a
  // keyword or an inner parenthesis, so the width alone decides.
  std::string s51 = "(" + std::string(49, 'x') + ")";
  int32_t iMetrix = -1;
  ASSERT_EQ(rcGetMetrix(s50.c_str(), &iMetrix, 14, 50), kRcOk);
  EXPECT_EQ(iMetrix, 0);
  ASSERT_EQ(rcGetMetrix(s51.c_str(), &iMetrix, 14, 50), kRcOk);
  EXPECT_EQ(iMetrix, 1);
}

// A group that never closes is an error and not a short group. The measure is then left untouched,
// which is why iMetrix still holds -1 at the end.
TEST(FmtLayout, GroupWithoutItsCloseFailsWith26) {
  qmtest::tScratch oDir;
  qmtest::tCaptureStream oCap(gOut);
  int32_t iMetrix = -1;
  // The percent signs must come out in the message exactly as they went in; the text checked below
  // would differ if they were taken as format directives.
  EXPECT_EQ(rcGetMetrix("(a, '%s%n'", &iMetrix, 14, 50), kRcOverrun);
  EXPECT_EQ(rcGetMetrix("('abc)", &iMetrix, 14, 50), kRcOverrun);  // the literal runs on
  EXPECT_EQ(iMetrix, -1);
  std::string sOut = oCap.sStop();
  // The group's head stands on a line of its own below the explanation.
  EXPECT_NE(sOut.find("Error - バッファ領域のオーバー・ランが発生しました。\n"
                      "関数に渡されたバッファ領域の先端部：\n(a, '%s%n'\n"),
            std::string::npos)
      << sOut;
  EXPECT_NE(sOut.find("関数 rcGetMetrix() が異常終了しました。"), std::string::npos);
}

TEST(FmtLayout, UnterminatedGroupHeadIsCutAtACharacter) {
  // 1 + 84 * 3 = 253 bytes, then a character that would cross byte 255
  std::string sGroup = "(";
  // 85 characters of 3 bytes and the parenthesis make 256 bytes, one more than the 255 that fit.
  // The last character goes as a whole, which leaves 253 bytes.
  for (int k = 0; k < 85; k++) sGroup += "語";
  qmtest::tScratch oDir;
  qmtest::tCaptureStream oCap(gOut);
  int32_t iMetrix = 0;
  EXPECT_EQ(rcGetMetrix(sGroup.c_str(), &iMetrix, 14, 50), kRcOverrun);
  std::string sOut = oCap.sStop();
  // The line feed directly behind the 253 bytes shows that the cut falls there and not earlier or
  // later.
  EXPECT_NE(sOut.find("：\n" + sGroup.substr(0, 253) + "\n"), std::string::npos);
  // Byte 254 would be the first byte of the 85th character, a fragment that is not valid UTF-8.
  EXPECT_EQ(sOut.find(sGroup.substr(0, 254)), std::string::npos);
}

// Eight threads format the same three inputs 100 times each, 2400 calls together. If the formatter
// kept data shared between calls, the nested levels of one text would be likely to show up in
// another.
TEST(FmtLayout, SameResultsOnManyThreads) {
  // Holds pointers to the texts of the case table, which live as long as the program, so the
  // threads can use them freely.
  std::vector<const char*> szIn;
  for (const tCase& c : kCases) {
    std::string sName = c.szName;
    if (sName == "subquery opens a level" || sName == "DECLARE, CURSOR and a nested block" ||
        sName == "package body with named ENDs") {
      szIn.push_back(c.szIn);
    }
  }
  // The inputs are picked by case name. Renaming one of those cases would quietly shrink the test,
  // and this stops it before a thread is started.
  ASSERT_EQ(szIn.size(), 3u);
  std::vector<std::string> vWant;
  // The reference texts are made before the threads start; afterwards the threads only read them.
  for (const char* sz : szIn) vWant.push_back(rFormat(sz, rStmtStyle()).sText);
  std::vector<std::thread> vThreads;
  // One counter per thread, created in full before the first thread runs. No two threads write the
  // same element, so no lock is needed.
  std::vector<int> vBad(8, 0);
  for (int t = 0; t < 8; t++) {
    // The thread number is captured by value because the loop goes on changing t while the thread
    // runs; the rest is captured by reference and outlives the threads, which are joined below.
    vThreads.emplace_back([&, t] {
      for (int k = 0; k < 100; k++) {
        for (size_t j = 0; j < vWant.size(); j++) {
          char* sz = nullptr;
          // A style for each call, since the formatter writes the length into it and a shared one
          // would be written by several threads at once.
          tStmtStyle r = rStmtStyle();
          // The order matters: the text is compared only after the code and the pointer have been
          // checked, so a null pointer is not read.
          if (rcFmtStmt(szIn[j], &sz, &r) != kRcOk || sz == nullptr || vWant[j] != sz) vBad[t]++;
          free(sz);
        }
      }
    });
  }
  // The counters are read only after the join, when no thread can still be writing to them.
  for (auto& th : vThreads) th.join();
  for (int t = 0; t < 8; t++) EXPECT_EQ(vBad[t], 0) << "thread " << t;
}

}  // namespace
