/*
** The exported entry points of the stand-in client library (C linkage, the
** documented signatures of qmLibs/ociDefs.h). Each one checks its handles
** (a freed or foreign pointer gets OCI_INVALID_HANDLE, never a crash),
** counts the call for fault injection, runs its body and turns a thrown
** OraError into the records of the caller's error handle and the status.
**
** The build's variants link this file with a version script that keeps
** some entry points out of the exports, so that a binding's version rule can
** be tested; OS_OMIT_CLIENTVERSION, OS_OMIT_LOBREAD2, OS_OMIT_ENVNLSCREATE,
** OS_OMIT_LOBARRAYREAD and OS_OMIT_TERMINATE leave them out of a by-hand
** build altogether.
*/
#include "ociserver/osHandlers.h"

#include <cstdio>
#include <cstring>
#include <new>

// Default visibility keeps these functions in the library's dynamic symbol table even when the
// rest is compiled with hidden symbols, and C linkage keeps their names unmangled so that a loader
// finds them by plain name.
#define OS_EXPORT extern "C" __attribute__((visibility("default")))

namespace os {
// implemented in osStmt.cpp, osAttr.cpp, osLob.cpp
void vPrepare(Stmt* st, const std::string& text);
Bind* pBindByName(Stmt* st, const std::string& name);
Define* pDefineAt(Stmt* st, ub4 pos);
// The info vector collects records that do not fail the call; iRun stores them and turns a plain
// success into OCI_SUCCESS_WITH_INFO.
sword iExecute(SvcCtx* svc, Stmt* st, ub4 iters, ub4 rowoff, ub4 mode, std::vector<ErrRec>& info);
sword iFetchRows(Stmt* st, ub4 nrows, std::vector<ErrRec>& info);
void vGetPieceInfo(Stmt* st, void** hndlpp, ub4* typep, ub1* in_outp, ub4* iterp, ub4* idxp, ub1* piecep);
void vSetPieceInfo(Define* d, const void* bufp, ub4* alenp, const void* indp, ub2* rcodep);
Param* pParamGet(Stmt* st, ub4 pos);
sword iAttrGet(Handle* h, void* attributep, ub4* sizep, ub4 attr);
sword iAttrSet(Handle* h, void* attributep, ub4 size, ub4 attr);
// Callers below test the result for null and answer OCI_INVALID_HANDLE, so the lookup has to come
// before a locator is used.
Lob* pLob(const void* p);
bool bFileExists(Session* ses, Lob* lob);
ub8 iLobLength(Session* ses, Lob* lob);
// Two callback types share this one reader: OCILobRead2 fills cb2 and passes null for cb1, and
// OCILobRead does the reverse.
sword iLobRead(Session* ses, Lob* lob, ub8* byteAmtp, ub8* charAmtp, ub8 offset, void* bufp, ub8 bufl,
               ub1 piece, void* ctxp, OCICallbackLobRead2 cb2, OCICallbackLobRead cb1, ub2 csid,
               ub1 csfrm);
sword iLobArrayRead(Session* ses, ub4* arrayIter, OCILobLocator** locs, ub8* byteAmts, ub8* charAmts,
                    ub8* offsets, void** bufs, ub8* bufls, ub1 piece, void* ctxp,
                    OCICallbackLobArrayRead cb, ub2 csid, ub1 csfrm);
void vLobCreateTemporary(Lob* lob, ub1 csfrm, ub1 lobtype);
void vLobFreeTemporary(Lob* lob);
void vLobAssign(Lob* dst, const Lob* src);
}  // namespace os

using namespace os;

namespace {

// Runs the body of an entry point. errhp may be null only where the
// interface allows it (required = false); a pointer that is not a live error
// handle is an invalid handle.
template <class F>
sword iRun(const char* name, const void* errhp, bool required, Env* envForErrors, F&& body) {
  // The order is error handle, fault call, body, records. The handle is checked first because
  // everything after it may need a place to put its errors, and a call refused here is not counted
  // for fault injection.
  ErrorH* eh = nullptr;
  if (errhp) {
    eh = pAs<ErrorH>(errhp, OCI_HTYPE_ERROR);
    // A non-null pointer of the wrong kind is refused even where the error handle is optional;
    // only null counts as left out.
    if (!eh) return OCI_INVALID_HANDLE;
    // Records of the previous call are dropped before the new one starts, so after a clean success
    // OCIErrorGet answers OCI_NO_DATA. Only the error handle is emptied here, not the list kept on
    // envForErrors.
    eh->recs.clear();
  } else if (required) {
    return OCI_INVALID_HANDLE;
  }
  std::vector<ErrRec> info;
  try {
    // The fault call sits inside the try, so an injected OraError takes the same way out as one
    // thrown by the body. What it returns instead of throwing starts the list of warnings, to
    // which the body may add.
    info = vFaultCall(name);
    sword st = body(info);
    if (!info.empty()) {
      if (eh) eh->recs = info;
      else if (envForErrors) envForErrors->recs = info;
      // Only OCI_SUCCESS is raised. A status such as OCI_NEED_DATA or OCI_NO_DATA carries meaning
      // for the caller's loop and is returned unchanged, with the records stored all the same.
      if (st == OCI_SUCCESS) st = OCI_SUCCESS_WITH_INFO;
    }
    return st;
  } catch (OraError& e) {
    // The records of the exception replace the list as a whole, so warnings gathered in info
    // before the throw are not reported.
    if (eh) eh->recs = e.recs;
    else if (envForErrors) envForErrors->recs = e.recs;
    // The status travels in the exception, so the code that throws decides what the caller sees.
    return e.status;
  } catch (std::bad_alloc&) {
    // This handler must stand before the one for std::exception, its base class, or running out of
    // memory would be reported as error 600 instead of 4030.
    ErrRec r{4030, szOraText(4030, "some")};
    if (eh) eh->recs = {r};
    return OCI_ERROR;
  } catch (std::exception& x) {
    // Other standard exceptions become error 600 with their own text, because a C caller has no
    // way to catch them.
    ErrRec r{600, szOraText(600, x.what())};
    if (eh) eh->recs = {r};
    return OCI_ERROR;
  }
}

// Takes an environment or a handle that belongs to one and returns the environment, or null for a
// pointer the registry does not know. The date and LOB calls use it merely to validate their first
// argument.
Env* pEnvOf(const void* p) {
  Handle* h = pLookup(p);
  if (!h) return nullptr;
  if (h->type == OCI_HTYPE_ENV) return static_cast<Env*>(h);
  return h->env;
}

// Shared by both ways of creating an environment. No error handle can exist yet, so failures are
// told by the status alone, and the caller's pointer stays null until the environment is complete.
sword iEnvCreate(OCIEnv** envhpp, ub4 mode, void* ctxp, OCIMallocFunc m, OCIReallocFunc r,
                 OCIFreeFunc f, size_t xtramem_sz, void** usrmempp, ub2 charset, ub2 ncharset) {
  if (!envhpp) return OCI_ERROR;
  *envhpp = nullptr;
  // The configuration is read again for each new environment, and this must come before pConfig()
  // supplies the default character set further down.
  vReloadConfig();
  try {
    // The environment lives in memory from the caller's allocator if there is one, and is built
    // there with placement new. It must therefore not be released with a plain delete.
    void* mem = m ? m(ctxp, sizeof(Env)) : malloc(sizeof(Env));
    if (!mem) return OCI_ERROR;
    Env* env = new (mem) Env();
    env->type = OCI_HTYPE_ENV;
    env->mode = mode;
    env->ctx = ctxp;
    env->pfMalloc = m;
    env->pfRealloc = r;
    // The caller's free function is remembered only together with its allocator. Otherwise memory
    // that came from malloc here could be handed to a foreign free function.
    env->pfFree = m ? f : nullptr;
    // Zero means not given, and the two sets are decided separately: charset 0 with a ncharset of
    // its own takes the configured set for the first and the caller's for the second.
    env->csid = charset ? charset : pConfig()->csid;
    env->ncsid = ncharset ? ncharset : kOciCsidAl16Utf16;
    // Later calls accept a handle only if pLookup finds it, so without this step the new
    // environment would be refused everywhere.
    vRegister(env, nullptr);
    if (xtramem_sz && usrmempp) *usrmempp = nullptr;  // no extra memory is kept
    *envhpp = reinterpret_cast<OCIEnv*>(env);
    return OCI_SUCCESS;
  } catch (...) {
    // Nothing thrown by the configuration, the allocation or the constructor may cross the C
    // boundary, so all of it ends as OCI_ERROR.
    return OCI_ERROR;
  }
}

}  // namespace

