/*
** Servers, sessions and transactions of the stand-in.
**
** A server handle attaches to a database file found through the alias map
** (ORA-12154 for an unknown alias, ORA-12560 for an empty one without
** ORACLE_SID); a session opens its own SQLite connection (WAL mode, so
** sessions read in parallel) after checking the user and password against
** the fixture's table OS$USERS (ORA-01017, ORA-28000 locked, ORA-28009 SYS
** without privilege, ORA-01031 a privilege the user lacks).
**
** Transactions follow the vendor's model on top of SQLite: a change opens a
** write transaction (BEGIN IMMEDIATE) that lasts until commit; a read-only
** transaction pins one snapshot; DDL commits first; ending a session
** commits. OCIBreak marks every session of a server and interrupts the
** statement that runs; the break stands until the next call on the session
** reports ORA-01013, so that a break never falls between two calls.
**
** Many sessions read one database at once: each has its own connection
** (no shared cache, no lock of the stand-in around SQLite, the file read
** through a memory map), so readers never wait on readers; writers wait
** for the database's write lock.
**
** Thread-safety: a session is used by one thread at a time; OCIBreak may
** come from any thread and takes the session's db mutex around
** sqlite3_interrupt, which the close also takes.
*/
#include "ociserver/osCommon.h"
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace os {

namespace {
std::atomic<ub4> gNextAudsid{1000};
std::mutex gLinks;  // statement <-> session links

// Sessions read in parallel, each on its own connection: without this
// SQLite counts every allocation under one process-wide mutex, and readers
// of different sessions would wait on each other there. Only possible
// before SQLite's first use in the process (otherwise it stays as it is).
__attribute__((constructor)) void vParallelReaders() { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); }
}  // namespace

Session::~Session() {
  vUnlinkAll(this);
  if (server) {
    std::lock_guard<std::mutex> lk(server->mSessions);
    auto& v = server->sessions;
    for (size_t i = 0; i < v.size(); i++)
      if (v[i] == this) {
        v.erase(v.begin() + i);
        break;
      }
  }
  std::lock_guard<std::mutex> lk(mDb);
  if (db) {
    sqlite3_close_v2(db);
    db = nullptr;
  }
}

void vUnlinkAll(Session* ses) {
  std::lock_guard<std::mutex> lk(gLinks);
  for (Stmt* st : ses->stmts) {
    st->ses = nullptr;
    vDropCursor(st);
  }
  ses->stmts.clear();
}

void vLinkStmt(Session* ses, Stmt* st) {
  std::lock_guard<std::mutex> lk(gLinks);
  if (st->ses && st->ses != ses) {
    st->ses->stmts.erase(st);
    vDropCursor(st);
  }
  st->ses = ses;
  if (ses) ses->stmts.insert(st);
}

void vUnlinkStmt(Stmt* st) {
  std::lock_guard<std::mutex> lk(gLinks);
  if (st->ses) st->ses->stmts.erase(st);
  st->ses = nullptr;
  vDropCursor(st);
}

Session* pSessionOf(SvcCtx* svc) {
  Session* ses = svc ? svc->session : nullptr;
  if (!ses || !pAs<Session>(ses, OCI_HTYPE_SESSION)) vThrowOra(1012);
  if (ses->bDead) vThrowOra(3114);
  if (!ses->db) vThrowOra(1012);
  return ses;
}

InCall::InCall(Session* s) : ses(s) { ses->iInCall++; }
InCall::~InCall() { ses->iInCall--; }
void InCall::vCheckBreak() {
  if (ses->bBreakPending.exchange(false)) vThrowOra(1013);
}

