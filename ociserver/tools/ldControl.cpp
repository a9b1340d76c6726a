/*
** The stand-in loader's control-file parser (ldControl.h): a lexer of
** words, quoted strings, hexadecimal strings and punctuation ("--" starts a
** comment), and a recursive-descent parser of the clauses the header lists.
** Every refusal names the line and what was found there.
*/
#include "ociserver/tools/ldControl.h"

#include "ociserver/tools/toolText.h"

#include <cctype>
#include <cstdlib>

namespace sqlldr {

using sqltool::szUpper;

// Tells which types are read as text. The parser's final checks use it to refuse delimiters on the
// others, so a new text type has to be listed here before it can be delimited.
bool bCharLike(FieldType t) {
  switch (t) {
    case FieldType::kChar:
    case FieldType::kDate:
    case FieldType::kTimestamp:
    case FieldType::kTimestampTz:
    case FieldType::kTimestampLtz:
    case FieldType::kIntervalYm:
    case FieldType::kIntervalDs:
    case FieldType::kIntegerExt:
    case FieldType::kDecimalExt:
    case FieldType::kFloatExt:
    case FieldType::kZonedExt: return true;
    default: return false;
  }
}

bool bNumberText(FieldType t) {
  return t == FieldType::kIntegerExt || t == FieldType::kDecimalExt || t == FieldType::kFloatExt ||
         t == FieldType::kZonedExt;
}

// The names appear in the parser's messages, for instance when delimiters are given on a RAW
// field.
const char* szTypeName(FieldType t) {
  switch (t) {
    case FieldType::kChar: return "CHARACTER";
    case FieldType::kDate: return "DATE";
    case FieldType::kTimestamp: return "TIMESTAMP";
    case FieldType::kTimestampTz: return "TIMESTAMP WITH TIME ZONE";
    case FieldType::kTimestampLtz: return "TIMESTAMP WITH LOCAL TIME ZONE";
    case FieldType::kIntervalYm: return "INTERVAL YEAR TO MONTH";
    case FieldType::kIntervalDs: return "INTERVAL DAY TO SECOND";
    case FieldType::kIntegerExt: return "INTEGER EXTERNAL";
    case FieldType::kDecimalExt: return "DECIMAL EXTERNAL";
    case FieldType::kFloatExt: return "FLOAT EXTERNAL";
    case FieldType::kZonedExt: return "ZONED EXTERNAL";
    case FieldType::kPacked: return "PACKED DECIMAL";
    case FieldType::kZoned: return "ZONED";
    case FieldType::kRaw: return "RAW";
    case FieldType::kVarcharc: return "VARCHARC";
    case FieldType::kLongVarraw: return "LONG VARRAW";
    case FieldType::kBfile: return "BFILE";
  }
  return "?";
}

// Compares exactly, so name must be folded the way Parser::name() does it: bare words in upper
// case, quoted names as written. The pointer goes into c.fields and is invalid once that vector
// grows.
const Field* pFindField(const Control& c, const std::string& name) {
  for (const Field& f : c.fields)
    if (f.name == name) return &f;
  return nullptr;
}

namespace {

// One token of the control file. Only words fill up, which is why a quoted "INTO" is never
// mistaken for the keyword.
struct Tok {
  enum Kind { kEnd, kWord, kSq, kDq, kHex, kPunct };
  Kind kind = kEnd;
  std::string s;   // word as written, string value, hex bytes, punctuation
  std::string up;  // words: upper case
  int line = 0;
  size_t end = 0;  // offset after the token
};

// Cuts the text into tokens on demand and never reads ahead of the token asked for. The parser
// relies on that: once BEGINDATA has been returned, the data behind it is not lexed.
class Lexer {
 public:
  explicit Lexer(const std::string& t) : t_(t) {}

  // The next token; false with why on an unterminated string or bad hex.
  bool next(Tok& k, std::string& why) {
    skip();
    k = Tok();
    // Taken after the blanks are skipped and before the token is read, so a string running over
    // several lines reports the line it starts on, also when it fails.
    k.line = line_;
    // The end of the text is a kEnd token and a success, and asking again returns it again.
    if (i_ >= t_.size()) {
      k.end = i_;
      return true;
    }
    char c = t_[i_];
    // This test has to come before the one for words, because X is itself a letter; an X without a
    // quote right behind it falls through and becomes a word.
    if ((c == 'X' || c == 'x') && i_ + 1 < t_.size() && t_[i_ + 1] == '\'') {
      // Steps over the X so that quoted() starts on the quote, as it expects.
      i_++;
      std::string hex;
      if (!quoted('\'', hex, why)) return false;
      if (hex.size() % 2) {
        why = "a hexadecimal string needs an even number of digits";
        return false;
      }
      for (size_t j = 0; j < hex.size(); j += 2) {
        if (!isxdigit((unsigned char)hex[j]) || !isxdigit((unsigned char)hex[j + 1])) {
          why = "X'" + hex + "' is not a hexadecimal string";
          return false;
        }
        // Each pair of digits becomes one byte: X'0D0A' yields the two bytes 0D and 0A.
        k.s += (char)strtol(hex.substr(j, 2).c_str(), nullptr, 16);
      }
      k.kind = Tok::kHex;
    } else if (c == '\'' || c == '"') {
      if (!quoted(c, k.s, why)) return false;
      k.kind = c == '\'' ? Tok::kSq : Tok::kDq;
    } else if (isalnum((unsigned char)c) || c == '_' || c == '$' || c == '#') {
      // A word may start with a digit, so numbers arrive as words too and number() sorts them out.
      // A dot is not part of a word: an unquoted data.dat comes out as three tokens.
      size_t b = i_;
      while (i_ < t_.size() && (isalnum((unsigned char)t_[i_]) || t_[i_] == '_' || t_[i_] == '$' || t_[i_] == '#'))
        i_++;
      k.kind = Tok::kWord;
      k.s = t_.substr(b, i_ - b);
      k.up = szUpper(k.s);
    } else {
      k.kind = Tok::kPunct;
      k.s = std::string(1, c);
      i_++;
      // Joins !=, <> and ^= into one token, which condition() compares as a whole.
      if (i_ < t_.size() && ((c == '!' && t_[i_] == '=') || (c == '<' && t_[i_] == '>') || (c == '^' && t_[i_] == '='))) {
        k.s += t_[i_];
        i_++;
      }
    }
    k.end = i_;
    return true;
  }