/*------------------------------------------------------------------------
** Environment and handles
*/
#ifndef OS_OMIT_CLIENTVERSION
OS_EXPORT void OCIClientVersion(sword* major_version, sword* minor_version, sword* update_num,
                                sword* patch_num, sword* port_update_num) {
  // The configuration is fetched once, so the five numbers come from the same one. Null pointers
  // are skipped. There is no status to return, and the call is not counted for fault injection.
  auto cfg = pConfig();
  if (major_version) *major_version = cfg->clientVersion[0];
  if (minor_version) *minor_version = cfg->clientVersion[1];
  if (update_num) *update_num = cfg->clientVersion[2];
  if (patch_num) *patch_num = cfg->clientVersion[3];
  if (port_update_num) *port_update_num = cfg->clientVersion[4];
}
#endif

OS_EXPORT sword OCIEnvCreate(OCIEnv** envhpp, ub4 mode, const void* ctxp, OCIMallocFunc malocfp,
                             OCIReallocFunc ralocfp, OCIFreeFunc mfreefp, size_t xtramem_sz,
                             void** usrmempp) {
  // The fault call is made directly instead of through iRun, since there is no handle yet that
  // could be checked or hold records; a fault shows up only as the returned status.
  try {
    vFaultCall("OCIEnvCreate");
  } catch (OraError& e) {
    // The caller's variable is cleared on this early exit too, so a failed create does not leave
    // an old pointer in it.
    if (envhpp) *envhpp = nullptr;
    return e.status;
  }
  // The two zeros leave the character sets open: iEnvCreate then takes the configured one for text
  // and AL16UTF16 for national text.
  return iEnvCreate(envhpp, mode, const_cast<void*>(ctxp), malocfp, ralocfp, mfreefp, xtramem_sz,
                    usrmempp, 0, 0);
}

#ifndef OS_OMIT_ENVNLSCREATE
// Differs from OCIEnvCreate only in the two character set ids, where 0 for either still selects
// the default.
OS_EXPORT sword OCIEnvNlsCreate(OCIEnv** envhpp, ub4 mode, void* ctxp, OCIMallocFunc malocfp,
                                OCIReallocFunc ralocfp, OCIFreeFunc mfreefp, size_t xtramem_sz,
                                void** usrmempp, ub2 charset, ub2 ncharset) {
  try {
    vFaultCall("OCIEnvNlsCreate");
  } catch (OraError& e) {
    if (envhpp) *envhpp = nullptr;
    return e.status;
  }
  return iEnvCreate(envhpp, mode, ctxp, malocfp, ralocfp, mfreefp, xtramem_sz, usrmempp, charset,
                    ncharset);
}
#endif

#ifndef OS_OMIT_TERMINATE
OS_EXPORT sword OCITerminate(ub4 mode) {
  (void)mode;
  // Apart from a possible injected fault the call does nothing: no handle is freed and the mode is
  // ignored.
  try {
    vFaultCall("OCITerminate");
  } catch (OraError& e) {
    return e.status;
  }
  return OCI_SUCCESS;
}
#endif

OS_EXPORT sword OCINlsCharSetIdToName(void* envhp, oratext* buf, size_t buflen, ub2 id) {
  Env* env = pAs<Env>(envhp, OCI_HTYPE_ENV);
  if (!env) return OCI_INVALID_HANDLE;
  // The interface has no error handle here, so errors are stored on the environment and read with
  // OCIErrorGet and type OCI_HTYPE_ENV.
  return iRun("OCINlsCharSetIdToName", nullptr, false, env, [&](std::vector<ErrRec>&) {
    const char* name = szCharsetName(id);
    // An unknown id, a null buffer and a short buffer give the same error. The length includes the
    // terminator: the 8 characters of AL32UTF8 need a buflen of at least 9.
    if (!name || !buf || buflen < strlen(name) + 1) vThrowOra(21560, "buf");
    memcpy(buf, name, strlen(name) + 1);
    return OCI_SUCCESS;
  });
}

OS_EXPORT sword OCIBreak(void* hndlp, OCIError* errhp) {
  // Two handle types are allowed, so the type is tested by hand after pLookup; the null test must
  // come first because pLookup gives null for unknown pointers.
  Handle* h = pLookup(hndlp);
  if (!h || (h->type != OCI_HTYPE_SVCCTX && h->type != OCI_HTYPE_SERVER)) return OCI_INVALID_HANDLE;
  return iRun("OCIBreak", errhp, true, nullptr, [&](std::vector<ErrRec>&) {
    vBreak(h);
    return OCI_SUCCESS;
  });
}

OS_EXPORT sword OCIHandleAlloc(const void* parenth, void** hndlpp, const ub4 type, const size_t xtramem_sz,
                               void** usrmempp) {
  // The parent has to be an environment; another live handle is refused. A type that cannot be
  // allocated is found later, inside iRun, and leaves error 24316 on the environment.
  Env* env = pAs<Env>(parenth, OCI_HTYPE_ENV);
  if (!env || !hndlpp) return OCI_INVALID_HANDLE;
  *hndlpp = nullptr;
  return iRun("OCIHandleAlloc", nullptr, false, env, [&](std::vector<ErrRec>&) {
    Handle* h = nullptr;
    // The type number decides which class is built, and later static_casts rely on that pairing.
    // Binds, defines and parameters are absent because they come from a statement, not from this
    // call.
    switch (type) {
      case OCI_HTYPE_ERROR: h = pNewHandle<ErrorH>(env, type); break;
      case OCI_HTYPE_SVCCTX: h = pNewHandle<SvcCtx>(env, type); break;
      case OCI_HTYPE_STMT: h = pNewHandle<Stmt>(env, type); break;
      case OCI_HTYPE_SERVER: h = pNewHandle<Server>(env, type); break;
      case OCI_HTYPE_SESSION: h = pNewHandle<Session>(env, type); break;
      case OCI_HTYPE_TRANS: h = pNewHandle<Trans>(env, type); break;
      default: vThrowOra(24316);
    }
    if (xtramem_sz && usrmempp) *usrmempp = nullptr;
    *hndlpp = h;
    return OCI_SUCCESS;
  });
}

OS_EXPORT sword OCIHandleFree(void* hndlp, const ub4 type) {
  Handle* h = pLookup(hndlp);
  // The type named by the caller must be the handle's own, so freeing a statement as an error
  // handle is refused and the statement stays alive.
  if (!h || h->type != type) return OCI_INVALID_HANDLE;
  // The fault call comes before anything is changed, so after an injected failure the handle is
  // still valid and can be freed again.
  try {
    vFaultCall("OCIHandleFree");
  } catch (OraError& e) {
    return e.status;
  }
  // binds and defines belong to their statement and go with it
  if (type == OCI_HTYPE_BIND || type == OCI_HTYPE_DEFINE) return OCI_SUCCESS;
  // Server and session are handles of their own that are allocated and freed separately. The
  // context lets go of both before it is freed.
  if (type == OCI_HTYPE_SVCCTX) {
    SvcCtx* svc = static_cast<SvcCtx*>(h);
    svc->server = nullptr;
    svc->session = nullptr;
  }
  vFreeHandle(h);
  return OCI_SUCCESS;
}

OS_EXPORT sword OCIDescriptorAlloc(const void* parenth, void** descpp, const ub4 type,
                                   const size_t xtramem_sz, void** usrmempp) {
  Env* env = pAs<Env>(parenth, OCI_HTYPE_ENV);
  if (!env || !descpp) return OCI_INVALID_HANDLE;
  *descpp = nullptr;
  return iRun("OCIDescriptorAlloc", nullptr, false, env, [&](std::vector<ErrRec>&) {
    Handle* h = nullptr;
    // The locator types share the Lob class and the four date types share DateTimeD; the type
    // number kept in the handle tells them apart afterwards.
    switch (type) {
      case OCI_DTYPE_LOB:
      case OCI_DTYPE_FILE: {
        Lob* l = pNewHandle<Lob>(env, type);
        // A file locator is a BFILE from the start. The other kind begins as a CLOB, which matters
        // to OCILobRead, as it chooses between characters and bytes by this field.
        l->lobType = type == OCI_DTYPE_FILE ? SQLT_BFILEE : SQLT_CLOB;
        h = l;
        break;
      }
      case OCI_DTYPE_DATE:
      case OCI_DTYPE_TIMESTAMP:
      case OCI_DTYPE_TIMESTAMP_TZ:
      case OCI_DTYPE_TIMESTAMP_LTZ:
        h = pNewHandle<DateTimeD>(env, type);
        break;
      default: vThrowOra(24316);
    }
    if (xtramem_sz && usrmempp) *usrmempp = nullptr;
    *descpp = h;
    return OCI_SUCCESS;
  });
}

