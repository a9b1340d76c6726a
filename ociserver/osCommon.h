/*
** Internal declarations of the stand-in client library: the records behind
** the interface's handles and descriptors, the error records, the value and
** column-description types shared by the statement, conversion and LOB code,
** and the helpers every source file of ociserver/ uses.
**
** Ownership: every handle is created by OCIHandleAlloc/OCIDescriptorAlloc (or
** by the library itself: binds, defines, parameter descriptors) from an
** environment and lives in the process-wide registry until it is freed;
** freeing an environment frees every handle made from it.
**
** Thread-safety: the registry is guarded by one mutex; a handle is used by
** one thread at a time (as the interface requires), except that OCIBreak may
** reach a session from any thread (atomics and the session's db mutex).
*/
#pragma once
#include "qmLibs/ociDefs.h"

#include <pthread.h>
#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace os {

/*------------------------------------------------------------------------
** Errors. Internal code throws OraError; every entry point catches it,
** stores the records on the caller's error handle and returns the status.
*/
struct ErrRec {
  sb4 code = 0;
  std::string text;  // "ORA-%05d: message\n"
};

struct OraError {
  sword status = OCI_ERROR;
  std::vector<ErrRec> recs;
};

// Text of one error record: "ORA-%05d: <standard message>[ <detail>]\n".
std::string szOraText(int code, const std::string& detail = {});
// Throws OCI_ERROR with one record.
[[noreturn]] void vThrowOra(int code, const std::string& detail = {});
// Throws a status with the given records (codes with their standard texts).
[[noreturn]] void vThrowStatus(sword status, const std::vector<int>& codes);
// The ORA number carried by an SQLite error message ("ORA-01722: ..."), or 0.
int iOraFromMessage(const char* msg);

/*------------------------------------------------------------------------
** Values and column descriptions
*/
// A value as the stand-in moves it between binds, SQLite and defines.
struct Value {
  enum Kind : ub1 { kNull, kInt, kReal, kText, kBlob };
  Kind kind = kNull;
  sb8 i = 0;
  double d = 0;
  std::string s;  // text or bytes
  ub1 sub = 0;    // SQLite subtype of a function result: kSubDate ...
  static Value null() { return {}; }
  static Value of(sb8 v) { Value x; x.kind = kInt; x.i = v; return x; }
  static Value ofReal(double v) { Value x; x.kind = kReal; x.d = v; return x; }
  static Value text(std::string v) { Value x; x.kind = kText; x.s = std::move(v); return x; }
  static Value blob(std::string v) { Value x; x.kind = kBlob; x.s = std::move(v); return x; }
  bool isNull() const { return kind == kNull; }
};

// Subtypes the vendor functions put on their datetime results, so that an
// expression column of a query describes as DATE or TIMESTAMP (a text that
// merely looks like a date stays text).
constexpr ub1 kSubDate = 'D';
constexpr ub1 kSubTimestamp = 'T';
constexpr ub1 kSubTimestampTz = 'Z';
// A number of more significant digits than SQLite's integers and reals
// hold exactly travels as its text in a BLOB: NUMERIC affinity keeps a
// BLOB as it is, where it would turn the text into a rounded real. The
// fetch and the vendor functions read such a BLOB as the number; a
// function result carries this subtype, so that it describes as NUMBER.
constexpr ub1 kSubNumber = 'N';
constexpr size_t kExactDigits = 15;

// Where a column's values come from, for the conversions at fetch.
enum SrcClass : ub1 {
  kSrcText,      // VARCHAR2, CHAR, LONG, NVARCHAR2 ...
  kSrcNumber,    // NUMBER, FLOAT
  kSrcBinFloat,  // BINARY_FLOAT / BINARY_DOUBLE
  kSrcDate,      // DATE, stored as 'YYYY-MM-DD HH24:MI:SS'
  kSrcTimestamp, kSrcTimestampTz, kSrcTimestampLtz,
  kSrcIntervalYm, kSrcIntervalDs,
  kSrcRaw,       // RAW, LONG RAW
  kSrcRowid,
  kSrcClob, kSrcBlob, kSrcBfile,
  kSrcNamed,     // object types: not fetchable
};