 private:
  void skip() {
    // A comment is skipped up to its newline but not over it, so the next round of the loop still
    // counts the line. Dashes inside a string never get here, as quoted() reads strings itself.
    while (i_ < t_.size()) {
      char c = t_[i_];
      if (c == '\n') {
        line_++;
        i_++;
      } else if (sqltool::bSpace((unsigned char)c)) {
        i_++;
      } else if (c == '-' && i_ + 1 < t_.size() && t_[i_ + 1] == '-') {
        while (i_ < t_.size() && t_[i_] != '\n') i_++;
      } else {
        break;
      }
    }
  }
  // A string in quotes q, a doubled quote standing for one.
  bool quoted(char q, std::string& out, std::string& why) {
    // Kept because line_ moves on with the string, and the message for an unclosed one should
    // point to its beginning.
    int startLine = line_;
    i_++;
    for (;;) {
      if (i_ >= t_.size()) {
        why = std::string("the string starting at line ") + std::to_string(startLine) + " has no closing " +
              (q == '\'' ? "quote" : "double quote");
        return false;
      }
      char c = t_[i_++];
      if (c == '\n') line_++;
      if (c == q) {
        // 'it''s' yields it's: the second quote of a pair is consumed and the string goes on. A
        // quote followed by anything else closes it.
        if (i_ < t_.size() && t_[i_] == q) {
          out += q;
          i_++;
          continue;
        }
        return true;
      }
      out += c;
    }
  }
  // A reference, not a copy, so the text must outlive the lexer and stay unchanged while it is
  // used.
  const std::string& t_;
  size_t i_ = 0;
  int line_ = 1;
};

// Recursive descent with one token of lookahead: tok_ is the current token, not yet consumed. A
// method that accepts a token moves on with advance(), and one that fails leaves its message in
// err_ and returns false, so calls can be chained with && and || and the first failure ends the
// parse.
class Parser {
 public:
  Parser(const std::string& text, Control& c) : lex_(text), c_(c) {}

  bool parse(std::string& why) {
    // Loads the first token; the methods below all expect tok_ to be filled already.
    if (!advance()) return fail(why);
    if (!head() || !intoTable()) return fail(why);
    if (isWord("INTO")) return refuse("a second INTO TABLE clause", why);
    if (isWord("BEGINDATA")) {
      // There is no advance() past the keyword, since what follows is data and might not lex as
      // control text.
      c_.beginData = true;
      // the data starts on the line after the keyword
      size_t nl = c_.text.find('\n', tok_.end);
      // The search starts at the end of the token, so the rest of the BEGINDATA line is ignored.
      // Without a newline the offset is the text size, meaning no data.
      c_.dataOffset = nl == std::string::npos ? c_.text.size() : nl + 1;
      return checks(why);
    }
    if (tok_.kind != Tok::kEnd) return expect("BEGINDATA or the end of the file", why);
    return checks(why);
  }

