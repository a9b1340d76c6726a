/*
** Test support for the stand-in client library: loads libclntsh.so with
** dlopen the way a client of the interface does (by path, or from the
** LD_LIBRARY_PATH directories), resolves the entry points into a table, and
** offers the small helpers the conformance tests share: a temporary
** directory with a fixture database and an alias file, a logged-on
** connection, statement helpers and the text of the error stack.
**
** Not thread-safe except where a test says so (each thread of the thread
** tests makes its own connection).
*/
#pragma once
#include "ociserver/fxFixture.h"
#include "qmLibs/ociDefs.h"
#include "qmTestKit.h"

#include <string>
#include <vector>

namespace ocitest {

// The entry points of one loaded library (null when it does not export one).
struct Oci {
  void* handle = nullptr;
  std::string path;
#define OCITEST_MEMBER(name) t##name name = nullptr;
  QM_OCI_ENTRY_POINTS(OCITEST_MEMBER)
  OCITEST_MEMBER(OCIEnvNlsCreate)
#undef OCITEST_MEMBER
  void (*setFaults)(const char* rules) = nullptr;
};

// The stand-in of the build (lib/) or one of its variants ("lib-v8", ...).
// Loaded once per directory; aborts the test on failure.
const Oci& oci(const std::string& dir = "lib");
std::string libDir(const std::string& dir = "lib");

// A database built from a fixture, registered under an alias through the
// alias file named by OCISERVER_ALIASES (set for the process).
class Db {
 public:
  explicit Db(const ocifx::Fixture& fx, const std::string& alias = "TESTDB");
  ~Db();
  const std::string& alias() const { return alias_; }
  const std::string& path() const { return dbPath_; }
  const qmtest::tScratch& dir() const { return dir_; }

 private:
  qmtest::tScratch dir_{"ociserver"};
  std::string alias_, dbPath_;
};

// The usual demo schema plus a few tables the conformance tests use.
ocifx::Fixture baseFixture();

// The text of all records of an error handle, "ORA-xxxxx: ...\n" each.
std::string errText(OCIError* err);
// The ORA number of the first record, 0 when none.
int errCode(OCIError* err);

// One environment, error handle, server attachment and session.
class Conn {
 public:
  explicit Conn(const Oci& o = oci()) : o_(o) {}
  ~Conn();
  // Logs on; returns the status of the failing step (OCI_SUCCESS when all
  // went well).
  sword connect(const std::string& alias, const std::string& user, const std::string& password,
                ub4 mode = OCI_DEFAULT, ub4 credt = OCI_CRED_RDBMS);
  void disconnect();
  const Oci& o() const { return o_; }
  OCIEnv* env = nullptr;
  OCIError* err = nullptr;
  OCIServer* srv = nullptr;
  OCISvcCtx* svc = nullptr;
  OCISession* ses = nullptr;
  bool begun = false;

  // A prepared statement handle (freed by the connection).
  OCIStmt* prepare(const std::string& sql);
  // Prepares and executes a statement without binds; returns the status.
  sword exec(const std::string& sql, ub4 iters = 1);
  // Runs a query and returns its rows as text (null as "<null>"), columns
  // fetched as strings of up to 4000 bytes.
  std::vector<std::vector<std::string>> query(const std::string& sql);
  // The single value of a one-row, one-column query.
  std::string scalar(const std::string& sql);

 private:
  const Oci& o_;
  std::vector<OCIStmt*> stmts_;
};

}  // namespace ocitest
