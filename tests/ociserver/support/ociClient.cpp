/*
** Test support of the stand-in client library: loading, fixtures, a
** connection and the error text (see ociClient.h).
*/
#include "ociClient.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

namespace ocitest {

// A non-empty QM_BINARY_DIR in the environment wins over the root compiled in; an empty value
// counts as unset. With root /b and dir x the result is /b/ociserver/x.
std::string libDir(const std::string& dir) {
  const char* bin = getenv("QM_BINARY_DIR");
  std::string root = bin && *bin ? bin : QM_TEST_BINARY_DIR;
  return root + "/ociserver/" + dir;
}

// Loads the library of a directory on first use and hands out the same table afterwards. The lock
// is held through the load, so two threads cannot both load one directory. The entries are heap
// objects that nothing erases, so the reference stays valid while the map grows.
const Oci& oci(const std::string& dir) {
  static std::mutex m;
  static std::map<std::string, std::unique_ptr<Oci>> loaded;
  std::lock_guard<std::mutex> lk(m);
  auto it = loaded.find(dir);
  if (it != loaded.end()) return *it->second;
  auto o = std::make_unique<Oci>();
  o->path = libDir(dir) + "/libclntsh.so";
  // RTLD_LOCAL keeps the symbols out of the global scope, so libraries from several directories
  // can be loaded side by side; their functions are reached through the table.
  o->handle = dlopen(o->path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!o->handle) {
    ADD_FAILURE() << "cannot load " << o->path << ": " << dlerror();
    // A reference must be returned and there is nothing to refer to, so recording the failure
    // alone would not be enough.
    abort();
  }
#define OCITEST_RESOLVE(name) o->name = reinterpret_cast<t##name>(dlsym(o->handle, #name));
  QM_OCI_ENTRY_POINTS(OCITEST_RESOLVE)
  OCITEST_RESOLVE(OCIEnvNlsCreate)
#undef OCITEST_RESOLVE
  o->setFaults = reinterpret_cast<void (*)(const char*)>(dlsym(o->handle, "ociserverSetFaults"));
  // Taken before the move, which leaves o null; the object itself stays where it is.
  Oci& ref = *o;
  loaded[dir] = std::move(o);
  return ref;
}

// One alias file for the process, naming the databases that live now.
static std::mutex gAliasMutex;
// Maps alias to database path. Read and changed only with gAliasMutex held.
static std::map<std::string, std::string> gAliases;

// Rewrites the whole file from gAliases; the caller must hold gAliasMutex.
static void vWriteAliases() {
  // kept until the process ends
  static qmtest::tScratch* dir = new qmtest::tScratch("ociserver");
  static qmtest::tEnvVar* var = new qmtest::tEnvVar("OCISERVER_ALIASES", dir->sFile("aliases.txt"));
  // a test may have pointed the variable elsewhere for a while
  var->vSet(dir->sFile("aliases.txt").c_str());
  ocifx::writeAliasFile(dir->sFile("aliases.txt"), gAliases);
}

Db::Db(const ocifx::Fixture& fx, const std::string& alias) : alias_(alias) {
  dbPath_ = dir_.sFile("db.sqlite");
  // The database is built before its alias is published, so the alias file does not name a
  // half-built one.
  fx.build(dbPath_);
  std::lock_guard<std::mutex> lk(gAliasMutex);
  gAliases[alias] = dbPath_;
  vWriteAliases();
}

Db::~Db() {
  std::lock_guard<std::mutex> lk(gAliasMutex);
  // A later Db with the same alias has replaced the entry by its own path; that entry must survive
  // the end of the earlier Db.
  if (gAliases[alias_] == dbPath_) gAliases.erase(alias_);
  vWriteAliases();
}

ocifx::Fixture baseFixture() {
  ocifx::Fixture fx = ocifx::demoFixture();
  fx.user("LOCKED", "pw", {{"ACCOUNT_STATUS", std::string("LOCKED")}});
  fx.user("SYS", "change_on_install", {{"SYSDBA", 1LL}});
  return fx;
}

std::string errText(OCIError* err) {
  std::string out;
  // Error records count from 1; the first call that does not succeed ends the list.
  for (ub4 rec = 1;; rec++) {
    sb4 code = 0;
    OraText buf[1024];
    if (oci().OCIErrorGet(err, rec, nullptr, &code, buf, sizeof buf, OCI_HTYPE_ERROR) != OCI_SUCCESS) break;
    out += (const char*)buf;
  }
  return out;
}

int errCode(OCIError* err) {
  sb4 code = 0;
  OraText buf[1024];
  if (oci().OCIErrorGet(err, 1, nullptr, &code, buf, sizeof buf, OCI_HTYPE_ERROR) != OCI_SUCCESS) return 0;
  return code;
}

Conn::~Conn() { disconnect(); }

// Returns the status of the first checked step that fails. Handles made up to then stay in the
// members for disconnect() to release.
sword Conn::connect(const std::string& alias, const std::string& user, const std::string& password, ub4 mode,
                    ub4 credt) {
  sword st = o_.OCIEnvCreate(&env, OCI_THREADED | OCI_OBJECT, nullptr, nullptr, nullptr, nullptr, 0, nullptr);
  if (st) return st;
  o_.OCIHandleAlloc(env, (void**)&err, OCI_HTYPE_ERROR, 0, nullptr);
  o_.OCIHandleAlloc(env, (void**)&srv, OCI_HTYPE_SERVER, 0, nullptr);
  o_.OCIHandleAlloc(env, (void**)&svc, OCI_HTYPE_SVCCTX, 0, nullptr);
  o_.OCIHandleAlloc(env, (void**)&ses, OCI_HTYPE_SESSION, 0, nullptr);
  st = o_.OCIServerAttach(srv, err, (const OraText*)alias.c_str(), (sb4)alias.size(), OCI_DEFAULT);
  if (st) return st;
  o_.OCIAttrSet(svc, OCI_HTYPE_SVCCTX, srv, 0, OCI_ATTR_SERVER, err);
  if (!user.empty()) {
    o_.OCIAttrSet(ses, OCI_HTYPE_SESSION, (void*)user.c_str(), (ub4)user.size(), OCI_ATTR_USERNAME, err);
    o_.OCIAttrSet(ses, OCI_HTYPE_SESSION, (void*)password.c_str(), (ub4)password.size(), OCI_ATTR_PASSWORD,
                  err);
  }
  st = o_.OCISessionBegin(svc, err, ses, credt, mode);
  if (st != OCI_SUCCESS && st != OCI_SUCCESS_WITH_INFO) return st;
  // Tells disconnect() that there is a session to end; a login that succeeds with a warning counts
  // too.
  begun = true;
  o_.OCIAttrSet(svc, OCI_HTYPE_SVCCTX, ses, 0, OCI_ATTR_SESSION, err);
  return st;
}

// A null env marks a closed connection, so a repeated call, such as the destructor's, returns at
// once. Freeing the environment also frees the handles allocated under it, which is why err, srv,
// svc and ses are only set to null.
void Conn::disconnect() {
  if (!env) return;
  for (OCIStmt* s : stmts_) o_.OCIHandleFree(s, OCI_HTYPE_STMT);
  stmts_.clear();
  if (begun) o_.OCISessionEnd(svc, err, ses, OCI_DEFAULT);
  begun = false;
  o_.OCIServerDetach(srv, err, OCI_DEFAULT);
  o_.OCIHandleFree(env, OCI_HTYPE_ENV);
  env = nullptr;
  err = nullptr;
  srv = nullptr;
  svc = nullptr;
  ses = nullptr;
}

// The connection owns the statement and frees it in disconnect(); callers must not free it.
OCIStmt* Conn::prepare(const std::string& sql) {
  OCIStmt* st = nullptr;
  o_.OCIHandleAlloc(env, (void**)&st, OCI_HTYPE_STMT, 0, nullptr);
  stmts_.push_back(st);
  EXPECT_EQ(o_.OCIStmtPrepare(st, err, (const OraText*)sql.c_str(), (ub4)sql.size(), OCI_NTV_SYNTAX,
                              OCI_DEFAULT),
            OCI_SUCCESS);
  return st;
}

sword Conn::exec(const std::string& sql, ub4 iters) {
  OCIStmt* st = prepare(sql);
  ub2 type = 0;
  o_.OCIAttrGet(st, OCI_HTYPE_STMT, &type, nullptr, OCI_ATTR_STMT_TYPE, err);
  // A SELECT is run with 0 iterations because no output buffers are defined yet; a positive count
  // would ask for rows at once.
  return o_.OCIStmtExecute(svc, st, err, type == OCI_STMT_SELECT ? 0 : iters, 0, nullptr, nullptr,
                           OCI_DEFAULT);
}

std::vector<std::vector<std::string>> Conn::query(const std::string& sql) {
  std::vector<std::vector<std::string>> rows;
  OCIStmt* st = prepare(sql);
  sword rc = o_.OCIStmtExecute(svc, st, err, 0, 0, nullptr, nullptr, OCI_DEFAULT);
  EXPECT_EQ(rc, OCI_SUCCESS) << sql << "\n" << errText(err);
  if (rc != OCI_SUCCESS) return rows;
  ub4 ncols = 0;
  o_.OCIAttrGet(st, OCI_HTYPE_STMT, &ncols, nullptr, OCI_ATTR_PARAM_COUNT, err);
  // Room for 4000 bytes and the terminating null that SQLT_STR adds. The library keeps these
  // addresses for the fetches, so neither vector may be resized after the defines.
  std::vector<std::vector<char>> bufs(ncols, std::vector<char>(4001));
  std::vector<sb2> inds(ncols);
  for (ub4 c = 0; c < ncols; c++) {
    OCIDefine* d = nullptr;
    o_.OCIDefineByPos(st, &d, err, c + 1, bufs[c].data(), 4001, SQLT_STR, &inds[c], nullptr, nullptr,
                      OCI_DEFAULT);
  }
  for (;;) {
    rc = o_.OCIStmtFetch2(st, err, 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT);
    if (rc == OCI_NO_DATA) break;
    EXPECT_TRUE(rc == OCI_SUCCESS || rc == OCI_SUCCESS_WITH_INFO) << sql << "\n" << errText(err);
    if (rc != OCI_SUCCESS && rc != OCI_SUCCESS_WITH_INFO) break;
    std::vector<std::string> row;
    // An indicator of -1 means NULL, and the buffer may then still hold the text of an earlier
    // row.
    for (ub4 c = 0; c < ncols; c++) row.push_back(inds[c] == -1 ? "<null>" : std::string(bufs[c].data()));
    rows.push_back(row);
  }
  return rows;
}

// Anything but one row of one column is a test failure and gives an empty string, while a NULL
// comes back as "<null>".
std::string Conn::scalar(const std::string& sql) {
  auto rows = query(sql);
  if (rows.size() != 1 || rows[0].size() != 1) {
    ADD_FAILURE() << sql << ": expected one value, got " << rows.size() << " rows";
    return {};
  }
  return rows[0][0];
}

}  // namespace ocitest