 private:
  // -- token helpers
  bool advance() {
    if (!lex_.next(tok_, lexWhy_)) {
      // The lexer sets the line of the token before it can fail, so tok_.line is already that of
      // the bad token here.
      err_ = "SQL*Loader-350: Syntax error at line " + std::to_string(tok_.line) + ".\n" + lexWhy_ + ".";
      return false;
    }
    return true;
  }
  // w must be given in upper case, because it is compared with the folded form of the word.
  bool isWord(const char* w) const { return tok_.kind == Tok::kWord && tok_.up == w; }
  bool isPunct(const char* p) const { return tok_.kind == Tok::kPunct && tok_.s == p; }
  std::string found() const {
    switch (tok_.kind) {
      case Tok::kEnd: return "end of file";
      case Tok::kSq: return "'" + tok_.s + "'";
      case Tok::kDq: return "\"" + tok_.s + "\"";
      // The string holds raw bytes at this point, not the digits as typed, so it is described
      // instead of shown.
      case Tok::kHex: return "a hexadecimal string";
      default: return "\"" + tok_.s + "\"";
    }
  }
  // Returns false in every case, so that a caller can report and leave in one statement.
  bool expectErr(const std::string& what) {
    err_ = "SQL*Loader-350: Syntax error at line " + std::to_string(tok_.line) + ".\nExpecting " + what +
           ", found " + found() + ".";
    return false;
  }
  bool expect(const std::string& what, std::string& why) {
    expectErr(what);
    why = err_;
    return false;
  }
  // For clauses that are recognised but not handled. They get a message of their own, so the user
  // can tell them from a misspelling.
  bool refuseErr(const std::string& what) {
    err_ = "SQL*Loader-350: Syntax error at line " + std::to_string(tok_.line) + ".\n" + what +
           " is not supported by this loader (found " + found() + ").";
    return false;
  }
  bool refuse(const std::string& what, std::string& why) {
    refuseErr(what);
    why = err_;
    return false;
  }
  bool fail(std::string& why) {
    why = err_;
    return false;
  }
  bool word(const char* w) {
    if (!isWord(w)) return expectErr(std::string("\"") + w + "\"");
    return advance();
  }
  bool punct(const char* p) {
    if (!isPunct(p)) return expectErr(std::string("\"") + p + "\"");
    return advance();
  }
  // A missing word counts as success; false means only that the lexer failed on the token after
  // it.
  bool optWord(const char* w) {
    if (isWord(w)) return advance();
    return true;
  }
  // Accepts digits only. A sign is a separate punctuation token, and position() and datatype()
  // handle it where one is allowed.
  bool number(long& v) {
    if (tok_.kind != Tok::kWord || tok_.s.find_first_not_of("0123456789") != std::string::npos)
      return expectErr("a number");
    v = atol(tok_.s.c_str());
    return advance();
  }
  // A name: a word (upper case) or a double-quoted identifier (as written).
  bool name(std::string& out) {
    // A bare emp becomes EMP while "emp" stays emp, so the two name different fields or tables.
    if (tok_.kind == Tok::kWord) out = tok_.up;
    else if (tok_.kind == Tok::kDq) out = tok_.s;
    else return expectErr("a name");
    return advance();
  }
  // 'text' or X'hex' or "text"
  bool literal(std::string& out, bool allowDq) {
    if (tok_.kind == Tok::kSq || tok_.kind == Tok::kHex || (allowDq && tok_.kind == Tok::kDq)) {
      out = tok_.s;
      return advance();
    }
    return expectErr("a quoted string or a hexadecimal string");
  }

  // A delimiter: a quoted string, where '\t' stands for a tab, or a
  // hexadecimal string taken as it is.
  bool delimiter(std::string& out) {
    // Must be noted before literal() runs, because that moves tok_ on to the next token.
    bool quoted = tok_.kind == Tok::kSq;
    if (!literal(out, false)) return false;
    // Only the quoted two-character text is translated; X'5C74', which spells the same two
    // characters, stays as it is.
    if (quoted && out == "\\t") out = "\t";
    return true;
  }

