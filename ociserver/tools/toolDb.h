/*
** The database side of the stand-in load-side programs (sqlldr, sqlplus):
** a connect string, one logged-on session through the client library's
** call interface (libclntsh.so, the stand-in in tests and the demo), and the
** statements the programs run on it.
**
** Ownership: a Db owns its environment and every handle made from it; a
** Statement belongs to the Db that made it and must be destroyed first.
** Not thread-safe: each program uses its session from one thread.
*/
#pragma once
#include "qmLibs/ociDefs.h"

#include <optional>
#include <string>
#include <vector>

namespace sqltool {

// One error of the server: the ORA number and the whole text of the first
// record ("ORA-00942: table or view does not exist", no line feed).
struct OraErr {
  int code = 0;
  std::string text;
};

// "user/password@alias [as sysdba|sysoper]", "user@alias" (password
// missing), "/" or "/@alias" (external credentials). The password may be in
// double quotes.
struct ConnectSpec {
  std::string user, password, alias;
  bool hasPassword = false;
  bool external = false;
  ub4 mode = OCI_DEFAULT;  // OCI_SYSDBA, OCI_SYSOPER
};
// False with the reason when the text is not a connect string.
bool bParseConnect(const std::string& text, ConnectSpec& out, std::string& why);

// A described column of a table.
struct ColInfo {
  std::string name;
  ub2 type = 0;  // SQLT_* as the describe reports it
  ub2 size = 0, charSize = 0;
  ub1 charUsed = 0, csform = 0;
  sb2 prec = 0;
  sb1 scale = 0;
};

class Db;

// A prepared statement of a Db, with binds set up by the caller.
class Statement {
 public:
  Statement(Db& db, const std::string& sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  bool ok() const { return ok_; }
  const OraErr& prepareError() const { return prepErr_; }
  OCIStmt* handle() const { return st_; }
  // Binds an array of elements of stride bytes each (value_sz = stride).
  bool bind(const std::string& name, void* values, sb4 stride, ub2 dty, sb2* inds, ub4 maxElems, OraErr& e);
  // Executes iters rows from rowoff; rows processed in *rows (also on
  // failure: the rows before the failing one).
  bool execute(ub4 iters, ub4 rowoff, ub4* rows, OraErr& e);

 private:
  Db& db_;
  OCIStmt* st_ = nullptr;
  bool ok_ = false;
  OraErr prepErr_;
};

class Db {
 public:
  Db() = default;
  ~Db();
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  bool connect(const ConnectSpec& cs, OraErr& e);
  void disconnect();
  bool connected() const { return begun_; }
  const std::string& user() const { return user_; }

  // Runs one statement (no binds). A query runs and its rows are dropped.
  bool exec(const std::string& sql, OraErr& e, ub4* rowCount = nullptr, ub2* stmtType = nullptr);
  // Runs a query; values as text (null as nullopt), columns as described.
  bool query(const std::string& sql, std::vector<ColInfo>& cols,
             std::vector<std::vector<std::optional<std::string>>>& rows, OraErr& e);
  // The columns of a query without running it.
  bool describe(const std::string& sql, std::vector<ColInfo>& cols, OraErr& e);
  bool commit(OraErr& e);
  bool rollback(OraErr& e);

  // The first error record of the error handle.
  OraErr lastError() const;
  OCIEnv* env() const { return env_; }
  OCIError* err() const { return err_; }
  OCISvcCtx* svc() const { return svc_; }

 private:
  bool describeStmt(OCIStmt* st, std::vector<ColInfo>& cols, OraErr& e);
  OCIEnv* env_ = nullptr;
  OCIError* err_ = nullptr;
  OCIServer* srv_ = nullptr;
  OCISvcCtx* svc_ = nullptr;
  OCISession* ses_ = nullptr;
  bool attached_ = false, begun_ = false;
  std::string user_;
};

}  // namespace sqltool