OS_EXPORT sword OCIDescriptorFree(void* descp, const ub4 type) {
  Handle* h = pLookup(descp);
  if (!h || h->type != type) return OCI_INVALID_HANDLE;
  try {
    vFaultCall("OCIDescriptorFree");
  } catch (OraError& e) {
    return e.status;
  }
  // A parameter is also listed in its statement's params. It has to leave that list before it is
  // freed, or the statement would keep a pointer to released memory.
  if (type == OCI_DTYPE_PARAM && h->owner) {
    Stmt* st = static_cast<Stmt*>(h->owner);
    auto& v = st->params;
    for (size_t i = 0; i < v.size(); i++)
      if (v[i] == h) {
        // Erasing shifts the rest of the vector, so the loop stops at once; the later elements and
        // the old size are no longer looked at.
        v.erase(v.begin() + i);
        break;
      }
  }
  vFreeHandle(h);
  return OCI_SUCCESS;
}

/*------------------------------------------------------------------------
** Transactions and sessions
*/
OS_EXPORT sword OCITransStart(OCISvcCtx* svchp, OCIError* errhp, uword timeout, ub4 flags) {
  // A wrong service context is refused before iRun, so the call is not counted and the records in
  // the error handle stay as they were.
  SvcCtx* svc = pAs<SvcCtx>(svchp, OCI_HTYPE_SVCCTX);
  if (!svc) return OCI_INVALID_HANDLE;
  (void)timeout;
  return iRun("OCITransStart", errhp, true, nullptr, [&](std::vector<ErrRec>&) {
    // The session is looked up inside the body so that an error thrown by pSessionOf lands in the
    // caller's error handle like one from the transaction itself.
    vTransStart(pSessionOf(svc), flags);
    return OCI_SUCCESS;
  });
}

// Commits the transaction of the session that hangs on the service context; the flags have no
// effect.
OS_EXPORT sword OCITransCommit(OCISvcCtx* svchp, OCIError* errhp, ub4 flags) {
  SvcCtx* svc = pAs<SvcCtx>(svchp, OCI_HTYPE_SVCCTX);
  if (!svc) return OCI_INVALID_HANDLE;
  (void)flags;
  return iRun("OCITransCommit", errhp, true, nullptr, [&](std::vector<ErrRec>&) {
    vCommit(pSessionOf(svc));
    return OCI_SUCCESS;
  });
}

OS_EXPORT sword OCISessionEnd(OCISvcCtx* svchp, OCIError* errhp, OCISession* usrhp, ub4 mode) {
  SvcCtx* svc = pAs<SvcCtx>(svchp, OCI_HTYPE_SVCCTX);
  if (!svc) return OCI_INVALID_HANDLE;
  // A null session argument means the one the service context currently holds.
  Session* ses = usrhp ? pAs<Session>(usrhp, OCI_HTYPE_SESSION) : svc->session;
  // A session taken from the context has not been checked yet, and its handle may have been freed
  // while the context still pointed to it. The registry lookup settles that before it is used.
  if (!ses || !pAs<Session>(ses, OCI_HTYPE_SESSION)) return OCI_INVALID_HANDLE;
  (void)mode;
  return iRun("OCISessionEnd", errhp, true, nullptr, [&](std::vector<ErrRec>&) {
    vSessionEnd(svc, ses);
    return OCI_SUCCESS;
  });
}

// Both handles must be live before the call counts. The session is the caller's own handle;
// vSessionBegin receives it together with the context, the credential type and the mode.
OS_EXPORT sword OCISessionBegin(OCISvcCtx* svchp, OCIError* errhp, OCISession* usrhp, ub4 credt, ub4 mode) {
  SvcCtx* svc = pAs<SvcCtx>(svchp, OCI_HTYPE_SVCCTX);
  Session* ses = pAs<Session>(usrhp, OCI_HTYPE_SESSION);
  if (!svc || !ses) return OCI_INVALID_HANDLE;
  return iRun("OCISessionBegin", errhp, true, nullptr, [&](std::vector<ErrRec>&) {
    vSessionBegin(svc, ses, credt, mode);
    return OCI_SUCCESS;
  });
}

OS_EXPORT sword OCIServerAttach(OCIServer* srvhp, OCIError* errhp, const OraText* dblink, sb4 dblink_len,
                                ub4 mode) {
  Server* srv = pAs<Server>(srvhp, OCI_HTYPE_SERVER);
  if (!srv) return OCI_INVALID_HANDLE;
  (void)mode;
  return iRun("OCIServerAttach", errhp, true, nullptr, [&](std::vector<ErrRec>&) {
    std::string alias;
    // A negative length means the name is zero-terminated: "db1" with -1 gives 3 characters, and
    // with 2 it gives "db". A null name leaves the alias empty.
    if (dblink) alias.assign((const char*)dblink, dblink_len < 0 ? strlen((const char*)dblink) : (size_t)dblink_len);
    vServerAttach(srv, alias);
    return OCI_SUCCESS;
  });
}

OS_EXPORT sword OCIServerDetach(OCIServer* srvhp, OCIError* errhp, ub4 mode) {
  Server* srv = pAs<Server>(srvhp, OCI_HTYPE_SERVER);
  if (!srv) return OCI_INVALID_HANDLE;
  (void)mode;
  return iRun("OCIServerDetach", errhp, true, nullptr, [&](std::vector<ErrRec>&) {
    vServerDetach(srv);
    return OCI_SUCCESS;
  });
}

OS_EXPORT sword OCIServerVersion(void* hndlp, OCIError* errhp, OraText* bufp, ub4 bufsz, ub1 hndltype) {
  Handle* h = pLookup(hndlp);
  // The caller's type must both match the handle and be one of the two that lead to a server,
  // because the cast below goes by hndltype.
  if (!h || h->type != hndltype || (hndltype != OCI_HTYPE_SERVER && hndltype != OCI_HTYPE_SVCCTX))
    return OCI_INVALID_HANDLE;
  return iRun("OCIServerVersion", errhp, true, nullptr, [&](std::vector<ErrRec>&) {
    Server* srv = hndltype == OCI_HTYPE_SERVER ? static_cast<Server*>(h) : static_cast<SvcCtx*>(h)->server;
    // The server may come from a service context, which can hold null or a server freed since. The
    // tests run in that order, so bAttached is read only from a live handle.
    if (!srv || !pAs<Server>(srv, OCI_HTYPE_SERVER) || !srv->bAttached) vThrowOra(3114);
    if (!bufp || bufsz == 0) vThrowOra(21560, "bufp");
    const std::string banner = szServerBanner(srv);
    // A banner that does not fit is cut without an error: bufsz 10 gives 9 characters and the
    // terminator. The zero size refused above would make bufsz - 1 wrap round to a huge count.
    size_t n = std::min<size_t>(banner.size(), bufsz - 1);
    memcpy(bufp, banner.data(), n);
    bufp[n] = 0;
    return OCI_SUCCESS;
  });
}

OS_EXPORT sword OCIErrorGet(void* hndlp, ub4 recordno, OraText* sqlstate, sb4* errcodep, OraText* bufp,
                            ub4 bufsiz, ub4 type) {
  // This call must not go through iRun, which empties the error handle first and would wipe the
  // very records to be read. It is not counted for fault injection either, and reading leaves the
  // records in place.
  Handle* h = pLookup(hndlp);
  if (!h || h->type != type || (type != OCI_HTYPE_ERROR && type != OCI_HTYPE_ENV)) return OCI_INVALID_HANDLE;
  const std::vector<ErrRec>& recs =
      type == OCI_HTYPE_ERROR ? static_cast<ErrorH*>(h)->recs : static_cast<Env*>(h)->recs;
  // Records are numbered from 1. With two of them, 1 and 2 are returned and 3 ends the caller's
  // loop with OCI_NO_DATA, as does 0.
  if (recordno < 1 || recordno > recs.size()) return OCI_NO_DATA;
  const ErrRec& r = recs[recordno - 1];
  if (errcodep) *errcodep = r.code;
  // No SQLSTATE is kept in the records, so the caller's buffer is just set to an empty string.
  if (sqlstate) sqlstate[0] = 0;
  if (bufp && bufsiz > 0) {
    // Long messages are cut to bufsiz - 1 bytes plus the terminator, and the call still reports
    // success.
    size_t n = std::min<size_t>(r.text.size(), bufsiz - 1);
    memcpy(bufp, r.text.data(), n);
    bufp[n] = 0;
  }
  return OCI_SUCCESS;
}