// The description of one select-list column (implicit describe).
struct ColDesc {
  std::string szName;
  ub2 type = SQLT_CHR;
  ub2 size = 0;
  sb2 prec = 0;
  sb1 scale = 0;
  ub1 nullable = 1;
  ub1 charUsed = 0;
  ub2 charSize = 0;
  ub1 csform = 0;
  ub2 csid = 0;
  std::string szTypeName, szSchemaName;
  SrcClass src = kSrcText;
  ub4 objId = 0;  // ROWID columns: the object number encoded in the text
};

// Parses an Oracle type text ("NUMBER(10,2)", "VARCHAR2(30 CHAR)", "DATE",
// "TIMESTAMP(6) WITH TIME ZONE" ...) into a description; false when the text
// names no known type (the description then stays a VARCHAR2(4000)).
bool bParseOracleType(const std::string& szType, ColDesc& d, ub2 dbCsid);

/*------------------------------------------------------------------------
** Handles
*/
constexpr ub4 kMagic = 0x4F534844;  // "OSHD"
constexpr ub4 kDeadMagic = 0xDEADBEEF;

// A date and time value of the stand-in.
struct DateTime {
  int year = 1, mon = 1, day = 1, hour = 0, min = 0, sec = 0;
  int nanos = 0;
  bool hasTz = false;
  int tzMinutes = 0;
};

struct Env;
struct DateFormat;

struct Handle {
  ub4 magic = kMagic;
  ub4 type = 0;  // OCI_HTYPE_* or OCI_DTYPE_*
  Env* env = nullptr;
  Handle* owner = nullptr;  // a statement for its binds, defines, params
  virtual ~Handle() = default;
};

struct Env : Handle {
  ub4 mode = 0;
  void* ctx = nullptr;
  OCIMallocFunc pfMalloc = nullptr;
  OCIReallocFunc pfRealloc = nullptr;
  OCIFreeFunc pfFree = nullptr;
  ub2 csid = kOciCsidAl32Utf8;
  ub2 ncsid = kOciCsidAl16Utf16;
  std::vector<ErrRec> recs;            // errors reported on the environment
  std::unordered_set<Handle*> children;  // guarded by the registry's links mutex
  int iThreadInit = 0;
};

struct ErrorH : Handle {
  std::vector<ErrRec> recs;
};

struct Session;

struct Server : Handle {
  bool bAttached = false;
  std::string szAlias, szPath;
  OCIFocbkStruct focbk{nullptr, nullptr};
  std::string szExternalName, szInternalName;
  // The banner and the database character set, read from the file's
  // settings by the first session begun on the server (its connection reads
  // the schema anyway) or by OCIServerVersion before any session: the attach
  // itself reads nothing, since SQLite reads the whole schema of a
  // connection at its first statement. Set once per attach under mSettings;
  // a session reads dbCsid only after its own begin has loaded them.
  std::mutex mSettings;
  bool bSettingsLoaded = false;
  std::string szBanner;
  ub2 dbCsid = kOciCsidAl32Utf8;  // the database character set
  std::mutex mSessions;
  std::vector<Session*> sessions;  // sessions begun on this server
};

struct Trans : Handle {
  std::string szName;
};

struct SvcCtx : Handle {
  Server* server = nullptr;
  Session* session = nullptr;
  Trans* trans = nullptr;
};

struct Stmt;

