/*
** The registry of live handles and the error texts of the stand-in.
**
** Every handle and descriptor the library hands out is registered here, so
** an entry point can tell a live handle of the right type from a freed or
** foreign pointer (OCI_INVALID_HANDLE, never a crash). Handle records are
** allocated through the memory callbacks of their environment, as the real
** library does, so a caller's counted allocator sees them.
**
** Error texts: "ORA-%05d: <message>\n" with the interface's standard message
** for the codes the stand-in raises (codes of the client's number and date
** functions carry the prefix "OCI-").
**
** Thread-safety: the registry is split by handle address into shards, each
** with its own mutex on a cache line of its own: every call checks its
** handles, and sessions calling on different threads then seldom meet at a
** lock. One more mutex guards the links between environments and their
** handles (taken only when handles are made and freed).
*/
#include "ociserver/osCommon.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace os {

namespace {
struct alignas(64) Shard {
  std::mutex m;
  std::unordered_map<const void*, Handle*> live;
};
constexpr int kShardBits = 6;
Shard gShards[1 << kShardBits];
std::mutex gChildren;  // guards Env::children

Shard& shardOf(const void* p) {
  // the top bits of a multiplicative hash of the address
  auto x = (unsigned long long)reinterpret_cast<uintptr_t>(p);
  return gShards[(x * 0x9E3779B97F4A7C15ULL) >> (64 - kShardBits)];
}

struct Msg {
  int code;
  const char* text;
};
// Standard texts of the codes the stand-in raises; "%s" takes the detail.
const Msg kMsgs[] = {
    {1, "unique constraint (%s) violated"},
    {18, "maximum number of sessions exceeded"},
    {54, "resource busy and acquire with NOWAIT specified or timeout expired"},
    {96, "invalid value %s"},
    {600, "internal error code, arguments: [%s]"},
    {900, "invalid SQL statement"},
    {904, "%s: invalid identifier"},
    {907, "missing right parenthesis"},
    {913, "too many values"},
    {932, "inconsistent datatypes"},
    {942, "table or view does not exist"},
    {955, "name is already used by an existing object"},
    {1002, "fetch out of sequence"},
    {1007, "variable not in select list"},
    {1008, "not all variables bound"},
    {1012, "not logged on"},
    {1013, "user requested cancel of current operation"},
    {1017, "invalid username/password; logon denied"},
    {1031, "insufficient privileges"},
    {1033, "ORACLE initialization or shutdown in progress"},
    {1034, "ORACLE not available"},
    {1035, "ORACLE only available to users with RESTRICTED SESSION privilege"},
    {1036, "illegal variable name/number"},
    {1089, "immediate shutdown in progress - no operations are permitted"},
    {1400, "cannot insert NULL into (%s)"},
    {1403, "no data found"},
    {1405, "fetched column value is NULL"},
    {1406, "fetched column value was truncated"},
    {1422, "exact fetch returns more than requested number of rows"},
    {1424, "missing or illegal character following the escape character"},
    {1425, "escape character must be character string of length 1"},
    {1426, "numeric overflow"},
    {1410, "invalid ROWID"},
    {1418, "specified index does not exist"},
    {1435, "user does not exist"},
    {1436, "CONNECT BY loop in user data"},
    {1442, "column to be modified to NOT NULL is already NOT NULL"},
    {1451, "column to be modified to NULL cannot be modified to NULL"},
    {1455, "converting column overflows integer datatype"},
    {1456, "may not perform insert/delete/update operation inside a READ ONLY transaction"},
    {1460, "unimplemented or unreasonable conversion requested"},
    {1481, "invalid number format model"},
    {1722, "invalid number"},
    {1821, "date format not recognized"},
    {1841, "(full) year must be between -4713 and +9999, and not be 0"},
    {1830, "date format picture ends before converting entire input string"},
    {1858, "a non-numeric character was found where a numeric was expected"},
    {1861, "literal does not match format string"},
    {2290, "check constraint (%s) violated"},
    {2296, "cannot enable (%s) - null values found"},
    {2291, "integrity constraint (%s) violated - parent key not found"},
    {2292, "integrity constraint (%s) violated - child record found"},
    {2429, "cannot drop index used for enforcement of unique/primary key"},
    {3113, "end-of-file on communication channel"},
    {3114, "not connected to ORACLE"},
    {4030, "out of process memory when trying to allocate %s bytes"},
    {6502, "PL/SQL: numeric or value error"},
    {6550, "line %s"},
    {12154, "TNS:could not resolve the connect identifier specified"},
    {12514, "TNS:listener does not currently know of service requested in connect descriptor"},
    {12541, "TNS:no listener"},
    {12545, "Connect failed because target host or object does not exist"},
    {12560, "TNS:protocol adapter error"},
    {21560, "argument %s is null, invalid, or out of range"},
    {22062, "invalid input string [%s]"},
    {22065, "number to text translation for the given format causes overflow"},
    {22275, "invalid LOB locator specified"},
    {22285, "non-existent directory or file for %s operation"},
    {22288, "file or LOB operation %s failed"},
    {24309, "already connected to a server"},
    {24313, "user already authenticated"},
    {24315, "illegal attribute type"},
    {24316, "illegal handle type"},
    {24333, "zero iteration count"},
    {24334, "no descriptor for this position"},
    {24337, "statement handle not prepared"},
    {24338, "statement handle not executed"},
    {24345, "A Truncation or null fetch error occurred"},
    {24347, "Warning of a NULL column in an aggregate function"},
    {24374, "define not done before fetch or execute and fetch"},
    {24391, "invalid fetch operation"},
    {25401, "can not continue fetches"},
    {25408, "can not safely replay call"},
    {28000, "the account is locked"},
    {28001, "the password has expired"},
    {28002, "the password will expire within %s days"},
    {28009, "connection as SYS should be as SYSDBA or SYSOPER"},
};

const char* szStdText(int code) {
  for (const Msg& m : kMsgs)
    if (m.code == code) return m.text;
  return nullptr;
}
}  // namespace