/*------------------------------------------------------------------------
** Attributes
*/
OS_EXPORT sword OCIAttrGet(const void* trgthndlp, ub4 trghndltyp, void* attributep, ub4* sizep, ub4 attrtype,
                           OCIError* errhp) {
  Handle* h = pLookup(trgthndlp);
  if (!h || h->type != trghndltyp) return OCI_INVALID_HANDLE;
  // The error handle is optional here. Without it, errors go to the environment the handle belongs
  // to, or to the handle itself if it is one.
  return iRun("OCIAttrGet", errhp, false, h->type == OCI_HTYPE_ENV ? static_cast<Env*>(h) : h->env,
              [&](std::vector<ErrRec>&) { return iAttrGet(h, attributep, sizep, attrtype); });
}

OS_EXPORT sword OCIAttrSet(void* trgthndlp, ub4 trghndltyp, void* attributep, ub4 size, ub4 attrtype,
                           OCIError* errhp) {
  Handle* h = pLookup(trgthndlp);
  if (!h || h->type != trghndltyp) return OCI_INVALID_HANDLE;
  // As in OCIAttrGet, errors fall back to the environment only when no error handle was given;
  // with one, they go there alone.
  return iRun("OCIAttrSet", errhp, false, h->type == OCI_HTYPE_ENV ? static_cast<Env*>(h) : h->env,
              [&](std::vector<ErrRec>&) { return iAttrSet(h, attributep, size, attrtype); });
}

/*------------------------------------------------------------------------
** Statements
*/
OS_EXPORT sword OCIStmtPrepare(OCIStmt* stmtp, OCIError* errhp, const OraText* stmt, ub4 stmt_len,
                               ub4 language, ub4 mode) {
  Stmt* st = pAs<Stmt>(stmtp, OCI_HTYPE_STMT);
  if (!st) return OCI_INVALID_HANDLE;
  (void)language;
  (void)mode;
  return iRun("OCIStmtPrepare", errhp, true, nullptr, [&](std::vector<ErrRec>& info) {
    if (!stmt) vThrowOra(21560, "stmt");
    // Exactly stmt_len bytes are taken, so the text needs no terminator, and a zero byte inside
    // that length becomes part of the statement.
    vPrepare(st, std::string((const char*)stmt, stmt_len));
    // Faults tied to a statement are asked for after vPrepare, because vFaultPrepare is given the
    // prepared statement. The records it returns turn the success into OCI_SUCCESS_WITH_INFO.
    std::vector<ErrRec> faultInfo = vFaultPrepare(st);
    info.insert(info.end(), faultInfo.begin(), faultInfo.end());
    return OCI_SUCCESS;
  });
}

OS_EXPORT sword OCIBindByName(OCIStmt* stmtp, OCIBind** bindp, OCIError* errhp, const OraText* placeholder,
                              sb4 placeh_len, void* valuep, sb4 value_sz, ub2 dty, void* indp, ub2* alenp,
                              ub2* rcodep, ub4 maxarr_len, ub4* curelep, ub4 mode) {
  Stmt* st = pAs<Stmt>(stmtp, OCI_HTYPE_STMT);
  if (!st || !bindp) return OCI_INVALID_HANDLE;
  return iRun("OCIBindByName", errhp, true, nullptr, [&](std::vector<ErrRec>&) {
    if (!placeholder) vThrowOra(21560, "placeholder");
    // Refused at bind time, with a record in the error handle, and before pBindByName so that the
    // statement's binds are left alone.
    if (mode & OCI_DATA_AT_EXEC) vThrowOra(932, "binds at execute time are not supported by the stand-in");
    if (value_sz < 0) vThrowOra(21560, "value_sz");
    // The length follows the same rule as in OCIServerAttach: negative means zero-terminated,
    // otherwise that many bytes are used.
    std::string name((const char*)placeholder,
                     placeh_len < 0 ? strlen((const char*)placeholder) : (size_t)placeh_len);
    // Only the addresses are stored in the bind, and no value is read here. The caller's buffers
    // must stay valid, at the same place, until the statement has been executed.
    Bind* b = pBindByName(st, name);
    b->valuep = valuep;
    b->value_sz = value_sz;
    b->dty = dty;
    b->indp = indp;
    b->alenp = alenp;
    b->rcodep = rcodep;
    b->maxarr_len = maxarr_len;
    b->curelep = curelep;
    b->mode = mode;
    // A new bind switches off the strides of an earlier one, so OCIBindArrayOfStruct has to be
    // called again after each OCIBindByName.
    b->bSkips = false;
    *bindp = reinterpret_cast<OCIBind*>(b);
    return OCI_SUCCESS;
  });
}

OS_EXPORT sword OCIBindArrayOfStruct(OCIBind* bindp, OCIError* errhp, ub4 pvskip, ub4 indskip, ub4 alskip,
                                     ub4 rcskip) {
  Bind* b = pAs<Bind>(bindp, OCI_HTYPE_BIND);
  if (!b) return OCI_INVALID_HANDLE;
  return iRun("OCIBindArrayOfStruct", errhp, true, nullptr, [&](std::vector<ErrRec>&) {
    // The four strides belong to the value, indicator, length and return code arrays. The flag set
    // with them marks them as given, so a stride of 0 can be told from none at all.
    b->pvskip = pvskip;
    b->indskip = indskip;
    b->alskip = alskip;
    b->rcskip = rcskip;
    b->bSkips = true;
    return OCI_SUCCESS;
  });
}

OS_EXPORT sword OCIDefineByPos(OCIStmt* stmtp, OCIDefine** defnp, OCIError* errhp, ub4 position, void* valuep,
                               sb4 value_sz, ub2 dty, void* indp, ub2* rlenp, ub2* rcodep, ub4 mode) {
  Stmt* st = pAs<Stmt>(stmtp, OCI_HTYPE_STMT);
  if (!st || !defnp) return OCI_INVALID_HANDLE;
  return iRun("OCIDefineByPos", errhp, true, nullptr, [&](std::vector<ErrRec>&) {
    // The size is checked before pDefineAt, so a negative one leaves the statement's defines
    // untouched.
    if (value_sz < 0) vThrowOra(21560, "value_sz");
    // As with binds, only addresses are kept; the buffers must live until the last fetch that
    // writes to them.
    Define* d = pDefineAt(st, position);
    d->valuep = valuep;
    d->value_sz = value_sz;
    d->dty = dty;
    d->indp = indp;
    d->rlenp = rlenp;
    d->rcodep = rcodep;
    d->mode = mode;
    // Defining a position again starts it afresh: strides, character set form and id, precision
    // and scale go back to their defaults. Settings of this kind have to be made after
    // OCIDefineByPos, not before.
    d->bSkips = false;
    d->csform = 0;
    d->csid = 0;
    d->pdprc = 0;
    d->pdscl = 0;
    *defnp = reinterpret_cast<OCIDefine*>(d);
    return OCI_SUCCESS;
  });
}

OS_EXPORT sword OCIDefineArrayOfStruct(OCIDefine* defnp, OCIError* errhp, ub4 pvskip, ub4 indskip, ub4 rlskip,
                                       ub4 rcskip) {
  Define* d = pAs<Define>(defnp, OCI_HTYPE_DEFINE);
  if (!d) return OCI_INVALID_HANDLE;
  return iRun("OCIDefineArrayOfStruct", errhp, true, nullptr, [&](std::vector<ErrRec>&) {
    // Must follow OCIDefineByPos for the same position, since that call clears bSkips and these
    // strides would no longer count.
    d->pvskip = pvskip;
    d->indskip = indskip;
    d->rlskip = rlskip;
    d->rcskip = rcskip;
    d->bSkips = true;
    return OCI_SUCCESS;
  });
}