// One logged-on session: its own SQLite connection.
struct Session : Handle {
  std::string szUserAttr, szPasswordAttr, szClientId;
  ub4 iDefaultLobPrefetch = 0;
  // set by OCISessionBegin
  std::mutex mDb;  // held while db is closed, and by OCIBreak around interrupt
  sqlite3* db = nullptr;
  Server* server = nullptr;
  SvcCtx* svc = nullptr;  // the service context it was begun on
  std::string szUser;     // the logged-on user, upper case
  ub4 iAudsid = 0;
  ub4 iPrivMode = 0;
  std::atomic<bool> bBreakPending{false};
  std::atomic<int> iInCall{0};
  bool bDead = false;      // the connection was lost (ORA-03113)
  bool bTxnOpen = false;   // an SQLite transaction is open
  bool bReadOnly = false;  // the open transaction is read-only
  std::map<std::string, std::string> nls;  // session parameters (lower-case keys)
  bool bOutputEnabled = false;
  std::vector<std::string> output;  // dbms_output lines not yet read
  std::unordered_set<std::string> schemas;  // known schema names (upper)
  std::unordered_set<std::string> tables;   // SQLite table names (upper)
  bool bNamesLoaded = false;
  std::unordered_map<std::string, ColDesc> colCache;  // "TABLE.COLUMN"
  // compiled NLS formats of DATE, TIMESTAMP and TIMESTAMP WITH TIME ZONE
  std::shared_ptr<DateFormat> dfDate, dfTs, dfTsTz;
  std::unordered_set<Stmt*> stmts;  // statements with state on this session
  std::shared_ptr<struct ScriptCache> scripts;
  std::string scratch, scratch2;  // conversion buffers of the fetch path
  long iExecutes = 0;  // executes and fetches on this session (the statistics views
  long iFetches = 0;   // of hdSesStats.cpp derive their counters from them)
  // collections of stored packages ("PACKAGE.VARIABLE", upper case): package
  // state lives as long as the session
  std::map<std::string, std::vector<std::string>> pkgArrays;
  // a fixed SYSDATE (OCISERVER_SYSDATE, else the fixture's setting "sysdate")
  bool bFixedNow = false;
  DateTime dtFixedNow;
  // OCISERVER_SHUFFLE: queries without ORDER BY deliver their rows shuffled
  bool bShuffle = false;
  unsigned long long iShuffleSeed = 0;
  // bytes of the database file its connection reads through a memory map
  // (OCISERVER_MMAP_SIZE, checked at logon; also for a reconnect)
  sqlite3_int64 iMmapSize = 0;
  ~Session() override;
};


struct Bind : Handle {
  std::string szName;  // lower case, with the leading ':'
  void* valuep = nullptr;
  sb4 value_sz = 0;
  ub2 dty = 0;
  void* indp = nullptr;
  ub2* alenp = nullptr;
  ub2* rcodep = nullptr;
  ub4 maxarr_len = 0;
  ub4* curelep = nullptr;
  ub4 mode = 0;
  ub4 pvskip = 0, indskip = 0, alskip = 0, rcskip = 0;
  bool bSkips = false;
  ub1 csform = SQLCS_IMPLICIT;
  ub2 csid = 0;
  ub4 maxdata = 0;
};

struct Define : Handle {
  ub4 pos = 0;
  void* valuep = nullptr;
  sb4 value_sz = 0;
  ub2 dty = 0;
  void* indp = nullptr;
  ub2* rlenp = nullptr;
  ub2* rcodep = nullptr;
  ub4 mode = 0;
  ub4 pvskip = 0, indskip = 0, rlskip = 0, rcskip = 0;
  bool bSkips = false;
  ub1 csform = 0;
  ub2 csid = 0;
  ub2 pdprc = 0;
  sb2 pdscl = 0;
  ub4 lobPrefetch = 0;
  boolean lobPrefetchLength = 0;
  ub4 maxdata = 0;
  // piecewise fetch: the buffer given with OCIStmtSetPieceInfo
  void* pieceBuf = nullptr;
  ub4* pieceAlen = nullptr;
  void* pieceInd = nullptr;
  ub2* pieceRcode = nullptr;
};

struct Param : Handle {
  ColDesc col;
};

struct Lob : Handle {
  bool bInit = false;
  bool bTemp = false;
  ub1 lobType = SQLT_CLOB;  // SQLT_CLOB, SQLT_BLOB or SQLT_BFILE
  ub1 csform = SQLCS_IMPLICIT;
  std::shared_ptr<const std::string> data;  // value (UTF-8 for CLOBs)
  std::string szDir, szFile;                // BFILE
  // state of a polling read: the bytes still to deliver (a view of data,
  // or of the converted text that pollHold keeps)
  bool bPolling = false;
  std::shared_ptr<const std::string> pollHold;
  const char* pollP = nullptr;
  size_t pollN = 0, pollPos = 0;
};