std::string szOraText(int code, const std::string& detail) {
  // the interface's own functions (numbers, dates, arguments) report "OCI-"
  bool oci = (code >= 21500 && code < 21700) || (code >= 22050 && code < 22100);
  char head[32];
  snprintf(head, sizeof head, "%s-%05d: ", oci ? "OCI" : "ORA", code);
  std::string out = head;
  const char* std = szStdText(code);
  if (!std) {
    out += detail.empty() ? "stand-in error" : detail;
  } else {
    std::string t = std;
    size_t at = t.find("%s");
    if (at != std::string::npos) {
      t.replace(at, 2, detail);
    } else if (!detail.empty()) {
      t += " ";
      t += detail;
    }
    out += t;
  }
  out += "\n";
  return out;
}

void vThrowOra(int code, const std::string& detail) {
  OraError e;
  e.status = OCI_ERROR;
  e.recs.push_back({code, szOraText(code, detail)});
  throw e;
}

void vThrowStatus(sword status, const std::vector<int>& codes) {
  OraError e;
  e.status = status;
  for (int c : codes) e.recs.push_back({c, szOraText(c)});
  throw e;
}

int iOraFromMessage(const char* msg) {
  if (!msg) return 0;
  const char* p = strstr(msg, "ORA-");
  if (!p) return 0;
  return atoi(p + 4);
}

/*------------------------------------------------------------------------
** Registry
*/
void* pvEnvAlloc(Env* env, size_t n) {
  if (env && env->pfMalloc) return env->pfMalloc(env->ctx, n);
  return malloc(n);
}

void vEnvFree(Env* env, void* p) {
  if (env && env->pfFree) env->pfFree(env->ctx, p);
  else free(p);
}

void vRegister(Handle* h, Env* env) {
  if (env) {
    std::lock_guard<std::mutex> lk(gChildren);
    env->children.insert(h);
  }
  Shard& sh = shardOf(h);
  std::lock_guard<std::mutex> lk(sh.m);
  sh.live[h] = h;
}

Handle* pLookup(const void* p) {
  if (!p) return nullptr;
  Shard& sh = shardOf(p);
  std::lock_guard<std::mutex> lk(sh.m);
  auto it = sh.live.find(p);
  if (it == sh.live.end() || it->second->magic != kMagic) return nullptr;
  return it->second;
}

// Removes one handle from the registry and destroys it; children of a
// statement (binds, defines, params) go with it.
static void vDestroy(Handle* h) {
  Env* env = h->env;
  OCIFreeFunc pfFree = nullptr;
  void* ctx = nullptr;
  if (h->type == OCI_HTYPE_ENV) {
    Env* self = static_cast<Env*>(h);
    pfFree = self->pfFree;
    ctx = self->ctx;
  }
  {
    Shard& sh = shardOf(h);
    std::lock_guard<std::mutex> lk(sh.m);
    sh.live.erase(h);
  }
  if (env) {
    std::lock_guard<std::mutex> lk(gChildren);
    env->children.erase(h);
  }
  // The type is read before the destructor runs: the object is gone after it.
  const ub4 type = h->type;
  h->magic = kDeadMagic;
  h->~Handle();
  if (type == OCI_HTYPE_ENV || !env) {
    if (pfFree) pfFree(ctx, h);
    else free(h);
  } else {
    vEnvFree(env, h);
  }
}

void vFreeHandle(Handle* h) {
  if (h->type == OCI_HTYPE_ENV) {
    // everything made from the environment goes first: statements (with
    // their binds and defines) before sessions, sessions before servers
    Env* env = static_cast<Env*>(h);
    static const ub4 order[] = {OCI_HTYPE_STMT,   OCI_DTYPE_LOB,     OCI_DTYPE_FILE,
                                OCI_HTYPE_SVCCTX, OCI_HTYPE_SESSION, OCI_HTYPE_TRANS,
                                OCI_HTYPE_SERVER, 0};
    for (ub4 t : order) {
      for (;;) {
        Handle* victim = nullptr;
        {
          std::lock_guard<std::mutex> lk(gChildren);
          for (Handle* c : env->children) {
            if ((t == 0 || c->type == t) && c->owner == nullptr) {
              victim = c;
              break;
            }
          }
        }
        if (!victim) break;
        vFreeHandle(victim);
      }
    }
    vDestroy(h);
    return;
  }
  if (h->type == OCI_HTYPE_STMT) {
    Stmt* st = static_cast<Stmt*>(h);
    // Its cursor goes under the links' lock: a session ending on another
    // thread drops it there or no longer sees it (vUnlinkAll).
    vUnlinkStmt(st);
    for (Bind* b : st->binds) vDestroy(b);
    for (Define* d : st->defines)
      if (d) vDestroy(d);
    for (Param* p : st->params) vDestroy(p);
    st->binds.clear();
    st->defines.clear();
    st->params.clear();
  }
  vDestroy(h);
}

}  // namespace os