OS_EXPORT sword OCIStmtExecute(OCISvcCtx* svchp, OCIStmt* stmtp, OCIError* errhp, ub4 iters, ub4 rowoff,
                               const OCISnapshot* snap_in, OCISnapshot* snap_out, ub4 mode) {
  // The context and the statement are separate arguments and both must be live. The snapshots are
  // ignored.
  SvcCtx* svc = pAs<SvcCtx>(svchp, OCI_HTYPE_SVCCTX);
  Stmt* st = pAs<Stmt>(stmtp, OCI_HTYPE_STMT);
  if (!svc || !st) return OCI_INVALID_HANDLE;
  (void)snap_in;
  (void)snap_out;
  // The status of iExecute is returned as it is, apart from the rise to OCI_SUCCESS_WITH_INFO when
  // it put records into info.
  return iRun("OCIStmtExecute", errhp, true, nullptr,
              [&](std::vector<ErrRec>& info) { return iExecute(svc, st, iters, rowoff, mode, info); });
}

OS_EXPORT sword OCIStmtFetch2(OCIStmt* stmtp, OCIError* errhp, ub4 nrows, ub2 orientation, sb4 fetchOffset,
                              ub4 mode) {
  Stmt* st = pAs<Stmt>(stmtp, OCI_HTYPE_STMT);
  if (!st) return OCI_INVALID_HANDLE;
  (void)fetchOffset;
  (void)mode;
  return iRun("OCIStmtFetch2", errhp, true, nullptr, [&](std::vector<ErrRec>& info) {
    // Only forward fetching exists: OCI_DEFAULT is accepted with the same meaning as
    // OCI_FETCH_NEXT, and other orientations give 24391. The offset and mode are ignored.
    if (orientation != OCI_FETCH_NEXT && orientation != OCI_DEFAULT) vThrowOra(24391);
    Session* ses = st->ses;
    // A statement without a session gives 1002, Oracle's fetch out of sequence. This test has to
    // come before bDead is read through the pointer.
    if (!ses) vThrowOra(1002);
    if (ses->bDead) vThrowOra(3114);
    // The guard lives until the body ends and so spans the whole fetch. A break that is already
    // waiting is looked for before a row is fetched.
    InCall ic(ses);
    ic.vCheckBreak();
    return iFetchRows(st, nrows, info);
  });
}

OS_EXPORT sword OCIStmtGetPieceInfo(OCIStmt* stmtp, OCIError* errhp, void** hndlpp, ub4* typep, ub1* in_outp,
                                    ub4* iterp, ub4* idxp, ub1* piecep) {
  Stmt* st = pAs<Stmt>(stmtp, OCI_HTYPE_STMT);
  if (!st) return OCI_INVALID_HANDLE;
  return iRun("OCIStmtGetPieceInfo", errhp, true, nullptr, [&](std::vector<ErrRec>&) {
    vGetPieceInfo(st, hndlpp, typep, in_outp, iterp, idxp, piecep);
    return OCI_SUCCESS;
  });
}

OS_EXPORT sword OCIStmtSetPieceInfo(void* hndlp, ub4 type, OCIError* errhp, const void* bufp, ub4* alenp,
                                    ub1 piece, const void* indp, ub2* rcodep) {
  Handle* h = pLookup(hndlp);
  // A type that does not match the handle is an invalid handle, while a genuine bind handle gets
  // past this line and is answered with error 932 and a record.
  if (!h || h->type != type) return OCI_INVALID_HANDLE;
  (void)piece;
  return iRun("OCIStmtSetPieceInfo", errhp, true, nullptr, [&](std::vector<ErrRec>&) {
    if (type != OCI_HTYPE_DEFINE) vThrowOra(932, "piecewise binds are not supported by the stand-in");
    // The cast holds because the type was compared with the handle's own above and only
    // OCI_HTYPE_DEFINE comes this far.
    vSetPieceInfo(static_cast<Define*>(h), bufp, alenp, indp, rcodep);
    return OCI_SUCCESS;
  });
}

OS_EXPORT sword OCIParamGet(const void* hndlp, ub4 htype, OCIError* errhp, void** parmdpp, ub4 pos) {
  // Parameters are given out for statements only; other handle types end as an invalid handle.
  // OCIDescriptorFree releases a parameter singly and takes it off the statement's list.
  Stmt* st = htype == OCI_HTYPE_STMT ? pAs<Stmt>(hndlp, OCI_HTYPE_STMT) : nullptr;
  if (!st || !parmdpp) return OCI_INVALID_HANDLE;
  return iRun("OCIParamGet", errhp, true, nullptr, [&](std::vector<ErrRec>&) {
    *parmdpp = pParamGet(st, pos);
    return OCI_SUCCESS;
  });
}

/*------------------------------------------------------------------------
** Numbers and dates
*/
OS_EXPORT sword OCINumberFromInt(OCIError* err, const void* inum, uword inum_length, uword inum_s_flag,
                                 OCINumber* number) {
  return iRun("OCINumberFromInt", err, true, nullptr, [&](std::vector<ErrRec>&) {
    if (!inum || !number) vThrowOra(21560, "inum");
    Decimal d;
    // The flag decides how the same bytes are read: two bytes FF FF are -1 when signed and 65535
    // otherwise.
    bool sign = inum_s_flag == OCI_NUMBER_SIGNED;
    switch (inum_length) {
      case 1: d = sign ? decFromInt(*(const sb1*)inum) : decFromInt(*(const ub1*)inum); break;
      // The value is copied out with memcpy because the caller's pointer need not be aligned for
      // the wider type; the cast to signed then keeps the bits.
      case 2: { ub2 u; memcpy(&u, inum, 2); d = sign ? decFromInt((sb2)u) : decFromInt(u); break; }
      case 4: { ub4 u; memcpy(&u, inum, 4); d = sign ? decFromInt((sb4)u) : decFromInt(u); break; }
      case 8: {
        ub8 u;
        memcpy(&u, inum, 8);
        // Unsigned values above INT64_MAX do not fit the signed argument of decFromInt:
        // 18446744073709551615 would arrive as -1. Those go through their decimal text instead.
        if (sign || u <= (ub8)INT64_MAX) d = decFromInt((sb8)u);
        else bDecimalFromText(std::to_string(u), d);
        break;
      }
      default: vThrowOra(21560, "inum_length");
    }
    ub1 bytes[22];
    int n = iEncodeNumber(d, bytes);
    // The first byte holds the length and the number's bytes follow. In Oracle's format 1 is C1
    // 02, so the part begins 02 C1 02. Clearing it first gives the unused tail a fixed content.
    memset(number->OCINumberPart, 0, OCI_NUMBER_SIZE);
    number->OCINumberPart[0] = (ub1)n;
    memcpy(number->OCINumberPart + 1, bytes, n);
    return OCI_SUCCESS;
  });
}

OS_EXPORT sword OCINumberToText(OCIError* err, const OCINumber* number, const oratext* fmt, ub4 fmt_length,
                                const oratext* nls_params, ub4 nls_p_length, ub4* buf_size, oratext* buf) {
  (void)nls_params;
  (void)nls_p_length;
  return iRun("OCINumberToText", err, true, nullptr, [&](std::vector<ErrRec>&) {
    if (!number || !buf_size || !buf) vThrowOra(21560, "number");
    if (!fmt || fmt_length == 0) vThrowOra(21560, "fmt");
    Decimal d;
    // Reads the layout OCINumberFromInt writes, length first and then the bytes, and gives 22062
    // if they do not form a number.
    if (!bDecodeNumber(number->OCINumberPart + 1, number->OCINumberPart[0], d)) vThrowOra(22062, "number");
    std::string out;
    bool overflow = false;
    // A false result means the format is bad. A number too wide for a good format is reported
    // through the overflow flag instead and still yields text.
    if (!bFormatNumber(d, std::string((const char*)fmt, fmt_length), out, &overflow)) vThrowOra(1481);
    // An ordinary text that does not fit is an error and the buffer stays untouched. Overflow text
    // is cut to fit: 8 characters with a size of 5 become 4 and a terminator, and with a size of 0
    // nothing is written.
    if (*buf_size < out.size() + 1) {
      if (!overflow) vThrowOra(21560, "buf_size");
      out.resize(*buf_size ? *buf_size - 1 : 0);
    }
    memcpy(buf, out.data(), out.size());
    if (*buf_size > out.size()) buf[out.size()] = 0;
    *buf_size = (ub4)out.size();
    // Thrown last, so that the caller gets the text and its length along with error 22065.
    if (overflow) vThrowOra(22065);
    return OCI_SUCCESS;
  });
}