struct DateTimeD : Handle {
  DateTime v;
  bool bSet = false;
};

struct ThreadKey {
  ub4 magic = kMagic;
  pthread_key_t key;
};

struct ThreadMutex {
  ub4 magic = kMagic;
  std::mutex m;
};

struct Cursor;  // osStmt.cpp
struct CursorDeleter {
  void operator()(Cursor* c) const;
};

struct Stmt : Handle {
  std::string szText, szNorm;
  ub2 stmtType = OCI_STMT_UNKNOWN;
  bool bPrepared = false;
  std::vector<Bind*> binds;
  std::vector<Define*> defines;  // index = position - 1
  std::vector<Param*> params;
  ub4 prefetchRows = 1, prefetchMemory = 0;
  ub2 parseErrorOffset = 0;
  // execution state
  Session* ses = nullptr;
  SvcCtx* svc = nullptr;
  std::unique_ptr<Cursor, CursorDeleter> cur;
  std::vector<ColDesc> cols;
  bool bExecuted = false;
  bool bQuery = false;
  ub4 rowCount = 0;
  ub4 rowsFetched = 0;
  ub4 iFetchCalls = 0;
  // piecewise fetch of the dynamically defined columns of the current row,
  // one after the other in select-list order
  struct Piece {
    int col = -1;  // 0-based column
    bool bNull = false;
    std::string data;
  };
  std::vector<Piece> pieces;
  size_t pieceIdx = 0;  // the column being delivered
  int pieceCol = -1;    // its column, -1 none
  bool bPieceActive = false;
  bool bPieceSet = false;
  size_t pieceOff = 0;
  // lost-connection fault: rows still delivered before the fetch fails
  long faultRowsLeft = -1;
  int faultCode = 0;
  std::string faultFo;
  std::string faultGate;  // the mid-fetch rule's gate, waited at when the failure lands
  ~Stmt() override;
};

/*------------------------------------------------------------------------
** Registry of live handles
*/
// Registers a new handle made from env (env may be null for an environment).
void vRegister(Handle* h, Env* env);
// The live handle at p when its type is one of the given types, else null.
Handle* pLookup(const void* p);
template <class T>
T* pAs(const void* p, ub4 type) {
  Handle* h = pLookup(p);
  if (!h || h->type != type) return nullptr;
  return static_cast<T*>(h);
}
// Frees a handle (and, for an environment, everything made from it).
void vFreeHandle(Handle* h);
// Allocates a handle record through the environment's memory callbacks.
void* pvEnvAlloc(Env* env, size_t n);
void vEnvFree(Env* env, void* p);
template <class T>
T* pNewHandle(Env* env, ub4 type) {
  void* mem = pvEnvAlloc(env, sizeof(T));
  if (!mem) throw std::bad_alloc();
  T* h = new (mem) T();
  h->type = type;
  h->env = env;
  vRegister(h, env);
  return h;
}

/*------------------------------------------------------------------------
** Configuration read from the environment (osConfig.cpp)
*/
struct Config {
  std::string szBanner;      // OCISERVER_BANNER
  int clientVersion[5] = {19, 3, 0, 0, 0};  // OCISERVER_CLIENT_VERSION
  std::string szAliasFile;   // OCISERVER_ALIASES
  std::string szLogFile;     // OCISERVER_LOG
  std::string szSysdate;     // OCISERVER_SYSDATE (checked at logon)
  std::string szShuffle;     // OCISERVER_SHUFFLE (checked at logon)
  std::string szMmapSize;    // OCISERVER_MMAP_SIZE (checked at logon)
  ub2 csid = kOciCsidAl32Utf8;  // OCISERVER_CHARSET_ID
};
std::shared_ptr<const Config> pConfig();
// Re-reads the environment (at every environment creation).
void vReloadConfig();
// The database file of a connect alias; empty when unknown.
std::string szResolveAlias(const std::string& szAlias);