[[noreturn]] void vThrowSqlite(Session* ses, int rc, const std::string& sql) {
  const char* msg = ses && ses->db ? sqlite3_errmsg(ses->db) : "";
  int ext = ses && ses->db ? sqlite3_extended_errcode(ses->db) : rc;
  std::string m = msg ? msg : "";
  int ora = iOraFromMessage(msg);
  if ((rc & 0xFF) == SQLITE_INTERRUPT) {
    if (ses) ses->bBreakPending = false;
    vThrowOra(1013);
  }
  if (ora) {
    // a vendor function raised the error: keep its text
    const char* p = strstr(msg, "ORA-");
    const char* colon = p ? strchr(p, ':') : nullptr;
    std::string detail = colon ? std::string(colon + 1) : std::string();
    while (!detail.empty() && detail[0] == ' ') detail.erase(0, 1);
    OraError e;
    char head[32];
    snprintf(head, sizeof head, "ORA-%05d: ", ora);
    e.recs.push_back({ora, std::string(head) + detail + "\n"});
    throw e;
  }
  switch (ext) {
    case SQLITE_CONSTRAINT_PRIMARYKEY:
    case SQLITE_CONSTRAINT_UNIQUE: {
      size_t c = m.find(": ");
      vThrowOra(1, c == std::string::npos ? m : m.substr(c + 2));
    }
    case SQLITE_CONSTRAINT_NOTNULL: {
      size_t c = m.find(": ");
      vThrowOra(1400, c == std::string::npos ? m : m.substr(c + 2));
    }
    case SQLITE_CONSTRAINT_FOREIGNKEY: vThrowOra(2291, "FK");
    case SQLITE_CONSTRAINT_CHECK: vThrowOra(2290, m);
    default: break;
  }
  switch (rc & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: vThrowOra(54);
    case SQLITE_NOMEM: vThrowOra(4030, "some");
    case SQLITE_READONLY: vThrowOra(1031);
    default: break;
  }
  if (m.compare(0, 13, "no such table") == 0) vThrowOra(942);
  if (m.compare(0, 14, "no such column") == 0) {
    size_t c = m.find(": ");
    vThrowOra(904, "\"" + szUpper(c == std::string::npos ? m : m.substr(c + 2)) + "\"");
  }
  if (m.compare(0, 16, "no such function") == 0) {
    size_t c = m.find(": ");
    vThrowOra(904, "\"" + szUpper(c == std::string::npos ? m : m.substr(c + 2)) + "\"");
  }
  // anything else SQLite cannot run is a statement the stand-in does not know
  vUnknownStatement(sql, m);
}

void vUnknownStatement(const std::string& text, const std::string& why) {
  if (bLogOn()) vLog("UNKNOWN " + text + " -- " + why);
  else fprintf(stderr, "ociserver: ORA-00900 for a statement the stand-in does not know: %s (%s)\n",
               text.c_str(), why.c_str());
  vThrowOra(900);
}

void vExecSql(Session* ses, const std::string& sql) {
  char* err = nullptr;
  int rc = sqlite3_exec(ses->db, sql.c_str(), nullptr, nullptr, &err);
  sqlite3_free(err);
  if (rc != SQLITE_OK) vThrowSqlite(ses, rc, sql);
}

void vLoadNames(Session* ses) {
  ses->schemas = {"SYS", "SYSTEM", "PUBLIC"};
  ses->tables.clear();
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(ses->db, "SELECT upper(name) FROM sqlite_master WHERE type IN ('table','view')",
                         -1, &st, nullptr) == SQLITE_OK) {
    while (sqlite3_step(st) == SQLITE_ROW) ses->tables.insert((const char*)sqlite3_column_text(st, 0));
  }
  sqlite3_finalize(st);
  st = nullptr;
  if (ses->tables.count("OS$USERS") &&
      sqlite3_prepare_v2(ses->db, "SELECT username FROM \"OS$USERS\"", -1, &st, nullptr) == SQLITE_OK) {
    while (sqlite3_step(st) == SQLITE_ROW) ses->schemas.insert((const char*)sqlite3_column_text(st, 0));
  }
  sqlite3_finalize(st);
  ses->bNamesLoaded = true;
}

std::string szCurrentSchema(const Session* ses) {
  auto it = ses->nls.find("current_schema");
  return it == ses->nls.end() || it->second.empty() ? ses->szUser : it->second;
}

void vBeginWrite(Session* ses) {
  if (ses->bTxnOpen) {
    if (ses->bReadOnly) vThrowOra(1456);
    return;
  }
  vExecSql(ses, "BEGIN IMMEDIATE");
  ses->bTxnOpen = true;
  ses->bReadOnly = false;
}

void vCommit(Session* ses) {
  if (!ses->bTxnOpen) return;
  vExecSql(ses, "COMMIT");
  ses->bTxnOpen = false;
  ses->bReadOnly = false;
  vLog("COMMIT " + ses->szUser);
}

void vRollback(Session* ses) {
  if (!ses->bTxnOpen) return;
  vExecSql(ses, "ROLLBACK");
  ses->bTxnOpen = false;
  ses->bReadOnly = false;
  vLog("ROLLBACK " + ses->szUser);
}

// One text setting of the fixture (OS$SETTINGS), or empty.
static std::string szSetting(sqlite3* db, const char* name) {
  std::string out;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT value FROM \"OS$SETTINGS\" WHERE name = ?1", -1, &st, nullptr) ==
      SQLITE_OK) {
    sqlite3_bind_text(st, 1, name, -1, SQLITE_STATIC);
    if (sqlite3_step(st) == SQLITE_ROW && sqlite3_column_text(st, 0))
      out = (const char*)sqlite3_column_text(st, 0);
  }
  sqlite3_finalize(st);
  return out;
}