  // -- the head of the file
  bool head() {
    if (isWord("OPTIONS")) {
      if (!advance() || !punct("(")) return false;
      for (;;) {
        std::string key, value;
        if (tok_.kind != Tok::kWord) return expectErr("a parameter name");
        key = tok_.up;
        if (!advance() || !punct("=")) return false;
        // SILENT=(HEADER,FEEDBACK) is stored under the key SILENT with the single value
        // "HEADER,FEEDBACK".
        if (isPunct("(")) {  // SILENT=(A,B): the words joined by commas
          if (!advance()) return false;
          for (;;) {
            if (tok_.kind != Tok::kWord) return expectErr("a parameter value");
            value += (value.empty() ? "" : ",") + tok_.s;
            if (!advance()) return false;
            if (isPunct(",")) {
              if (!advance()) return false;
              continue;
            }
            if (!punct(")")) return false;
            break;
          }
        } else {
          if (tok_.kind != Tok::kWord && tok_.kind != Tok::kSq && tok_.kind != Tok::kDq)
            return expectErr("a parameter value");
          value = tok_.s;
          if (!advance()) return false;
        }
        // Options are kept in the order written, and a repeated key is stored again, not replaced.
        c_.options.emplace_back(key, value);
        if (isPunct(",")) {
          if (!advance()) return false;
          continue;
        }
        if (!punct(")")) return false;
        break;
      }
    }
    if (isWord("UNRECOVERABLE") || isWord("RECOVERABLE")) {
      // Has to be evaluated before advance(), while tok_ is still the keyword.
      c_.unrecoverable = isWord("UNRECOVERABLE");
      if (!advance()) return false;
    }
    if (isWord("CONTINUE_LOAD")) return refuseErr("CONTINUE_LOAD");
    if (!word("LOAD")) return false;
    if (!optWord("DATA")) return false;
    // These clauses may come in any order and may repeat. The first word not known here, normally
    // INTO, ends the loop unconsumed and is left to intoTable().
    for (;;) {
      if (isWord("CHARACTERSET")) {
        if (!advance()) return false;
        std::string cs;
        if (!name(cs)) return false;
        c_.charset = szUpper(cs);
      } else if (isWord("LENGTH")) {
        if (!advance() || !optWord("SEMANTICS")) return false;
        // Byte lengths are what the loader works with, so LENGTH SEMANTICS BYTE is accepted and
        // nothing needs storing, while the character form is refused.
        if (isWord("CHAR") || isWord("CHARACTER")) return refuseErr("LENGTH SEMANTICS CHAR for the data");
        if (!isWord("BYTE")) return expectErr("BYTE or CHAR");
        if (!advance()) return false;
      } else if (isWord("BYTEORDER")) {
        if (!advance() || !byteOrder(c_.byteOrder)) return false;
      } else if (isWord("BYTEORDERMARK")) {
        if (!advance() || !bomCheck(c_.bom)) return false;
      } else if (isWord("INFILE") || isWord("INDDN")) {
        if (!infile()) return false;
      } else if (isWord("BADFILE") || isWord("BADDN")) {
        if (c_.infiles.empty()) return expectErr("INFILE before BADFILE");
        // The bad file belongs to the INFILE most recently read, so the order of clauses matters
        // and a BADFILE before any INFILE is an error.
        if (!advance() || !fileName(c_.infiles.back().bad)) return false;
      } else if (isWord("DISCARDFILE") || isWord("DISCARDDN") || isWord("DISCARDS") || isWord("DISCARDMAX")) {
        return refuseErr("a discard clause (records are never discarded without WHEN)");
      } else if (isWord("INSERT") || isWord("APPEND") || isWord("REPLACE") || isWord("TRUNCATE")) {
        // A method given here applies unless the INTO TABLE clause names one as well; that is read
        // later and overwrites it.
        c_.method = tok_.up;
        if (!advance()) return false;
      } else if (isWord("PRESERVE")) {
        if (!advance() || !word("BLANKS")) return false;
        c_.preserveBlanks = true;
      } else if (isWord("CONCATENATE") || isWord("CONTINUEIF")) {
        return refuseErr(tok_.up);
      } else {
        break;
      }
    }
    return true;
  }
  bool byteOrder(int& out) {
    // The value is 1 for big and 2 for little endian, both for the data files and for LOBFILE
    // fields.
    if (isWord("BIG")) out = 1;
    else if (isWord("LITTLE")) out = 2;
    else return expectErr("BIG or LITTLE");
    return advance() && optWord("ENDIAN");
  }
  bool bomCheck(int& out) {
    if (isWord("CHECK")) out = 1;
    else if (isWord("NOCHECK")) out = 0;
    else return expectErr("CHECK or NOCHECK");
    return advance();
  }
  bool fileName(std::string& out) {
    if (tok_.kind == Tok::kSq || tok_.kind == Tok::kDq || tok_.kind == Tok::kWord) {
      // Takes the word as written, not its upper-case form, since file names can be
      // case-sensitive.
      out = tok_.s;
      return advance();
    }
    return expectErr("a file name");
  }
  bool infile() {
    InFile f;
    // Noted before moving on, so that checks() can later report an INFILE * without data at the
    // right line.
    f.line = tok_.line;
    if (!advance()) return false;
    if (isPunct("*")) {
      f.star = true;
      if (!advance()) return false;
    } else if (!fileName(f.name)) {
      return false;
    }
    // the record format in double quotes: "FIX n", "VAR n", "STR 'x'" / "STR X'hex'"
    if (tok_.kind == Tok::kDq) {
      // recordFormat() receives a reference to the text of the current token, so advance() may run
      // only after it has returned.
      if (!recordFormat(tok_.s, f)) return false;
      if (!advance()) return false;
    }
    c_.infiles.push_back(f);
    return true;
  }
  bool recordFormat(const std::string& spec, InFile& f) {
    // The quoted format is cut up by a lexer of its own. Its line numbers would start again at 1,
    // so the messages use tok_.line.
    Lexer lx(spec);
    Tok k;
    std::string why;
    auto bad = [&](const std::string& what) {
      err_ = "SQL*Loader-350: Syntax error at line " + std::to_string(tok_.line) + ".\nThe record format \"" +
             spec + "\" is not understood: " + what + ".";
      return false;
    };
    if (!lx.next(k, why)) return bad(why);
    std::string kind = k.up;
    if (k.kind != Tok::kWord || (kind != "FIX" && kind != "VAR" && kind != "STR"))
      return bad("expecting FIX, VAR or STR");
    if (!lx.next(k, why)) return bad(why);
    if (kind == "STR") {
      // A hexadecimal terminator is taken byte for byte, while a quoted one may hold backslash
      // escapes: STR X'0A' and STR '\n' give the same terminator.
      if (k.kind == Tok::kHex) f.str = k.s;
      else if (k.kind == Tok::kSq || k.kind == Tok::kDq) f.str = szEscapes(k.s);
      else return bad("expecting the terminator string");
      if (f.str.empty()) return bad("the terminator string is empty");
      f.fmt = RecFormat::kStream;
    } else {
      f.fmt = kind == "FIX" ? RecFormat::kFix : RecFormat::kVar;
      if (k.kind == Tok::kEnd && kind == "VAR") {
        // VAR alone means VAR 5. The token is already the end here, so no further one is read; FIX
        // has no default and fails on the missing number.
        f.n = 5;
      } else {
        if (k.kind != Tok::kWord || k.s.find_first_not_of("0123456789") != std::string::npos)
          return bad("expecting a number");
        f.n = atol(k.s.c_str());
        if (!lx.next(k, why)) return bad(why);
      }
      // FIX takes any positive length, VAR only 1 to 40.
      if (f.n <= 0 || (kind == "VAR" && f.n > 40)) return bad("the number is out of range");
    }
    // The number branch has already read one token further, so STR has to catch up. After this
    // line k is what follows the format in each case, and it must be the end.
    if (kind == "STR" && !lx.next(k, why)) return bad(why);
    if (k.kind != Tok::kEnd) return bad("unexpected \"" + k.s + "\"");
    return true;
  }
  // \n \t \r \f \v \\ in a quoted record terminator
  static std::string szEscapes(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); i++) {
      // A backslash at the very end has nothing to escape and is kept as it is.
      if (s[i] != '\\' || i + 1 == s.size()) {
        out += s[i];
        continue;
      }
      char c = s[++i];
      out += c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c == 'f' ? '\f' : c == 'v' ? '\v' : c;
    }
    return out;
  }