OS_EXPORT sword OCIDateToText(OCIError* err, const OCIDate* date, const oratext* fmt, ub1 fmt_length,
                              const oratext* lang_name, ub4 lang_length, ub4* buf_size, oratext* buf) {
  (void)lang_name;
  (void)lang_length;
  return iRun("OCIDateToText", err, true, nullptr, [&](std::vector<ErrRec>&) {
    if (!date || !buf_size || !buf) vThrowOra(21560, "date");
    DateTime dt;
    dt.year = date->OCIDateYYYY;
    dt.mon = date->OCIDateMM;
    dt.day = date->OCIDateDD;
    dt.hour = date->OCIDateTime.OCITimeHH;
    dt.min = date->OCIDateTime.OCITimeMI;
    dt.sec = date->OCIDateTime.OCITimeSS;
    // Each field is checked by itself before formatting, and a bad one in any of them gives the
    // same error. Negative years pass; only year 0 is refused.
    if (dt.year == 0 || dt.mon < 1 || dt.mon > 12 || dt.day < 1 || dt.day > 31 || dt.hour > 23 ||
        dt.min > 59 || dt.sec > 59)
      vThrowOra(1841, "(full) year must be between -4713 and +9999, and not be 0");
    // A null format and one of length 0 both select the default.
    std::string f = fmt && fmt_length ? std::string((const char*)fmt, fmt_length) : std::string("DD-MON-YY");
    std::string out;
    if (!bFormatDate(dt, f, out)) vThrowOra(1821);
    // The size is capacity going in and length without terminator coming out: "01-JAN-24" needs 10
    // and returns 9. A caller that reuses the variable must set it again, as 9 would be too small
    // next time.
    if (*buf_size < out.size() + 1) vThrowOra(21560, "buf_size");
    memcpy(buf, out.c_str(), out.size() + 1);
    *buf_size = (ub4)out.size();
    return OCI_SUCCESS;
  });
}

OS_EXPORT sword OCIDateTimeSysTimeStamp(void* hndl, OCIError* err, OCIDateTime* sys_date) {
  if (!pEnvOf(hndl)) return OCI_INVALID_HANDLE;
  Handle* h = pLookup(sys_date);
  // The range test relies on the numeric order of the descriptor constants. It covers the four
  // date types that OCIDescriptorAlloc builds as DateTimeD, which makes the cast below valid.
  if (!h || h->type < OCI_DTYPE_DATE || h->type > OCI_DTYPE_TIMESTAMP_LTZ) return OCI_INVALID_HANDLE;
  return iRun("OCIDateTimeSysTimeStamp", err, true, nullptr, [&](std::vector<ErrRec>&) {
    DateTimeD* d = static_cast<DateTimeD*>(h);
    d->v = dtNow();
    // Without this flag OCIDateTimeToText would refuse the descriptor as never filled.
    d->bSet = true;
    return OCI_SUCCESS;
  });
}

OS_EXPORT sword OCIDateTimeToText(void* hndl, OCIError* err, const OCIDateTime* date, const OraText* fmt,
                                  ub1 fmt_length, ub1 fsprec, const OraText* lang_name, size_t lang_length,
                                  ub4* buf_size, OraText* buf) {
  (void)lang_name;
  (void)lang_length;
  if (!pEnvOf(hndl)) return OCI_INVALID_HANDLE;
  Handle* h = pLookup(date);
  if (!h || h->type < OCI_DTYPE_DATE || h->type > OCI_DTYPE_TIMESTAMP_LTZ) return OCI_INVALID_HANDLE;
  return iRun("OCIDateTimeToText", err, true, nullptr, [&](std::vector<ErrRec>&) {
    DateTimeD* d = static_cast<DateTimeD*>(h);
    // A freshly allocated descriptor holds no time yet, so it is turned away before its value is
    // formatted.
    if (!d->bSet) vThrowOra(1841, "(full) year must be between -4713 and +9999, and not be 0");
    if (!buf_size || !buf) vThrowOra(21560, "buf");
    std::string f = fmt && fmt_length ? std::string((const char*)fmt, fmt_length)
                                      : std::string("DD-MON-RR HH.MI.SSXFF AM TZR");
    std::string out;
    // Unlike OCIDateToText, this passes the fractional seconds precision on to the formatter. The
    // size in buf_size again counts the terminator going in but not coming out.
    if (!bFormatDate(d->v, f, out, fsprec)) vThrowOra(1821);
    if (*buf_size < out.size() + 1) vThrowOra(21560, "buf_size");
    memcpy(buf, out.c_str(), out.size() + 1);
    *buf_size = (ub4)out.size();
    return OCI_SUCCESS;
  });
}

/*------------------------------------------------------------------------
** LOBs
*/
OS_EXPORT sword OCILobLocatorIsInit(OCIEnv* envhp, OCIError* errhp, const OCILobLocator* locp,
                                    boolean* is_initialized) {
  if (!pEnvOf(envhp)) return OCI_INVALID_HANDLE;
  Lob* lob = pLob(locp);
  if (!lob) return OCI_INVALID_HANDLE;
  // An uninitialised locator is a normal answer here and gives 0, whereas a pointer that is no
  // locator at all was refused above.
  return iRun("OCILobLocatorIsInit", errhp, true, nullptr, [&](std::vector<ErrRec>&) {
    if (!is_initialized) vThrowOra(21560, "is_initialized");
    *is_initialized = lob->bInit ? 1 : 0;
    return OCI_SUCCESS;
  });
}

OS_EXPORT sword OCILobFileExists(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* filep, boolean* flag) {
  SvcCtx* svc = pAs<SvcCtx>(svchp, OCI_HTYPE_SVCCTX);
  Lob* lob = pLob(filep);
  if (!svc || !lob) return OCI_INVALID_HANDLE;
  return iRun("OCILobFileExists", errhp, true, nullptr, [&](std::vector<ErrRec>&) {
    if (!flag) vThrowOra(21560, "flag");
    *flag = bFileExists(pSessionOf(svc), lob) ? 1 : 0;
    return OCI_SUCCESS;
  });
}

OS_EXPORT sword OCILobFileGetName(OCIEnv* envhp, OCIError* errhp, const OCILobLocator* filep, OraText* dir_alias,
                                  ub2* d_length, OraText* filename, ub2* f_length) {
  if (!pEnvOf(envhp)) return OCI_INVALID_HANDLE;
  Lob* lob = pLob(filep);
  if (!lob) return OCI_INVALID_HANDLE;
  return iRun("OCILobFileGetName", errhp, true, nullptr, [&](std::vector<ErrRec>&) {
    // Only an initialised BFILE carries a directory and a file name; another locator gives 22275.
    if (!lob->bInit || lob->lobType != SQLT_BFILEE) vThrowOra(22275);
    if (!dir_alias || !d_length || !filename || !f_length) vThrowOra(21560, "dir_alias");
    // Both sizes are tested before the first copy, so a failure writes neither name. The
    // terminator is optional: a directory of 3 characters fits a size of 3, and gets its zero only
    // from 4 upwards.
    if (*d_length < lob->szDir.size() || *f_length < lob->szFile.size()) vThrowOra(21560, "d_length");
    memcpy(dir_alias, lob->szDir.data(), lob->szDir.size());
    if (*d_length > lob->szDir.size()) dir_alias[lob->szDir.size()] = 0;
    memcpy(filename, lob->szFile.data(), lob->szFile.size());
    if (*f_length > lob->szFile.size()) filename[lob->szFile.size()] = 0;
    *d_length = (ub2)lob->szDir.size();
    *f_length = (ub2)lob->szFile.size();
    return OCI_SUCCESS;
  });
}

OS_EXPORT sword OCILobGetLength2(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, oraub8* lenp) {
  SvcCtx* svc = pAs<SvcCtx>(svchp, OCI_HTYPE_SVCCTX);
  Lob* lob = pLob(locp);
  if (!svc || !lob) return OCI_INVALID_HANDLE;
  return iRun("OCILobGetLength2", errhp, true, nullptr, [&](std::vector<ErrRec>&) {
    // Both length calls pass the real length through iShrunkLength, so they agree with each other
    // on a LOB whose length is being altered that way.
    if (!lenp) vThrowOra(21560, "lenp");
    *lenp = iShrunkLength(iLobLength(pSessionOf(svc), lob));
    return OCI_SUCCESS;
  });
}

