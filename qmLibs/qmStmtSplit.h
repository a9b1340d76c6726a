/*
** qmStmtSplit: cuts a text of SQL statements (a query file) into its
** statements. Users: the query-file reader and the partition splitter of a
** `query` run, and the fuzz target fuzz_stmtsplit.
**
** A statement ends at a ';' or at a line that holds only a '/' (blanks and
** tabs around it and a carriage return before its line feed allowed); the
** text after the last terminator is a statement too. A ';' or a '/' line
** ends nothing inside a string literal ('...' with '' for a quote, N'...',
** q'<d>...<d>' and nq'<d>...<d>' whose closing delimiter is the partner of
** [ { ( < or else the same character), a quoted identifier ("...") or a
** comment (-- to the end of its line, slash-star to star-slash): these are
** recognised by the scanning primitives of the formatter (rcFmtStmt.h), the
** same rules as the statement call's placeholder scan, and a placeholder
** (':' and its name) is taken whole first, as that scan does. A literal,
** quoted identifier or comment left open runs to the end of the text.
**
** Each statement is reported as a span of the text without its terminator
** and without the blanks, tabs, carriage returns and line feeds around it;
** a span that holds nothing but those and comments is no statement (an
** empty statement, as between ";;" or after the last terminator).
**
** Thread-safety: no state, no allocation, no locks; any thread.
*/
#pragma once
#include <cstddef>

// One statement: iLength bytes from iOffset of the text.
struct tStmtSpan {
  size_t iOffset;
  size_t iLength;
};

// Cuts the iText bytes at pText into statements and returns their number.
// The first iMax spans, in the order of the text, go to aSpans; a return
// above iMax means the array was too short (call again with a larger one).
// Preconditions (asserted): pText non-null unless iText is 0; aSpans
// non-null unless iMax is 0. The bytes may be anything, NUL included; no
// terminator is needed or read.
size_t iSplitStmts(const char* pText, size_t iText, tStmtSpan* aSpans, size_t iMax);
