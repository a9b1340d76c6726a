/*
** The database side of the stand-in load-side programs (toolDb.h): the
** connect string, the session and statements through the call interface.
*/
#include "ociserver/tools/toolDb.h"

#include "ociserver/tools/toolText.h"

#include <cstring>

namespace sqltool {

/*------------------------------------------------------------------------
** Connect strings
*/
bool bParseConnect(const std::string& textIn, ConnectSpec& out, std::string& why) {
  out = ConnectSpec();
  std::string text = szTrim(textIn);
  // a privilege after the alias: "... as sysdba"
  std::string up = szUpper(text);
  for (const char* word : {" AS SYSDBA", " AS SYSOPER"}) {
    size_t n = strlen(word);
    if (up.size() >= n && up.compare(up.size() - n, n, word) == 0) {
      out.mode = word[4] == 'D' ? OCI_SYSDBA : OCI_SYSOPER;
      text = szTrim(text.substr(0, text.size() - n));
      break;
    }
  }
  if (text.empty()) {
    why = "the connect string is empty";
    return false;
  }
  // user, then "/password" (maybe quoted), then "@alias"
  size_t i = 0;
  while (i < text.size() && text[i] != '/' && text[i] != '@') i++;
  out.user = text.substr(0, i);
  if (i < text.size() && text[i] == '/') {
    i++;
    out.hasPassword = true;
    if (i < text.size() && text[i] == '"') {
      size_t close = text.find('"', i + 1);
      if (close == std::string::npos) {
        why = "the password's closing double quote is missing";
        return false;
      }
      out.password = text.substr(i + 1, close - i - 1);
      i = close + 1;
    } else {
      size_t at = text.find('@', i);
      size_t end = at == std::string::npos ? text.size() : at;
      out.password = text.substr(i, end - i);
      i = end;
    }
  }
  if (i < text.size()) {
    if (text[i] != '@') {
      why = "unexpected text after the password: " + text.substr(i);
      return false;
    }
    out.alias = text.substr(i + 1);
    if (out.alias.empty()) {
      why = "nothing follows '@'";
      return false;
    }
  }
  if (out.user.empty()) {
    if (out.hasPassword && !out.password.empty()) {
      why = "a password without a user name";
      return false;
    }
    out.external = out.hasPassword;  // "/" or "/@alias"
    if (!out.external) {
      why = "the user name is missing";
      return false;
    }
  }
  if (out.user.find_first_of(" \t") != std::string::npos) {
    why = "the user name holds a blank";
    return false;
  }
  return true;
}

/*------------------------------------------------------------------------
** Session
*/
Db::~Db() { disconnect(); }

OraErr Db::lastError() const {
  OraErr e;
  if (!err_) {
    e.text = "no environment";
    return e;
  }
  sb4 code = 0;
  OraText buf[4096];
  buf[0] = 0;
  if (OCIErrorGet(err_, 1, nullptr, &code, buf, sizeof buf, OCI_HTYPE_ERROR) != OCI_SUCCESS) {
    e.text = "the client library reported a failure without an error record";
    return e;
  }
  e.code = code;
  e.text = (const char*)buf;
  while (!e.text.empty() && (e.text.back() == '\n' || e.text.back() == '\r')) e.text.pop_back();
  return e;
}

static bool bOk(sword rc) { return rc == OCI_SUCCESS || rc == OCI_SUCCESS_WITH_INFO; }

bool Db::connect(const ConnectSpec& cs, OraErr& e) {
  disconnect();
  if (!bOk(OCIEnvCreate(&env_, OCI_THREADED | OCI_OBJECT, nullptr, nullptr, nullptr, nullptr, 0, nullptr))) {
    env_ = nullptr;
    e = OraErr{0, "the client library could not create an environment"};
    return false;
  }
  OCIHandleAlloc(env_, (void**)&err_, OCI_HTYPE_ERROR, 0, nullptr);
  OCIHandleAlloc(env_, (void**)&srv_, OCI_HTYPE_SERVER, 0, nullptr);
  OCIHandleAlloc(env_, (void**)&svc_, OCI_HTYPE_SVCCTX, 0, nullptr);
  OCIHandleAlloc(env_, (void**)&ses_, OCI_HTYPE_SESSION, 0, nullptr);
  if (!bOk(OCIServerAttach(srv_, err_, (const OraText*)cs.alias.c_str(), (sb4)cs.alias.size(), OCI_DEFAULT))) {
    e = lastError();
    disconnect();
    return false;
  }
  attached_ = true;
  OCIAttrSet(svc_, OCI_HTYPE_SVCCTX, srv_, 0, OCI_ATTR_SERVER, err_);
  if (!cs.external) {
    OCIAttrSet(ses_, OCI_HTYPE_SESSION, (void*)cs.user.c_str(), (ub4)cs.user.size(), OCI_ATTR_USERNAME, err_);
    OCIAttrSet(ses_, OCI_HTYPE_SESSION, (void*)cs.password.c_str(), (ub4)cs.password.size(), OCI_ATTR_PASSWORD,
               err_);
  }
  sword rc = OCISessionBegin(svc_, err_, ses_, cs.external ? OCI_CRED_EXT : OCI_CRED_RDBMS, cs.mode);
  if (!bOk(rc)) {
    e = lastError();
    disconnect();
    return false;
  }
  begun_ = true;
  OCIAttrSet(svc_, OCI_HTYPE_SVCCTX, ses_, 0, OCI_ATTR_SESSION, err_);
  user_ = szUpper(cs.user);
  return true;
}

void Db::disconnect() {
  if (!env_) return;
  if (begun_) OCISessionEnd(svc_, err_, ses_, OCI_DEFAULT);
  if (attached_) OCIServerDetach(srv_, err_, OCI_DEFAULT);
  OCIHandleFree(env_, OCI_HTYPE_ENV);  // frees every handle made from it
  env_ = nullptr;
  err_ = nullptr;
  srv_ = nullptr;
  svc_ = nullptr;
  ses_ = nullptr;
  attached_ = begun_ = false;
  user_.clear();
}

bool Db::exec(const std::string& sql, OraErr& e, ub4* rowCount, ub2* stmtType) {
  Statement st(*this, sql);
  if (!st.ok()) {
    e = st.prepareError();
    return false;
  }
  ub2 type = 0;
  OCIAttrGet(st.handle(), OCI_HTYPE_STMT, &type, nullptr, OCI_ATTR_STMT_TYPE, err_);
  if (stmtType) *stmtType = type;
  ub4 rows = 0;
  if (!st.execute(type == OCI_STMT_SELECT ? 0 : 1, 0, &rows, e)) return false;
  if (rowCount) *rowCount = rows;
  return true;
}

bool Db::describeStmt(OCIStmt* st, std::vector<ColInfo>& cols, OraErr& e) {
  cols.clear();
  ub4 n = 0;
  if (!bOk(OCIAttrGet(st, OCI_HTYPE_STMT, &n, nullptr, OCI_ATTR_PARAM_COUNT, err_))) {
    e = lastError();
    return false;
  }
  for (ub4 i = 1; i <= n; i++) {
    OCIParam* p = nullptr;
    if (!bOk(OCIParamGet(st, OCI_HTYPE_STMT, err_, (void**)&p, i))) {
      e = lastError();
      return false;
    }
    ColInfo c;
    OraText* name = nullptr;
    ub4 nameLen = 0;
    OCIAttrGet(p, OCI_DTYPE_PARAM, &name, &nameLen, OCI_ATTR_NAME, err_);
    if (name) c.name.assign((const char*)name, nameLen);
    OCIAttrGet(p, OCI_DTYPE_PARAM, &c.type, nullptr, OCI_ATTR_DATA_TYPE, err_);
    OCIAttrGet(p, OCI_DTYPE_PARAM, &c.size, nullptr, OCI_ATTR_DATA_SIZE, err_);
    OCIAttrGet(p, OCI_DTYPE_PARAM, &c.charSize, nullptr, OCI_ATTR_CHAR_SIZE, err_);
    OCIAttrGet(p, OCI_DTYPE_PARAM, &c.charUsed, nullptr, OCI_ATTR_CHAR_USED, err_);
    OCIAttrGet(p, OCI_DTYPE_PARAM, &c.csform, nullptr, OCI_ATTR_CHARSET_FORM, err_);
    OCIAttrGet(p, OCI_DTYPE_PARAM, &c.prec, nullptr, OCI_ATTR_PRECISION, err_);
    OCIAttrGet(p, OCI_DTYPE_PARAM, &c.scale, nullptr, OCI_ATTR_SCALE, err_);
    OCIDescriptorFree(p, OCI_DTYPE_PARAM);
    cols.push_back(c);
  }
  return true;
}

bool Db::describe(const std::string& sql, std::vector<ColInfo>& cols, OraErr& e) {
  Statement st(*this, sql);
  if (!st.ok()) {
    e = st.prepareError();
    return false;
  }
  if (!bOk(OCIStmtExecute(svc_, st.handle(), err_, 0, 0, nullptr, nullptr, OCI_DESCRIBE_ONLY))) {
    e = lastError();
    return false;
  }
  return describeStmt(st.handle(), cols, e);
}

bool Db::query(const std::string& sql, std::vector<ColInfo>& cols,
               std::vector<std::vector<std::optional<std::string>>>& rows, OraErr& e) {
  rows.clear();
  Statement st(*this, sql);
  if (!st.ok()) {
    e = st.prepareError();
    return false;
  }
  ub4 dummy = 0;
  if (!st.execute(0, 0, &dummy, e)) return false;
  if (!describeStmt(st.handle(), cols, e)) return false;
  // every column as text of up to 32 KB, one row a fetch
  const sb4 kMax = 32768;
  std::vector<std::vector<char>> bufs(cols.size(), std::vector<char>(kMax + 1));
  std::vector<sb2> inds(cols.size());
  std::vector<ub2> lens(cols.size());
  for (size_t c = 0; c < cols.size(); c++) {
    OCIDefine* d = nullptr;
    if (!bOk(OCIDefineByPos(st.handle(), &d, err_, (ub4)c + 1, bufs[c].data(), kMax, SQLT_CHR, &inds[c],
                            &lens[c], nullptr, OCI_DEFAULT))) {
      e = lastError();
      return false;
    }
  }
  for (;;) {
    sword rc = OCIStmtFetch2(st.handle(), err_, 1, OCI_FETCH_NEXT, 0, OCI_DEFAULT);
    if (rc == OCI_NO_DATA) break;
    if (!bOk(rc)) {
      OraErr fe = lastError();
      if (fe.code != 1406) {  // a value longer than the buffer is shown cut
        e = fe;
        return false;
      }
    }
    std::vector<std::optional<std::string>> row;
    for (size_t c = 0; c < cols.size(); c++) {
      if (inds[c] == -1) row.emplace_back(std::nullopt);
      else row.emplace_back(std::string(bufs[c].data(), lens[c]));
    }
    rows.push_back(std::move(row));
  }
  return true;
}

bool Db::commit(OraErr& e) {
  if (!bOk(OCITransCommit(svc_, err_, OCI_DEFAULT))) {
    e = lastError();
    return false;
  }
  return true;
}

bool Db::rollback(OraErr& e) { return exec("rollback", e); }

/*------------------------------------------------------------------------
** Statements
*/
Statement::Statement(Db& db, const std::string& sql) : db_(db) {
  if (!db.connected()) {
    prepErr_ = OraErr{1012, "ORA-01012: not logged on"};
    return;
  }
  OCIHandleAlloc(db.env(), (void**)&st_, OCI_HTYPE_STMT, 0, nullptr);
  if (!bOk(OCIStmtPrepare(st_, db.err(), (const OraText*)sql.data(), (ub4)sql.size(), OCI_NTV_SYNTAX,
                          OCI_DEFAULT))) {
    prepErr_ = db.lastError();
    return;
  }
  ok_ = true;
}

Statement::~Statement() {
  if (st_ && db_.env()) OCIHandleFree(st_, OCI_HTYPE_STMT);
}

bool Statement::bind(const std::string& name, void* values, sb4 stride, ub2 dty, sb2* inds, ub4 maxElems,
                     OraErr& e) {
  OCIBind* b = nullptr;
  if (!bOk(OCIBindByName(st_, &b, db_.err(), (const OraText*)name.data(), (sb4)name.size(), values, stride, dty,
                         inds, nullptr, nullptr, maxElems, nullptr, OCI_DEFAULT))) {
    e = db_.lastError();
    return false;
  }
  return true;
}

bool Statement::execute(ub4 iters, ub4 rowoff, ub4* rows, OraErr& e) {
  sword rc = OCIStmtExecute(db_.svc(), st_, db_.err(), iters, rowoff, nullptr, nullptr, OCI_DEFAULT);
  // the error first: the attribute call below starts a new error record
  if (!bOk(rc)) e = db_.lastError();
  ub4 n = 0;
  OCIAttrGet(st_, OCI_HTYPE_STMT, &n, nullptr, OCI_ATTR_ROW_COUNT, db_.err());
  if (rows) *rows = n;
  return bOk(rc);
}

}  // namespace sqltool