// The whole unsigned decimal number of a setting's text (strtoull's leading
// blanks and sign allowed): false for any other text or an overflow.
static bool bWholeNumber(const std::string& text, unsigned long long& v) {
  char* end = nullptr;
  errno = 0;
  v = strtoull(text.c_str(), &end, 10);
  return errno == 0 && end != nullptr && end != text.c_str() && *end == '\0';
}

// The settings that make answers repeatable for tests: a fixed SYSDATE
// (OCISERVER_SYSDATE, else the fixture's setting "sysdate") and the seed
// of OCISERVER_SHUFFLE. A value that is no date or no number fails the
// logon with ORA-00096 rather than being ignored.
static void vTestSettings(Session* ses, sqlite3* db) {
  auto cfg = pConfig();
  std::string when = cfg->szSysdate;
  const char* from = "OCISERVER_SYSDATE";
  if (when.empty()) {
    when = szSetting(db, "sysdate");
    from = "the fixture setting sysdate";
  }
  ses->bFixedNow = false;
  if (!when.empty()) {
    DateTime dt;
    if (!bParseStoredDate(when.data(), when.size(), dt) || dt.hasTz)
      vThrowOra(96, "'" + when + "' for " + from + ", must be a date as YYYY-MM-DD HH24:MI:SS");
    ses->bFixedNow = true;
    ses->dtFixedNow = dt;
  }
  ses->bShuffle = false;
  const std::string& seed = cfg->szShuffle;
  if (!seed.empty()) {
    unsigned long long v = 0;
    if (!bWholeNumber(seed, v) || seed[0] == '-')
      vThrowOra(96, "'" + seed + "' for OCISERVER_SHUFFLE, must be a number");
    ses->bShuffle = true;
    ses->iShuffleSeed = v;
  }
}

void vServerAttach(Server* srv, const std::string& alias) {
  if (srv->bAttached) vThrowOra(24309, "already connected to a server");
  std::string path = szResolveAlias(alias);
  std::string trimmed = alias;
  while (!trimmed.empty() && trimmed.back() == ' ') trimmed.pop_back();
  if (path.empty()) vThrowOra(trimmed.empty() && !getenv("ORACLE_SID") ? 12560 : 12154);
  // The open only checks that the file can be read; the settings are read
  // later through a connection that reads the schema anyway.
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) !=
      SQLITE_OK) {
    sqlite3_close(db);
    vThrowOra(12154);
  }
  sqlite3_close(db);
  {
    std::lock_guard<std::mutex> lk(srv->mSettings);
    srv->bSettingsLoaded = false;
  }
  srv->szAlias = alias;
  srv->szPath = path;
  srv->bAttached = true;
  vLog("ATTACH " + alias + " " + path);
}

// Reads the banner and the character set of an attached server once, from
// db (a connection to its file) or, when db is null, from a read-only
// connection of its own.
static void vLoadServerSettings(Server* srv, sqlite3* db) {
  std::lock_guard<std::mutex> lk(srv->mSettings);
  if (srv->bSettingsLoaded) return;
  sqlite3* own = nullptr;
  if (db == nullptr) {
    if (sqlite3_open_v2(srv->szPath.c_str(), &own, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) !=
        SQLITE_OK) {
      sqlite3_close(own);
      vThrowOra(12154);
    }
    db = own;
  }
  std::string banner = szSetting(db, "banner");
  std::string cs = szSetting(db, "db_charset_id");
  if (own != nullptr) sqlite3_close(own);
  auto cfg = pConfig();
  if (!cfg->szBanner.empty()) banner = cfg->szBanner;
  if (banner.empty())
    banner = std::string("Stand-in Database Release 19.0.0.0.0 - Production (SQLite ") +
             sqlite3_libversion() + ")";
  srv->szBanner = banner;
  srv->dbCsid = cs.empty() ? kOciCsidAl32Utf8 : (ub2)atoi(cs.c_str());
  srv->bSettingsLoaded = true;
}

std::string szServerBanner(Server* srv) {
  vLoadServerSettings(srv, nullptr);
  std::lock_guard<std::mutex> lk(srv->mSettings);
  return srv->szBanner;
}

void vServerDetach(Server* srv) {
  srv->bAttached = false;
  vLog("DETACH " + srv->szAlias);
}