/*------------------------------------------------------------------------
** Call log and fault injection (osFault.cpp)
*/
bool bLogOn();
void vLog(const std::string& line);
// Renders a value for the call log and for scripted-result keys.
std::string szRender(const Value& v);

// Counts a call of an entry point; throws the configured fault when a rule
// says this call fails, or returns the records of a success with
// information (the call then does its work and reports them).
std::vector<ErrRec> vFaultCall(const char* szEntry);
// A call rule with shrink=n that fired on this thread: the length the entry
// point reports (OCILobGetLength, OCILobGetLength2) is n less than the
// value's, as for a value that grew between the length and the read. Takes
// the shrink (0 afterwards) and applies it to iLen.
extern thread_local long tlLengthShrink;
ub8 iShrunkLength(ub8 iLen);
// Applies the statement rules to a statement about to run (the same way);
// sets the statement's mid-fetch fault when a fetch rule matches.
std::vector<ErrRec> vFaultStatement(Stmt* stmt);
// The statement rules with at=prepare, for a statement just prepared.
std::vector<ErrRec> vFaultPrepare(Stmt* stmt);
// Waits at a rule's gate: creates "<gate>.waiting" and waits until <gate>
// exists (at most a minute); an empty gate: no wait.
void vWaitFaultGate(const std::string& gate);
// Installs fault rules (the syntax of OCISERVER_FAULTS); resets counters.
void vSetFaults(const std::string& rules);

/*------------------------------------------------------------------------
** SQL text (osSql.cpp)
*/
struct Token {
  enum Kind : ub1 { kWord, kQuoted, kString, kNumber, kBind, kOp };
  Kind kind;
  std::string s;  // words lower case; quoted and strings with their quotes
};
// Splits a statement into tokens; comments are dropped.
std::vector<Token> vTokenize(const std::string& text);
// The normalised text: comments stripped, blanks collapsed, case folded
// outside quotes.
std::string szNormalize(const std::string& text);
std::string szJoin(const std::vector<Token>& t, size_t from = 0, size_t to = SIZE_MAX);
ub2 iStatementType(const std::vector<Token>& t);
// Rewrites a normalised query or DML for SQLite; see osSql.cpp. A form
// the stand-in cannot rewrite fails with ORA-00900 (logged).
std::string szRewrite(Session* ses, const std::vector<Token>& t);
// Token helpers of the rewriting: the token at i is of kind k with text s;
// the index of the parenthesis that closes the one at i (t.size() when
// none); an identifier as the dictionary holds it (words upper case,
// quoted ones without their quotes).
bool bTokIs(const std::vector<Token>& t, size_t i, Token::Kind k, const char* s);
// The outermost query of a statement ends with ORDER BY.
bool bTopOrderBy(const std::vector<Token>& t);
size_t iMatchParen(const std::vector<Token>& t, size_t i);
std::string szTokIdent(const Token& t);
// The rewrites that turn the vendor's query forms into SQLite's
// (osRewrite.cpp). They throw RewriteFailure for a form they cannot
// rewrite; szRewrite turns that into ORA-00900.
struct RewriteFailure {
  std::string why;
};
// One query level (its nested queries are done): alias of select items
// whose text the expression rewrites change, "(+)" outer joins, CONNECT BY.
// iCte numbers the common table expressions of one statement.
void vRewriteLevel(std::vector<Token>& q, int& iCte);
// The whole statement: DECODE, date arithmetic, "||".
void vRewriteExpressions(std::vector<Token>& t);
// Logs a statement the stand-in cannot answer ("UNKNOWN <text> -- <why>",
// or standard error without a log) and throws ORA-00900.
[[noreturn]] void vUnknownStatement(const std::string& text, const std::string& why);
// Upper-cases ASCII letters.
std::string szUpper(std::string s);
std::string szLower(std::string s);