  // -- INTO TABLE and the field list
  bool intoTable() {
    if (!word("INTO") || !word("TABLE")) return false;
    std::string first;
    // Saved before name() consumes the token. For scott.emp the text stays "scott.emp" as typed,
    // while owner and table become SCOTT and EMP.
    std::string text = tok_.s;
    if (!name(first)) return false;
    if (isPunct(".")) {
      if (!advance()) return false;
      text += "." + tok_.s;
      c_.owner = first;
      if (!name(c_.table)) return false;
    } else {
      c_.table = first;
    }
    c_.tableText = text;
    if (isWord("PARTITION") || isWord("SUBPARTITION")) {
      // Both keywords store into the same member, so afterwards a subpartition cannot be told from
      // a partition.
      if (!advance() || !punct("(") || !name(c_.partition) || !punct(")")) return false;
    }
    // The table clauses may stand in any order; only the opening parenthesis of the field list
    // ends the loop.
    for (;;) {
      if (isWord("SORTED")) {
        if (!advance() || !optWord("INDEXES") || !punct("(")) return false;
        for (;;) {
          std::string ix;
          if (!name(ix)) return false;
          c_.sortedIndexes.push_back(ix);
          if (isPunct(",")) {
            if (!advance()) return false;
            continue;
          }
          if (!punct(")")) return false;
          break;
        }
      } else if (isWord("SINGLEROW")) {
        if (!advance()) return false;
      } else if (isWord("INSERT") || isWord("APPEND") || isWord("REPLACE") || isWord("TRUNCATE")) {
        // Overwrites a method given in the head of the file, so the one nearest the table wins.
        c_.method = tok_.up;
        if (!advance()) return false;
      } else if (isWord("REENABLE")) {
        c_.reenable = true;
        if (!advance() || !optWord("DISABLED_CONSTRAINTS")) return false;
        if (isWord("EXCEPTIONS")) {
          // The name of the exceptions table is read to get past it and then dropped.
          std::string t;
          if (!advance() || !name(t)) return false;
        }
      } else if (isWord("FIELDS")) {
        if (!advance()) return false;
        if (isWord("CSV")) return refuseErr("FIELDS CSV");
        // These delimiters serve fields that give none of their own. The false forbids TERMINATED
        // BY EOF at this level.
        if (!delimiters(c_.fieldsTerm, c_.fieldsEncl, false)) return false;
      } else if (isWord("TRAILING")) {
        if (!advance() || !optWord("NULLCOLS")) return false;
        c_.trailingNullcols = true;
      } else if (isWord("WHEN") || isWord("SKIP") || isWord("OID") || isWord("SID") || isWord("TREAT")) {
        return refuseErr("the table clause " + tok_.up);
      } else if (isPunct("(")) {
        break;
      } else {
        return expectErr("\"(\" (the field list)");
      }
    }
    if (!advance()) return false;
    // A field is parsed before the ')' is looked for, so an empty list fails in name(), and so
    // does a comma right before the closing parenthesis.
    for (;;) {
      if (!field()) return false;
      if (isPunct(",")) {
        if (!advance()) return false;
        continue;
      }
      if (!punct(")")) return false;
      return true;
    }
  }

  // TERMINATED BY ..., [OPTIONALLY] ENCLOSED BY ... [AND ...], in any order;
  // true also when neither is present
  bool delimiters(Delim& term, Enclosure& encl, bool lobfile) {
    for (;;) {
      if (isWord("TERMINATED") || isWord("DELIMITED")) {
        if (!advance() || !optWord("BY")) return false;
        if (isWord("WHITESPACE")) {
          term.kind = Delim::kWhitespace;
          if (!advance()) return false;
        } else if (isWord("EOF")) {
          // Only a LOBFILE field can be ended by the end of a file, as its value comes from a file
          // of its own.
          if (!lobfile) return expectErr("a terminator (EOF ends LOBFILE fields only)");
          term.kind = Delim::kEof;
          if (!advance()) return false;
        } else {
          term.kind = Delim::kBytes;
          if (!delimiter(term.bytes)) return false;
          if (term.bytes.empty()) return expectErr("a terminator that is not empty");
        }
      } else if (isWord("OPTIONALLY") || isWord("ENCLOSED")) {
        if (isWord("OPTIONALLY")) {
          // Set before the keyword check, so OPTIONALLY without ENCLOSED behind it is an error.
          encl.optional = true;
          if (!advance()) return false;
        }
        if (!word("ENCLOSED") || !optWord("BY") || !delimiter(encl.open)) return false;
        if (encl.open.empty()) return expectErr("an enclosure that is not empty");
        // One string serves both ends unless AND gives another: ENCLOSED BY '(' AND ')' opens with
        // ( and closes with ).
        encl.close = encl.open;
        if (isWord("AND")) {
          if (!advance() || !delimiter(encl.close)) return false;
          if (encl.close.empty()) return expectErr("an enclosure that is not empty");
        }
        encl.set = true;
      } else {
        return true;
      }
    }
  }

  bool optLength(long& out) {
    // Without a parenthesis out is left alone, so the caller's initial value shows that no length
    // was given.
    if (!isPunct("(")) return true;
    if (!advance() || !number(out) || !punct(")")) return false;
    return true;
  }