namespace {
// SQLite maps at most the file's size, up to this limit (its largest).
constexpr unsigned long long kMmapMax = 2147418112ull;

// The bytes of the database file a session reads through a memory map:
// none unless OCISERVER_MMAP_SIZE sets them. A session reads the file with
// system calls into a page cache of its own: on a virtual machine the first
// touch of every page of a new map costs more than the copy (each session
// maps the file anew), and mapped pages count in the client's resident
// memory, which a real server's cache never does. A value that is no byte
// count up to the limit fails the logon with ORA-00096 rather than being
// ignored.
sqlite3_int64 iMmapSizeSetting(const Config& cfg) {
  const std::string& text = cfg.szMmapSize;
  if (text.empty()) return 0;
  unsigned long long n = 0;
  if (!bWholeNumber(text, n) || text[0] < '0' || text[0] > '9' || n > kMmapMax)
    vThrowOra(96, "'" + text + "' for OCISERVER_MMAP_SIZE, must be a byte count up to " +
                      std::to_string(kMmapMax));
  return (sqlite3_int64)n;
}

// The connection of a session, used by one thread at a time (no SQLite
// mutex) and with a page cache of its own, never a shared one, reading
// mmapSize bytes of the file through a memory map. Null when the file
// cannot be opened.
sqlite3* pOpenSessionDb(const std::string& path, sqlite3_int64 mmapSize) {
  sqlite3* db = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_PRIVATECACHE;
  if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, 10000);
  sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
  std::string pragma = "PRAGMA mmap_size=" + std::to_string(mmapSize);
  sqlite3_exec(db, pragma.c_str(), nullptr, nullptr, nullptr);
  sqlite3_extended_result_codes(db, 1);
  return db;
}

// OCISERVER_LOGON_GATE=<path>: the logon announces itself by creating
// "<path>.waiting" and goes on only once <path> exists (at most a minute),
// so that a test can act while a program is connecting.
void vLogonGate() {
  const char* gate = getenv("OCISERVER_LOGON_GATE");
  if (gate == nullptr || *gate == '\0') return;
  std::string waiting = std::string(gate) + ".waiting";
  if (FILE* f = fopen(waiting.c_str(), "w")) fclose(f);
  struct stat st;
  for (int i = 0; i < 6000 && stat(gate, &st) != 0; i++) usleep(10000);
}
}  // namespace

void vSessionBegin(SvcCtx* svc, Session* ses, ub4 credt, ub4 mode) {
  vLogonGate();
  Server* srv = svc->server;
  if (!srv || !pAs<Server>(srv, OCI_HTYPE_SERVER) || !srv->bAttached) vThrowOra(3114);
  if (ses->db) vThrowOra(24313, "user already authenticated");
  std::string user = ses->szUserAttr, password = ses->szPasswordAttr;
  sqlite3_int64 mmapSize = iMmapSizeSetting(*pConfig());
  sqlite3* db = pOpenSessionDb(srv->szPath, mmapSize);
  if (!db) vThrowOra(1034);
  try {
    if (credt == OCI_CRED_EXT) {
      user = szSetting(db, "external_user");
      if (user.empty()) vThrowOra(1017);
    } else if (credt != OCI_CRED_RDBMS) {
      vThrowOra(21560, "credt");
    }
    // user names are upper case unless given in double quotes
    if (user.size() >= 2 && user.front() == '"' && user.back() == '"')
      user = user.substr(1, user.size() - 2);
    else
      user = szUpper(user);
    if (user.empty()) vThrowOra(1017);
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db,
                           "SELECT password, account_status, sysdba, sysoper FROM \"OS$USERS\" "
                           "WHERE username = ?1",
                           -1, &st, nullptr) != SQLITE_OK) {
      sqlite3_finalize(st);
      vThrowOra(1017);
    }
    sqlite3_bind_text(st, 1, user.c_str(), -1, SQLITE_TRANSIENT);
    int rc = sqlite3_step(st);
    std::string pw, status;
    int sysdba = 0, sysoper = 0;
    if (rc == SQLITE_ROW) {
      if (sqlite3_column_text(st, 0)) pw = (const char*)sqlite3_column_text(st, 0);
      if (sqlite3_column_text(st, 1)) status = (const char*)sqlite3_column_text(st, 1);
      sysdba = sqlite3_column_int(st, 2);
      sysoper = sqlite3_column_int(st, 3);
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_ROW) vThrowOra(1017);
    if (credt == OCI_CRED_RDBMS && pw != password) vThrowOra(1017);
    if (status.find("LOCKED") != std::string::npos) vThrowOra(28000);
    if (status.find("EXPIRED") != std::string::npos) vThrowOra(28001);
    if ((mode & OCI_SYSDBA) && !sysdba) vThrowOra(1031);
    if ((mode & OCI_SYSOPER) && !sysoper) vThrowOra(1031);
    if (user == "SYS" && !(mode & (OCI_SYSDBA | OCI_SYSOPER))) vThrowOra(28009);
    vTestSettings(ses, db);
    vLoadServerSettings(srv, db);
  } catch (...) {
    sqlite3_close_v2(db);
    throw;
  }
  {
    std::lock_guard<std::mutex> lk(ses->mDb);
    ses->db = db;
  }
  ses->server = srv;
  ses->svc = svc;
  ses->szUser = user;
  ses->iPrivMode = mode;
  ses->iMmapSize = mmapSize;
  ses->iAudsid = gNextAudsid++;
  ses->bDead = false;
  ses->bTxnOpen = ses->bReadOnly = false;
  ses->bBreakPending = false;
  ses->nls.clear();
  ses->colCache.clear();
  ses->bNamesLoaded = false;
  ses->scripts.reset();
  vCompileNls(ses);
  vRegisterFunctions(db, ses);
  {
    std::lock_guard<std::mutex> lk(srv->mSessions);
    srv->sessions.push_back(ses);
  }
  svc->session = ses;
  vLog("LOGON " + user);
}