/*------------------------------------------------------------------------
** Sessions (osSession.cpp)
*/
void vServerAttach(Server* srv, const std::string& alias);
// The banner of an attached server (its settings loaded on first use).
std::string szServerBanner(Server* srv);
void vServerDetach(Server* srv);
void vSessionBegin(SvcCtx* svc, Session* ses, ub4 credt, ub4 mode);
void vSessionEnd(SvcCtx* svc, Session* ses);
void vBreak(Handle* h);
void vTransStart(Session* ses, ub4 flags);
void vLoseConnection(Session* ses);
void vReconnect(Session* ses);
// The links between statements and the sessions they ran on, under one
// lock (gLinks) that also covers dropping a linked statement's cursor: a
// session may end on one thread while a statement that ran on it is freed,
// prepared again or executed on another session on another thread, and
// its cursor is then dropped by exactly one of them, never after the
// statement is gone, and never on a connection already closed.
// vLinkStmt links a statement to the session it runs on (a cursor still
// on another session's connection is dropped); vUnlinkStmt unlinks it and
// drops its cursor (freed, prepared again); vUnlinkAll unlinks every
// statement of a session and drops their cursors (the session ends or
// lost its connection).
void vLinkStmt(Session* ses, Stmt* st);
void vUnlinkStmt(Stmt* st);
void vUnlinkAll(Session* ses);
// Drops the SQLite state of a statement (osStmt.cpp).
void vDropCursor(Stmt* st);
// The session of a service context, checked for a live connection.
Session* pSessionOf(SvcCtx* svc);
// Runs SQL on the session's connection without results; throws on failure.
void vExecSql(Session* ses, const std::string& sql);
// Starts the implicit transaction before a change, when none is open.
void vBeginWrite(Session* ses);
void vCommit(Session* ses);
void vRollback(Session* ses);
// Converts an SQLite failure into the matching ORA error and throws it.
[[noreturn]] void vThrowSqlite(Session* ses, int rc, const std::string& sql);
// Reloads the known schema and table names after DDL.
void vLoadNames(Session* ses);
// The predicate that selects the rows of one partition of owner.table
// (osPartition.cpp); where is the statement, for the log of a failure.
std::string szPartitionPredicate(Session* ses, const std::string& owner, const std::string& table,
                                 const std::string& partition, const std::string& where);
// The schema that unqualified names mean: ALTER SESSION SET current_schema,
// else the logged-on user (upper case unless it was quoted).
std::string szCurrentSchema(const Session* ses);
// Call guard: counts a call on the session and turns a pending break into
// ORA-01013.
struct InCall {
  Session* ses;
  explicit InCall(Session* s);
  ~InCall();
  void vCheckBreak();
};
// Registers the vendor functions on a new connection (osFuncs.cpp).
void vRegisterFunctions(sqlite3* db, Session* ses);
// The vendor's LIKE: case-sensitive, '%' any text, '_' one character, an
// escape character (0 for none) before a wildcard or itself. 1 a match, 0
// none, -1 an escape before anything else (ORA-01424).
int iLikeMatch(const char* s, const char* p, char esc);

/*------------------------------------------------------------------------
** Formats and conversions (osFormat.cpp)
*/
struct Decimal {
  bool neg = false;
  std::string digits;  // significant digits, no leading or trailing zeros
  int exp = 0;         // value = 0.digits * 10^exp
  bool isZero() const { return digits.empty(); }
};
bool bDecimalFromText(const std::string& s, Decimal& d);
Decimal decFromInt(sb8 v);
Decimal decFromDouble(double v);
// The canonical text of a double (TO_CHAR without a format); iDoubleText
// writes it into buf (80 bytes at least) and returns its length.
void vDoubleText(double v, std::string& out);
size_t iDoubleText(double v, char* buf);
bool bDecimalFromValue(const Value& v, Decimal& d);
std::string szDecimalText(const Decimal& d);  // TO_CHAR(n) default form
// How a decimal is kept in SQLite: an integer, a real, or (beyond
// kExactDigits significant digits) its text as a BLOB (kSubNumber).
Value valOfDecimal(const Decimal& d);
double dDecimal(const Decimal& d);
bool bDecimalToInt(const Decimal& d, sb8& out);  // rounds; false on overflow
Decimal decRound(const Decimal& d, int scale);     // round half away from zero
// NUMBER internal form (SQLT_NUM bytes, no length byte); returns the length.
int iEncodeNumber(const Decimal& d, ub1* out21);
bool bDecodeNumber(const ub1* p, int len, Decimal& d);
// TO_CHAR(number, fmt) and OCINumberToText: the elements 9 0 . , D G $ B C
// L U S MI PR V EEEE FM X RN; false when the format is invalid. A value the
// format cannot hold yields '#' characters and sets *pbOverflow.
bool bFormatNumber(const Decimal& d, const std::string& fmt, std::string& out,
                   bool* pbOverflow);