  // Reads the type and whatever is bound directly to it, such as a length, precision or date mask.
  // Delimiters, NULLIF and the SQL string are left to field().
  bool datatype(Field& f) {
    if (isWord("CHAR") || isWord("CHARACTER")) {
      f.type = FieldType::kChar;
      return advance() && optLength(f.length);
    }
    if (isWord("DATE")) {
      f.type = FieldType::kDate;
      if (!advance() || !optLength(f.length) || !optWord("EXTERNAL")) return false;
      return mask(f);
    }
    if (isWord("TIMESTAMP")) {
      f.type = FieldType::kTimestamp;
      // The fractional precision is parsed to accept the syntax, but it is not stored in the
      // field.
      long fs = -1;
      if (!advance() || !optLength(fs)) return false;
      if (isWord("WITH")) {
        if (!advance()) return false;
        bool local = isWord("LOCAL");
        if (local && !advance()) return false;
        if (!word("TIME") || !word("ZONE")) return false;
        f.type = local ? FieldType::kTimestampLtz : FieldType::kTimestampTz;
      }
      return mask(f);
    }
    if (isWord("INTERVAL")) {
      // The interval precisions are likewise read and not kept.
      long p = -1;
      if (!advance()) return false;
      if (isWord("YEAR")) {
        f.type = FieldType::kIntervalYm;
        return advance() && optLength(p) && word("TO") && word("MONTH");
      }
      if (isWord("DAY")) {
        f.type = FieldType::kIntervalDs;
        return advance() && optLength(p) && word("TO") && word("SECOND") && optLength(p);
      }
      return expectErr("YEAR or DAY");
    }
    if (isWord("INTEGER") || isWord("FLOAT")) {
      bool integer = isWord("INTEGER");
      if (!advance()) return false;
      // Without EXTERNAL these words mean binary numbers, which are refused; with it the field is
      // a number written as text.
      if (!isWord("EXTERNAL")) return refuseErr(std::string("the binary ") + (integer ? "INTEGER" : "FLOAT") + " type");
      f.type = integer ? FieldType::kIntegerExt : FieldType::kFloatExt;
      return advance() && optLength(f.length);
    }
    if (isWord("DECIMAL") || isWord("ZONED")) {
      bool decimal = isWord("DECIMAL");
      if (!advance()) return false;
      if (isWord("EXTERNAL")) {
        f.type = decimal ? FieldType::kDecimalExt : FieldType::kZonedExt;
        return advance() && optLength(f.length);
      }
      f.type = decimal ? FieldType::kPacked : FieldType::kZoned;
      // DECIMAL(7,2) gives prec 7 and scale 2. The minus of a negative scale arrives as a token of
      // its own, hence the flag.
      long p = 0, s = 0;
      if (!punct("(") || !number(p)) return false;
      if (isPunct(",")) {
        bool neg = false;
        if (!advance()) return false;
        if (isPunct("-")) {
          neg = true;
          if (!advance()) return false;
        }
        if (!number(s)) return false;
        if (neg) s = -s;
      }
      if (!punct(")")) return false;
      if (p < 1 || p > 38) return expectErr("a precision from 1 to 38");
      f.prec = (int)p;
      f.scale = (int)s;
      return true;
    }
    if (isWord("RAW")) {
      f.type = FieldType::kRaw;
      return advance() && optLength(f.length);
    }
    if (isWord("VARCHARC")) {
      f.type = FieldType::kVarcharc;
      // VARCHARC(4,1000) means a length written in 4 characters and a value of at most 1000;
      // without the second number maxLen keeps its initial value.
      if (!advance() || !punct("(") || !number(f.lenOfLen)) return false;
      if (isPunct(",")) {
        if (!advance() || !number(f.maxLen)) return false;
      }
      if (!punct(")")) return false;
      if (f.lenOfLen < 1 || f.lenOfLen > 20) return expectErr("a length of the length from 1 to 20");
      return true;
    }
    if (isWord("LONG")) {
      if (!advance()) return false;
      if (!isWord("VARRAW")) return expectErr("VARRAW");
      f.type = FieldType::kLongVarraw;
      return advance() && optLength(f.maxLen);
    }
    static const char* refused[] = {"VARCHAR", "VARRAW", "VARRAWC", "SMALLINT", "BYTEINT", "DOUBLE", "GRAPHIC",
                                    "VARGRAPHIC", "BINARY_FLOAT", "BINARY_DOUBLE", "COLUMN", "NESTED", "REF",
                                    "SDF", "EXPRESSION", "CONSTANT", "SYSDATE", "RECNUM", "SEQUENCE"};
    // Known type words get the "not supported" message; a word not listed is reported as a missing
    // field type.
    for (const char* r : refused)
      if (isWord(r)) return refuseErr("the field type " + tok_.up);
    return expectErr("a field type");
  }

  bool mask(Field& f) {
    // A double-quoted string directly behind a date or timestamp type is the mask. A second one,
    // or one that follows another clause such as TERMINATED BY, reaches field() and becomes the
    // SQL string.
    if (tok_.kind != Tok::kDq) return true;
    f.mask = tok_.s;
    f.hasMask = true;
    return advance();
  }