OS_EXPORT sword OCILobGetStorageLimit(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* lobp, oraub8* limitp) {
  SvcCtx* svc = pAs<SvcCtx>(svchp, OCI_HTYPE_SVCCTX);
  Lob* lob = pLob(lobp);
  if (!svc || !lob) return OCI_INVALID_HANDLE;
  return iRun("OCILobGetStorageLimit", errhp, true, nullptr, [&](std::vector<ErrRec>&) {
    if (!limitp) vThrowOra(21560, "limitp");
    // The locator must be initialised, but the limit itself is the same for all of them:
    // 35184372080640 bytes. That exceeds 32 bits, hence the ULL constants.
    if (!lob->bInit) vThrowOra(22275);
    // (4 GB - 1) chunks of 8192 bytes, as a database with 8 KB blocks
    *limitp = 4294967295ULL * 8192ULL;
    return OCI_SUCCESS;
  });
}

OS_EXPORT sword OCILobGetLength(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, ub4* lenp) {
  SvcCtx* svc = pAs<SvcCtx>(svchp, OCI_HTYPE_SVCCTX);
  Lob* lob = pLob(locp);
  if (!svc || !lob) return OCI_INVALID_HANDLE;
  return iRun("OCILobGetLength", errhp, true, nullptr, [&](std::vector<ErrRec>&) {
    if (!lenp) vThrowOra(21560, "lenp");
    ub8 n = iShrunkLength(iLobLength(pSessionOf(svc), lob));
    // The length is compared while still 64 bits wide, because 4294967296 would turn into 0 in the
    // narrow result; 4294967295 is the largest that passes.
    if (n > 0xFFFFFFFFULL) vThrowOra(22288, "GETLENGTH");
    *lenp = (ub4)n;
    return OCI_SUCCESS;
  });
}

#ifndef OS_OMIT_LOBREAD2
OS_EXPORT sword OCILobRead2(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, oraub8* byte_amtp,
                            oraub8* char_amtp, oraub8 offset, void* bufp, oraub8 bufl, ub1 piece, void* ctxp,
                            OCICallbackLobRead2 cbfp, ub2 csid, ub1 csfrm) {
  SvcCtx* svc = pAs<SvcCtx>(svchp, OCI_HTYPE_SVCCTX);
  Lob* lob = pLob(locp);
  if (!svc || !lob) return OCI_INVALID_HANDLE;
  return iRun("OCILobRead2", errhp, true, nullptr, [&](std::vector<ErrRec>&) {
    // The byte and character amounts are handed on as the caller's own pointers, unlike in
    // OCILobRead, which has one amount and must split it first.
    return iLobRead(pSessionOf(svc), lob, byte_amtp, char_amtp, offset, bufp, bufl, piece, ctxp, cbfp,
                    nullptr, csid, csfrm);
  });
}
#endif

#ifndef OS_OMIT_LOBARRAYREAD
OS_EXPORT sword OCILobArrayRead(OCISvcCtx* svchp, OCIError* errhp, ub4* array_iter, OCILobLocator** lobp_arr,
                                oraub8* byte_amt_arr, oraub8* char_amt_arr, oraub8* offset_arr, void** bufp_arr,
                                oraub8* bufl_arr, ub1 piece, void* ctxp, OCICallbackLobArrayRead cbfp, ub2 csid,
                                ub1 csfrm) {
  SvcCtx* svc = pAs<SvcCtx>(svchp, OCI_HTYPE_SVCCTX);
  if (!svc) return OCI_INVALID_HANDLE;
  // every locator of the array is a handle argument like any other
  if (array_iter && lobp_arr)
    for (ub4 i = 0; i < *array_iter; i++)
      if (!pLob(lobp_arr[i])) return OCI_INVALID_HANDLE;
  return iRun("OCILobArrayRead", errhp, true, nullptr, [&](std::vector<ErrRec>&) {
    // A null count or locator array skips the check above and is passed on as it is. With both
    // given, one bad locator has already refused the whole call before anything was read.
    return iLobArrayRead(pSessionOf(svc), array_iter, lobp_arr, byte_amt_arr, char_amt_arr, offset_arr, bufp_arr,
                         bufl_arr, piece, ctxp, cbfp, csid, csfrm);
  });
}
#endif

OS_EXPORT sword OCILobRead(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, ub4* amtp, ub4 offset,
                           void* bufp, ub4 bufl, void* ctxp, OCICallbackLobRead cbfp, ub2 csid, ub1 csfrm) {
  SvcCtx* svc = pAs<SvcCtx>(svchp, OCI_HTYPE_SVCCTX);
  Lob* lob = pLob(locp);
  if (!svc || !lob) return OCI_INVALID_HANDLE;
  return iRun("OCILobRead", errhp, true, nullptr, [&](std::vector<ErrRec>&) {
    // the amount counts characters of a CLOB, bytes otherwise; 0 reads all
    ub8 amt = amtp ? *amtp : 0;
    // The two largest 32-bit amounts are treated like 0 and so read to the end as well.
    if (amt == 0xFFFFFFFFu || amt == 0xFFFFFFFEu) amt = 0;
    // The single amount goes into one of the two counters and the other stays 0: an amount of 100
    // means 100 characters for a CLOB and 100 bytes for a BLOB or BFILE.
    ub8 byteAmt = lob->lobType == SQLT_CLOB ? 0 : amt;
    ub8 charAmt = lob->lobType == SQLT_CLOB ? amt : 0;
    // in polling mode a call after OCI_NEED_DATA continues the read
    ub1 piece = !cbfp && lob->bPolling ? OCI_NEXT_PIECE : OCI_FIRST_PIECE;
    sword st = iLobRead(pSessionOf(svc), lob, &byteAmt, &charAmt, offset, bufp, bufl, piece, ctxp,
                        nullptr, cbfp, csid, csfrm);
    // What comes back is the byte count, for a CLOB too, so the variable changes its unit during
    // the call. It is left alone if iLobRead throws.
    if (amtp) *amtp = (ub4)byteAmt;
    return st;
  });
}

OS_EXPORT sword OCILobCreateTemporary(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp, ub2 csid, ub1 csfrm,
                                      ub1 lobtype, boolean cache, OCIDuration duration) {
  SvcCtx* svc = pAs<SvcCtx>(svchp, OCI_HTYPE_SVCCTX);
  Lob* lob = pLob(locp);
  if (!svc || !lob) return OCI_INVALID_HANDLE;
  (void)csid;
  (void)cache;
  (void)duration;
  return iRun("OCILobCreateTemporary", errhp, true, nullptr, [&](std::vector<ErrRec>&) {
    // Called just for its checks, and its result is not used: an error thrown for the service
    // context ends the call before the locator is changed.
    pSessionOf(svc);
    if (lobtype != OCI_TEMP_BLOB && lobtype != OCI_TEMP_CLOB) vThrowOra(21560, "lobtype");
    vLobCreateTemporary(lob, csfrm, lobtype);
    return OCI_SUCCESS;
  });
}

OS_EXPORT sword OCILobFreeTemporary(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp) {
  SvcCtx* svc = pAs<SvcCtx>(svchp, OCI_HTYPE_SVCCTX);
  Lob* lob = pLob(locp);
  if (!svc || !lob) return OCI_INVALID_HANDLE;
  return iRun("OCILobFreeTemporary", errhp, true, nullptr, [&](std::vector<ErrRec>&) {
    vLobFreeTemporary(lob);
    return OCI_SUCCESS;
  });
}

OS_EXPORT sword OCILobIsTemporary(OCIEnv* envp, OCIError* errhp, OCILobLocator* locp, boolean* is_temporary) {
  if (!pEnvOf(envp)) return OCI_INVALID_HANDLE;
  Lob* lob = pLob(locp);
  if (!lob) return OCI_INVALID_HANDLE;
  return iRun("OCILobIsTemporary", errhp, true, nullptr, [&](std::vector<ErrRec>&) {
    // The answer is 1 only for a locator that is both initialised and temporary; an uninitialised
    // one gives 0 and no error.
    if (!is_temporary) vThrowOra(21560, "is_temporary");
    *is_temporary = lob->bInit && lob->bTemp ? 1 : 0;
    return OCI_SUCCESS;
  });
}