// TO_NUMBER(text, fmt): the text that bFormatNumber writes under fmt read
// back (signs, brackets, currency symbols, group separators, V digits,
// hexadecimal and Roman numerals); false when it does not read.
bool bParseNumberModel(const std::string& text, const std::string& fmt, Decimal& d);

bool bParseStoredDate(const char* s, size_t n, DateTime& dt);
// True when s starts with the fixed-width 'YYYY-MM-DD HH24:MI:SS' (the
// fields a format can then copy from the text).
bool bStoredDateHead(const char* s, size_t n);
std::string szStoredDate(const DateTime& dt, int fprec = -1);
bool bFormatDate(const DateTime& dt, const std::string& fmt, std::string& out,
                 int defaultFprec = 9);
bool bParseDate(const std::string& text, const std::string& fmt, DateTime& dt);
DateTime dtNow(bool bUtc = false);
// A compiled date format for the fetch path.
struct DateFormat;
std::shared_ptr<DateFormat> pCompileDateFormat(const std::string& fmt);
// Appends the text of dt in format f (FF without digits shows defFprec).
void vFormatDate(const DateFormat& f, const DateTime& dt, std::string& out, int defFprec = 9);
// Writes the text into buf (iDateFormatMax(f) bytes at least) and returns its
// length; stored, when given, is the value's stored text starting with the
// fixed-width form (bStoredDateHead), whose fields are copied from it.
size_t iFormatDate(const DateFormat& f, const DateTime& dt, char* buf, int defFprec,
                   const char* stored = nullptr);
size_t iDateFormatMax(const DateFormat& f);
// The room iFormatStoredDate needs for the stored text s of n bytes: the
// exact length when the format only copies fields of a plain stored date.
size_t iDateFormatRoom(const DateFormat& f, const char* s, size_t n);
// A stored datetime text straight into buf in format f (bZone: shown with a
// zone, +00:00 when it has none); 0 when the text is not a datetime.
size_t iFormatStoredDate(const DateFormat& f, const char* s, size_t n, char* buf, int defFprec,
                         bool bZone);
// "00" "01" ... "99": numbers written two digits at a time (osFormat.cpp).
extern const char kDigitPairs[201];
// The fast case of iFormatStoredDate: a plain stored date (n == 19) in a
// format that only copies its fields, into buf of room bytes; 0 when that
// does not apply (the format computes a field, another text, too little
// room) or the text is no valid date.
size_t iCopyStoredDate(const DateFormat& f, const char* s, size_t n, char* buf, size_t room);