  bool position(Position& p) {
    if (!advance() || !punct("(")) return false;
    p.given = true;
    if (isPunct("*")) {
      p.star = true;
      if (!advance()) return false;
      // Tested before the end position, so the minus in POSITION(*-2) is an offset; in
      // POSITION(1-10) it separates start and end, just as a colon does.
      if (isPunct("+") || isPunct("-")) {
        bool neg = isPunct("-");
        if (!advance() || !number(p.offset)) return false;
        if (neg) p.offset = -p.offset;
      }
    } else if (!number(p.start)) {
      return false;
    }
    if (isPunct(":") || isPunct("-")) {
      if (!advance() || !number(p.end)) return false;
    }
    if (!punct(")")) return false;
    // With * there is no fixed start, so both range tests are skipped. An end of 0 counts as not
    // given.
    if (!p.star && p.start < 1) return expectErr("a start position of 1 or more");
    if (p.end && !p.star && p.end < p.start) return expectErr("an end position not before the start");
    return true;
  }

  bool lobfileSpec(Field& f) {
    // Set first, because field() passes this flag to delimiters() to allow TERMINATED BY EOF.
    f.lobfile = true;
    if (!advance() || !punct("(")) return false;
    if (isWord("CONSTANT")) {
      if (!advance() || !fileName(f.lobConstant)) return false;
    } else if (!name(f.lobField)) {
      return false;
    }
    for (;;) {
      if (isWord("CHARACTERSET")) {
        std::string cs;
        if (!advance() || !name(cs)) return false;
        f.lobCharset = szUpper(cs);
      } else if (isWord("BYTEORDER")) {
        if (!advance() || !byteOrder(f.lobByteOrder)) return false;
      } else if (isWord("BYTEORDERMARK")) {
        if (!advance() || !bomCheck(f.lobBom)) return false;
      } else if (isWord("LENGTH")) {
        if (!advance() || !optWord("SEMANTICS")) return false;
        if (isWord("BYTE")) f.lobLengthChars = 0;
        else if (isWord("CHAR") || isWord("CHARACTER")) f.lobLengthChars = 1;
        else return expectErr("BYTE or CHAR");
        if (!advance()) return false;
      } else {
        break;
      }
    }
    if (!punct(")")) return false;
    // an optional type of the value read from the file
    if (isWord("CHAR") || isWord("CHARACTER") || isWord("RAW") || isWord("VARCHARC") || isWord("LONG"))
      return datatype(f);
    return true;
  }

  bool bfileSpec(Field& f) {
    f.type = FieldType::kBfile;
    if (!advance() || !punct("(")) return false;
    // A constant is kept as written; a field name is folded, so that pFindField() can match it.
    auto part = [&](std::string& out, bool& isConst) {
      if (isWord("CONSTANT")) {
        isConst = true;
        return advance() && fileName(out);
      }
      return name(out);
    };
    if (!part(f.bfDir, f.bfDirConst) || !punct(",") || !part(f.bfName, f.bfNameConst) || !punct(")")) return false;
    return true;
  }

  bool condition(std::vector<Condition>& out) {
    for (;;) {
      Condition c;
      if (isPunct("(")) return refuseErr("a position in a field condition");
      if (!name(c.field)) return false;
      if (isPunct("=")) c.notEqual = false;
      else if (isPunct("!=") || isPunct("<>") || isPunct("^=")) c.notEqual = true;
      else return expectErr("\"=\" or \"!=\"");
      if (!advance()) return false;
      if (isWord("BLANKS")) {
        c.blanks = true;
        if (!advance()) return false;
      } else if (!literal(c.value, false)) {
        return false;
      }
      // Conditions joined by AND go into one list, and a second NULLIF on the same field adds to
      // that list as well.
      out.push_back(c);
      if (!isWord("AND")) return true;
      if (!advance()) return false;
    }
  }

  bool field() {
    Field f;
    f.line = tok_.line;
    if (!name(f.name)) return false;
    if (isWord("FILLER") || isWord("BOUNDFILLER")) {
      // FILLER and BOUNDFILLER set the same flag and are not told apart later.
      f.filler = true;
      if (!advance()) return false;
    }
    if (isWord("POSITION")) {
      if (!position(f.pos)) return false;
    }
    if (isWord("LOBFILE")) {
      if (!lobfileSpec(f)) return false;
    } else if (isWord("BFILE")) {
      if (!bfileSpec(f)) return false;
    } else if (tok_.kind == Tok::kWord && !isWord("TERMINATED") && !isWord("DELIMITED") && !isWord("ENCLOSED") &&
               !isWord("OPTIONALLY") && !isWord("NULLIF") && !isWord("PRESERVE") && !isWord("NO") &&
               !isWord("DEFAULTIF")) {
      // The type is optional, so the words that start a field clause are excluded above. A new
      // clause keyword must be added there as well as in the loop below, or it would be taken for
      // a type and refused.
      if (!datatype(f)) return false;
    }
    for (;;) {
      if (isWord("TERMINATED") || isWord("DELIMITED") || isWord("ENCLOSED") || isWord("OPTIONALLY")) {
        if (!delimiters(f.term, f.encl, f.lobfile)) return false;
      } else if (isWord("PRESERVE")) {
        if (!advance() || !word("BLANKS")) return false;
        // The field's own setting is 1 for PRESERVE BLANKS and 0 for NO PRESERVE BLANKS; with
        // neither clause the initial value stays.
        f.preserve = 1;
      } else if (isWord("NO")) {
        if (!advance() || !word("PRESERVE") || !word("BLANKS")) return false;
        f.preserve = 0;
      } else if (isWord("NULLIF")) {
        if (!advance() || !condition(f.nullif)) return false;
      } else if (isWord("DEFAULTIF")) {
        return refuseErr("DEFAULTIF");
      } else if (tok_.kind == Tok::kDq) {
        if (!f.sqlString.empty()) return refuseErr("a second SQL string on a field");
        f.sqlString = tok_.s;
        if (!advance()) return false;
      } else if (isPunct(",") || isPunct(")")) {
        // The comma or parenthesis is not consumed, as intoTable() uses it to decide whether
        // another field follows.
        break;
      } else {
        return expectErr("\",\" or \")\"");
      }
    }
    c_.fields.push_back(f);
    return true;
  }