OS_EXPORT sword OCILobLocatorAssign(OCISvcCtx* svchp, OCIError* errhp, const OCILobLocator* src_locp,
                                    OCILobLocator** dst_locpp) {
  SvcCtx* svc = pAs<SvcCtx>(svchp, OCI_HTYPE_SVCCTX);
  Lob* src = pLob(src_locp);
  if (!svc || !src || !dst_locpp) return OCI_INVALID_HANDLE;
  // A null destination asks for a new locator. One that is not null must be live and is reused, so
  // the caller's variable has to be initialised either way.
  Lob* dst = nullptr;
  if (*dst_locpp) {
    dst = pLob(*dst_locpp);
    if (!dst) return OCI_INVALID_HANDLE;
  }
  return iRun("OCILobLocatorAssign", errhp, true, nullptr, [&](std::vector<ErrRec>&) {
    if (!dst) {
      // The new locator copies the source's descriptor type, so a BFILE source gives a file
      // locator. The caller gets it before the assignment runs and can free it, with that same
      // type, even if vLobAssign throws.
      dst = pNewHandle<Lob>(svc->env, src->type);
      *dst_locpp = reinterpret_cast<OCILobLocator*>(dst);
    }
    vLobAssign(dst, src);
    return OCI_SUCCESS;
  });
}

/*------------------------------------------------------------------------
** Threads: keys are POSIX thread keys (their destructor runs when a thread
** with a non-null value ends); mutexes are plain mutexes.
*/
namespace {
// Guards both sets below. It is held just for the lookup or change of a set, not while a key or
// mutex is created or deleted.
std::mutex gThreadObjs;
// The sets hold the pointers given out and not yet destroyed. They let a caller's pointer be
// tested by value before it is dereferenced.
std::unordered_set<const void*> gKeys, gMutexes;

// Stricter than pEnvOf: the thread calls take an environment or a session, and other handles are
// refused even if they belong to an environment.
bool bThreadHandle(void* hndl) {
  Handle* h = pLookup(hndl);
  return h && (h->type == OCI_HTYPE_ENV || h->type == OCI_HTYPE_SESSION);
}
}  // namespace

OS_EXPORT void OCIThreadProcessInit(void) {}

OS_EXPORT sword OCIThreadInit(void* hndl, OCIError* err) {
  if (!bThreadHandle(hndl)) return OCI_INVALID_HANDLE;
  // Start and end of thread support need no work here; beyond the handle checks only the fault
  // call can change the result.
  return iRun("OCIThreadInit", err, false, nullptr, [&](std::vector<ErrRec>&) { return OCI_SUCCESS; });
}

OS_EXPORT sword OCIThreadTerm(void* hndl, OCIError* err) {
  if (!bThreadHandle(hndl)) return OCI_INVALID_HANDLE;
  return iRun("OCIThreadTerm", err, false, nullptr, [&](std::vector<ErrRec>&) { return OCI_SUCCESS; });
}

OS_EXPORT sword OCIThreadKeyInit(void* hndl, OCIError* err, OCIThreadKey** key, OCIThreadKeyDestFunc destFn) {
  if (!bThreadHandle(hndl) || !key) return OCI_INVALID_HANDLE;
  return iRun("OCIThreadKeyInit", err, false, nullptr, [&](std::vector<ErrRec>&) {
    auto* k = new ThreadKey();
    if (pthread_key_create(&k->key, destFn) != 0) {
      // The object has no owner yet and the throw would lose it, so it is deleted first. It is
      // listed in gKeys only once the system key exists.
      delete k;
      vThrowOra(4030, "a thread key");
    }
    {
      std::lock_guard<std::mutex> lk(gThreadObjs);
      gKeys.insert(k);
    }
    *key = reinterpret_cast<OCIThreadKey*>(k);
    return OCI_SUCCESS;
  });
}

OS_EXPORT sword OCIThreadKeyDestroy(void* hndl, OCIError* err, OCIThreadKey** key) {
  if (!bThreadHandle(hndl) || !key) return OCI_INVALID_HANDLE;
  {
    std::lock_guard<std::mutex> lk(gThreadObjs);
    // Testing the set first means that a null or already destroyed key is refused without being
    // touched. The caller's variable is cleared on success, so destroying the same variable twice
    // ends here.
    if (!gKeys.count(*key)) return OCI_INVALID_HANDLE;
  }
  return iRun("OCIThreadKeyDestroy", err, false, nullptr, [&](std::vector<ErrRec>&) {
    auto* k = reinterpret_cast<ThreadKey*>(*key);
    {
      std::lock_guard<std::mutex> lk(gThreadObjs);
      // The entry goes before the memory does, so the set never lists a deleted key.
      gKeys.erase(k);
    }
    // POSIX runs no destructors when a key is deleted. Values that threads still hold under it
    // must be released by the caller beforehand.
    pthread_key_delete(k->key);
    delete k;
    *key = nullptr;
    return OCI_SUCCESS;
  });
}

OS_EXPORT sword OCIThreadKeySet(void* hndl, OCIError* err, OCIThreadKey* key, void* value) {
  if (!bThreadHandle(hndl)) return OCI_INVALID_HANDLE;
  {
    std::lock_guard<std::mutex> lk(gThreadObjs);
    if (!gKeys.count(key)) return OCI_INVALID_HANDLE;
  }
  return iRun("OCIThreadKeySet", err, false, nullptr, [&](std::vector<ErrRec>&) {
    // The value belongs to the calling thread alone. Storing null means that the key's destructor
    // will not run for this thread when it ends.
    pthread_setspecific(reinterpret_cast<ThreadKey*>(key)->key, value);
    return OCI_SUCCESS;
  });
}

OS_EXPORT sword OCIThreadKeyGet(void* hndl, OCIError* err, OCIThreadKey* key, void** pValue) {
  if (!bThreadHandle(hndl) || !pValue) return OCI_INVALID_HANDLE;
  {
    std::lock_guard<std::mutex> lk(gThreadObjs);
    if (!gKeys.count(key)) return OCI_INVALID_HANDLE;
  }
  // A thread that has not set a value reads null, which is a success and looks the same as a
  // stored null.
  return iRun("OCIThreadKeyGet", err, false, nullptr, [&](std::vector<ErrRec>&) {
    *pValue = pthread_getspecific(reinterpret_cast<ThreadKey*>(key)->key);
    return OCI_SUCCESS;
  });
}

OS_EXPORT sword OCIThreadMutexInit(void* hndl, OCIError* err, OCIThreadMutex** mutex) {
  if (!bThreadHandle(hndl) || !mutex) return OCI_INVALID_HANDLE;
  return iRun("OCIThreadMutexInit", err, false, nullptr, [&](std::vector<ErrRec>&) {
    auto* m = new ThreadMutex();
    {
      // Listing the mutex is what makes the pointer acceptable to OCIThreadMutexDestroy later.
      std::lock_guard<std::mutex> lk(gThreadObjs);
      gMutexes.insert(m);
    }
    *mutex = reinterpret_cast<OCIThreadMutex*>(m);
    return OCI_SUCCESS;
  });
}

OS_EXPORT sword OCIThreadMutexDestroy(void* hndl, OCIError* err, OCIThreadMutex** mutex) {
  if (!bThreadHandle(hndl) || !mutex) return OCI_INVALID_HANDLE;
  {
    std::lock_guard<std::mutex> lk(gThreadObjs);
    // Works like the check in OCIThreadKeyDestroy: the pointer is only compared, so null or a
    // destroyed mutex is refused without being read.
    if (!gMutexes.count(*mutex)) return OCI_INVALID_HANDLE;
  }
  return iRun("OCIThreadMutexDestroy", err, false, nullptr, [&](std::vector<ErrRec>&) {
    auto* m = reinterpret_cast<ThreadMutex*>(*mutex);
    {
      std::lock_guard<std::mutex> lk(gThreadObjs);
      gMutexes.erase(m);
    }
    // No thread may hold or wait for the mutex at this point, since destroying one in use is
    // undefined.
    delete m;
    *mutex = nullptr;
    return OCI_SUCCESS;
  });
}

/*------------------------------------------------------------------------
** Control of the stand-in for tests that load it in-process: replaces the
** fault rules (the syntax of OCISERVER_FAULTS). Not part of the interface.
*/
OS_EXPORT void ociserverSetFaults(const char* rules) { vSetFaults(rules ? rules : ""); }