/*------------------------------------------------------------------------
** Conversions between the caller's buffers and values (osConvert.cpp)
*/
// One value as SQLite holds it (pointers valid until the next step).
struct Cell {
  int type = SQLITE_NULL;  // SQLITE_INTEGER, SQLITE_FLOAT, SQLITE_TEXT, SQLITE_BLOB
  sb8 i = 0;
  double d = 0;
  const char* p = nullptr;
  int n = 0;
};
Cell cellOf(const Value& v);
// The bytes of a hexadecimal text of n characters (a RAW stored as text);
// false when it is not one.
bool bUnhex(const char* p, int n, std::string& out);
// One look-up of the column's value, then the value's accessors: the fetch
// path calls this for every value, so it is inline.
inline Cell cellOf(sqlite3_stmt* st, int col) {
  Cell c;
  sqlite3_value* v = sqlite3_column_value(st, col);
  c.type = sqlite3_value_type(v);
  switch (c.type) {
    case SQLITE_INTEGER: c.i = sqlite3_value_int64(v); break;
    case SQLITE_FLOAT: c.d = sqlite3_value_double(v); break;
    case SQLITE_TEXT:
      c.p = (const char*)sqlite3_value_text(v);
      c.n = sqlite3_value_bytes(v);
      break;
    case SQLITE_BLOB:
      c.p = (const char*)sqlite3_value_blob(v);
      c.n = sqlite3_value_bytes(v);
      if (!c.p) c.p = "";
      break;
    default: c.type = SQLITE_NULL; break;
  }
  return c;
}
// A caller's element: where one value goes (define row or OUT bind).
struct Target {
  void* valuep = nullptr;
  sb4 value_sz = 0;
  ub2 dty = 0;
  sb2* ind = nullptr;
  ub2* len = nullptr;   // rlen (define) or alen (bind)
  ub2* rcode = nullptr;
  ub2 pdprc = 0;
  sb2 pdscl = 0;
  ub2 csid = 0;
  ub1 csform = 0;
};
// Writes one value into the caller's element; returns 0, 1405 (null and no
// indicator) or 1406 (truncated); throws ORA-00932 and friends for values
// that cannot take the external type.
int iPutValue(Session* ses, const ColDesc& col, const Cell& v, Target& t);
// The conversion a fetch uses for a column into a define's elements: the
// same results as iPutValue, the common cases without its general path.
using PutFn = int (*)(Session* ses, const ColDesc& col, const Cell& v, Target& t);
PutFn pPutFor(Session* ses, const ColDesc& col, const Target& t);
// True when a value is NULL as the server sees it: SQL NULL, or an empty
// character or RAW value.
bool bNullCell(const ColDesc& col, const Cell& v);
// Reads element iter of a bind as a value.
Value valBind(const Bind* b, ub4 iter);
// Binds element iter of a bind to an SQLite parameter.
void vBindToSqlite(sqlite3_stmt* st, int idx, const Bind* b, ub4 iter);
// Element addresses of a bind.
Target tgtBind(const Bind* b, ub4 iter);
// The text of a value of a column as a string define shows it.
void vCellText(Session* ses, const ColDesc& col, const Cell& v, std::string& out);
// Source class of a value with no column behind it.
SrcClass srcGuess(const Value& v);
// Encodes a ROWID text from a table row number.
std::string szRowid(ub4 objId, sb8 rowid);
// The block layout behind the stand-in's ROWIDs (the fixture builder's
// extents agree): SQLite rowid r lies in block kRowidFirstBlock + r / 256
// of file 4, as row r % 256 of that block.
constexpr sb8 kRowidFirstBlock = 128, kRowidRowsPerBlock = 256;
// A ROWID text of its parts (object, file, block, row), as
// DBMS_ROWID.ROWID_CREATE makes it.
std::string szRowidOf(ub8 objId, ub8 file, ub8 block, ub8 row);
// The parts of an 18-character ROWID text; false when it is none.
bool bRowidParts(const std::string& text, ub8& objId, ub8& file, ub8& block, ub8& row);
// The SQLite rowid that a ROWID text stands for, rows past the last of a
// block taken as its last (row 9999 of a range's end).
bool bRowidToSqlite(const std::string& text, sb8& rowid);
// The session's NLS formats (compiled on first use and after ALTER SESSION).
void vCompileNls(Session* ses);

/*------------------------------------------------------------------------
** Character sets
*/
const char* szCharsetName(ub2 id);
bool bUtf8ToUtf16Be(const std::string& in, std::string& out);
size_t iUtf8Chars(const std::string& s);
// Byte offset of the n-th character (0-based) in UTF-8 text.
size_t iUtf8Offset(const std::string& s, size_t nChars);

}  // namespace os