  // -- what the grammar alone does not say
  bool check(bool ok, int line, const std::string& what, std::string& why) {
    // Writes to why directly, not to err_, and takes the line from the caller, because by now tok_
    // stands at the end of the control text.
    if (ok) return true;
    why = "SQL*Loader-350: Syntax error at line " + std::to_string(line) + ".\n" + what + ".";
    return false;
  }

  // Runs after the whole file is parsed, since LOBFILE, BFILE and NULLIF may name fields that are
  // declared further down.
  bool checks(std::string& why) {
    if (c_.infiles.empty()) {
      // without INFILE the data is expected after BEGINDATA
      InFile f;
      f.star = true;
      c_.infiles.push_back(f);
    }
    for (const InFile& f : c_.infiles)
      if (!check(!f.star || c_.beginData, f.line, "INFILE * names data after BEGINDATA, but there is none", why))
        return false;
    if (!check(!c_.fields.empty(), 1, "The field list is empty", why)) return false;
    for (size_t i = 0; i < c_.fields.size(); i++) {
      const Field& f = c_.fields[i];
      // Compares with earlier fields only, so the message carries the line of the second use of
      // the name.
      for (size_t j = 0; j < i; j++)
        if (!check(c_.fields[j].name != f.name, f.line, "The field " + f.name + " is named twice", why))
          return false;
      if (f.lobfile) {
        if (!check(!f.pos.given, f.line, "A LOBFILE field takes no POSITION", why)) return false;
        bool lengthValue = f.type == FieldType::kVarcharc || f.type == FieldType::kLongVarraw;
        bool eof = f.term.kind == Delim::kEof;
        // A LOBFILE value must end in exactly one way: this test demands at least one of end of
        // file and a length in front of the value, and the next one forbids both together.
        if (!check(lengthValue || eof, f.line,
                   "The LOBFILE field " + f.name + " needs TERMINATED BY EOF, VARCHARC or LONG VARRAW", why))
          return false;
        if (!check(!(lengthValue && eof), f.line, "TERMINATED BY EOF does not go with a length-value type", why))
          return false;
        if (!check(!f.encl.set, f.line, "TERMINATED BY EOF option not valid with ENCLOSED BY option", why))
          return false;
        if (!f.lobField.empty()) {
          const Field* src = pFindField(c_, f.lobField);
          // Besides being declared, the field must not be the LOBFILE field itself, which cannot
          // supply its own file name.
          if (!check(src && src != &f, f.line, "The LOBFILE field " + f.name + " names no field " + f.lobField, why))
            return false;
        }
      } else if (!bCharLike(f.type)) {
        // Looks only at delimiters written on the field. Those from the FIELDS clause do not make
        // a RAW or packed field an error.
        if (!check(!f.term.set() && !f.encl.set, f.line,
                   std::string("Delimiters are not allowed on the ") + szTypeName(f.type) + " field " + f.name, why))
          return false;
      }
      if (f.type == FieldType::kBfile) {
        for (const auto& [part, isConst] : {std::pair{f.bfDir, f.bfDirConst}, std::pair{f.bfName, f.bfNameConst}})
          if (!check(isConst || pFindField(c_, part), f.line, "The BFILE field " + f.name + " names no field " + part,
                     why))
            return false;
      }
      for (const Condition& cond : f.nullif)
        if (!check(pFindField(c_, cond.field) != nullptr, f.line,
                   "The NULLIF condition of " + f.name + " names no field " + cond.field, why))
          return false;
      // An enclosure on the field overrides the one from FIELDS, but the terminator may come from
      // either. FIELDS OPTIONALLY ENCLOSED BY '"' without TERMINATED BY therefore fails at the
      // first field that has neither a terminator nor an enclosure of its own.
      if (f.encl.optional || (!f.encl.set && c_.fieldsEncl.optional)) {
        bool term = f.term.set() || c_.fieldsTerm.set();
        if (!check(term, f.line,
                   "SQL*Loader-405: Need termination delim with optional enclosure delim: column " + f.name, why))
          return false;
      }
    }
    return true;
  }

  Lexer lex_;
  // Filled in place while parsing, so after a failure it holds whatever was read up to that point.
  Control& c_;
  Tok tok_;
  std::string err_, lexWhy_;
};

}  // namespace

bool bParseControl(const std::string& path, const std::string& text, Control& out, std::string& why) {
  // Clears out before text is copied, so neither path nor text may refer to members of out.
  out = Control();
  out.path = path;
  out.text = text;
  // The parser reads the copy in out, which has to be stored before this line. The data offset is
  // computed on that same copy, so it can be used directly with out.text.
  Parser p(out.text, out);
  return p.parse(why);
}

}  // namespace sqlldr