void vSessionEnd(SvcCtx* svc, Session* ses) {
  if (!ses->db) vThrowOra(1012);
  vUnlinkAll(ses);
  if (!ses->bDead) {
    // ending a session commits its transaction
    try {
      vCommit(ses);
    } catch (OraError&) {
      sqlite3_exec(ses->db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
  }
  {
    std::lock_guard<std::mutex> lk(ses->mDb);
    sqlite3_close_v2(ses->db);
    ses->db = nullptr;
  }
  if (ses->server) {
    std::lock_guard<std::mutex> lk(ses->server->mSessions);
    auto& v = ses->server->sessions;
    for (size_t i = 0; i < v.size(); i++)
      if (v[i] == ses) {
        v.erase(v.begin() + i);
        break;
      }
  }
  ses->server = nullptr;
  ses->bTxnOpen = false;
  vLog("LOGOFF " + ses->szUser);
  (void)svc;
}

void vBreak(Handle* h) {
  Server* srv = nullptr;
  Session* only = nullptr;
  if (h->type == OCI_HTYPE_SERVER) srv = static_cast<Server*>(h);
  else if (h->type == OCI_HTYPE_SVCCTX) {
    SvcCtx* svc = static_cast<SvcCtx*>(h);
    srv = svc->server;
    only = svc->session;
    if (srv && !pAs<Server>(srv, OCI_HTYPE_SERVER)) srv = nullptr;
  }
  std::vector<Session*> targets;
  if (srv) {
    std::lock_guard<std::mutex> lk(srv->mSessions);
    targets = srv->sessions;
  } else if (only && pAs<Session>(only, OCI_HTYPE_SESSION)) {
    targets.push_back(only);
  }
  for (Session* s : targets) {
    s->bBreakPending = true;
    std::lock_guard<std::mutex> lk(s->mDb);
    if (s->db && s->iInCall > 0) sqlite3_interrupt(s->db);
  }
  vLog("BREAK");
}

void vTransStart(Session* ses, ub4 flags) {
  if (flags & OCI_TRANS_READONLY) {
    vCommit(ses);
    vExecSql(ses, "BEGIN DEFERRED");
    // the first read pins the snapshot that the transaction keeps
    vExecSql(ses, "SELECT count(*) FROM sqlite_master");
    ses->bTxnOpen = true;
    ses->bReadOnly = true;
    vLog("TRANSACTION READ ONLY " + ses->szUser);
    return;
  }
  if (flags & OCI_TRANS_NEW) vCommit(ses);
}

// The connection of a session was lost: the session is dead until it is
// reconnected by a failover.
void vLoseConnection(Session* ses) {
  ses->bDead = true;
  ses->bTxnOpen = false;
  vUnlinkAll(ses);
  sqlite3_exec(ses->db, "ROLLBACK", nullptr, nullptr, nullptr);
}

// Reconnects a session after a successful failover.
void vReconnect(Session* ses) {
  sqlite3* db = ses->server ? pOpenSessionDb(ses->server->szPath, ses->iMmapSize) : nullptr;
  if (!db) return;
  vRegisterFunctions(db, ses);
  {
    std::lock_guard<std::mutex> lk(ses->mDb);
    sqlite3_close_v2(ses->db);
    ses->db = db;
  }
  ses->bDead = false;
  ses->bNamesLoaded = false;
}

}  // namespace os
