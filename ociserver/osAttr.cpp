/*
** Attributes of handles and descriptors (OCIAttrGet/OCIAttrSet), by handle
** type and attribute number, with the documented attribute data types.
** An attribute the stand-in does not keep for a handle type fails with
** ORA-24315 (illegal attribute type), so a caller never reads garbage.
**
** Text attributes are returned as a pointer into the handle (valid while the
** handle lives) with the length in *sizep; handle attributes of a service
** context are set with the handle itself as attributep.
*/
#include "ociserver/osCommon.h"

#include <cstring>

namespace os {

namespace {
// Writes v to the caller's variable. The template argument, which callers spell out, fixes how
// many bytes are written: vPut<ub2> writes exactly two, so changing it can overrun or half fill
// the caller's variable. memcpy is used because attributep is untyped and its alignment is
// unknown. sizep is optional and receives the byte count.
template <class T>
void vPut(void* attributep, ub4* sizep, T v) {
  // A null target raises ORA-21560 before anything is written, so *sizep is untouched as well.
  if (!attributep) vThrowOra(21560, "attributep");
  memcpy(attributep, &v, sizeof v);
  if (sizep) *sizep = sizeof v;
}

// Hands out the address of the string's own characters, so attributep must point to a pointer
// variable, not a text buffer. s has to be a member of a living handle: a temporary would leave
// the caller with a dangling pointer. Assigning the member later, as iAttrSet does, can invalidate
// a pointer handed out before.
void vPutText(void* attributep, ub4* sizep, const std::string& s) {
  if (!attributep) vThrowOra(21560, "attributep");
  const OraText* p = (const OraText*)s.c_str();
  memcpy(attributep, &p, sizeof p);
  // The length excludes the terminating zero: "BENCH" gives 5.
  if (sizep) *sizep = (ub4)s.size();
}

// Reads a numeric attribute given with its size (1, 2, 4 or 8 bytes; 0 takes
// the natural size T).
template <class T>
T vGet(const void* attributep, ub4 size) {
  // A number has no "unset" form here, so null raises an error, unlike szGetText, where null means
  // empty text.
  if (!attributep) vThrowOra(21560, "attributep");
  // The size describes the caller's variable, not T: the value is read at that width and then
  // converted. With T = ub1 and size 4, a stored 258 becomes 2, as only the low byte is kept.
  switch (size) {
    case 1: return (T) * (const ub1*)attributep;
    // Signed values pass through the unsigned type of the same width and come back intact: an sb2
    // of -127 is read as 65409 and converts to -127 again. Given in a narrower size, a negative
    // number would be zero-extended and turn positive.
    case 2: { ub2 v; memcpy(&v, attributep, 2); return (T)v; }
    case 4: { ub4 v; memcpy(&v, attributep, 4); return (T)v; }
    case 8: { ub8 v; memcpy(&v, attributep, 8); return (T)v; }
    // Sizes other than 1, 2, 4 and 8, not just 0, end here and read sizeof(T) bytes whatever the
    // caller passed.
    default: { T v; memcpy(&v, attributep, sizeof v); return v; }
  }
}

// Takes exactly size bytes, so the text needs no terminating zero, and a size of 0 gives an empty
// string. Null also gives an empty string, whatever the size, which is how a caller clears a text
// attribute. The result is a copy, so the caller may reuse its buffer.
std::string szGetText(const void* attributep, ub4 size) {
  if (!attributep) return {};
  return std::string((const char*)attributep, size);
}
}  // namespace

// h->type decides which static_cast is made, so the tag must match the object's real class, and h
// must not be null. A known attribute returns from its case; an unknown one breaks out of both
// switches and reaches the error at the end.
sword iAttrGet(Handle* h, void* attributep, ub4* sizep, ub4 attr) {
  switch (h->type) {
    case OCI_HTYPE_ENV: {
      Env* e = static_cast<Env*>(h);
      switch (attr) {
        case OCI_ATTR_ENV_CHARSET_ID: vPut<ub2>(attributep, sizep, e->csid); return OCI_SUCCESS;
        case OCI_ATTR_ENV_NCHARSET_ID: vPut<ub2>(attributep, sizep, e->ncsid); return OCI_SUCCESS;
        // Reports one bit of the environment's mode as 1 or 0, not the mode itself.
        case OCI_ATTR_OBJECT: vPut<boolean>(attributep, sizep, (e->mode & OCI_OBJECT) ? 1 : 0); return OCI_SUCCESS;
      }
      break;
    }
    case OCI_HTYPE_SERVER: {
      Server* s = static_cast<Server*>(h);
      switch (attr) {
        case OCI_ATTR_SERVER_STATUS:
          vPut<ub4>(attributep, sizep, s->bAttached ? OCI_SERVER_NORMAL : OCI_SERVER_NOT_CONNECTED);
          return OCI_SUCCESS;
        case OCI_ATTR_FOCBK: {
          if (!attributep) vThrowOra(21560, "attributep");
          // The callback structure is copied out whole, so the caller must supply room for all of
          // it, not for a pointer.
          memcpy(attributep, &s->focbk, sizeof s->focbk);
          if (sizep) *sizep = sizeof s->focbk;
          return OCI_SUCCESS;
        }
        case OCI_ATTR_EXTERNAL_NAME: vPutText(attributep, sizep, s->szExternalName); return OCI_SUCCESS;
        case OCI_ATTR_INTERNAL_NAME: vPutText(attributep, sizep, s->szInternalName); return OCI_SUCCESS;
        case OCI_ATTR_ENV: vPut<void*>(attributep, sizep, s->env); return OCI_SUCCESS;
      }
      break;
    }
    case OCI_HTYPE_SVCCTX: {
      SvcCtx* s = static_cast<SvcCtx*>(h);
      switch (attr) {
        // Handle attributes give the stored pointer itself, not a copy of the handle. After
        // iAttrSet was given null, this succeeds and yields a null pointer.
        case OCI_ATTR_SERVER: vPut<void*>(attributep, sizep, s->server); return OCI_SUCCESS;
        case OCI_ATTR_SESSION: vPut<void*>(attributep, sizep, s->session); return OCI_SUCCESS;
        case OCI_ATTR_TRANS: vPut<void*>(attributep, sizep, s->trans); return OCI_SUCCESS;
        case OCI_ATTR_ENV: vPut<void*>(attributep, sizep, s->env); return OCI_SUCCESS;
      }
      break;
    }
    case OCI_HTYPE_SESSION: {
      Session* s = static_cast<Session*>(h);
      switch (attr) {
        // While db is set the name comes from szUser, otherwise from szUserAttr. iAttrSet writes
        // only szUserAttr, so setting a name while db is set does not change what is read here.
        case OCI_ATTR_USERNAME: vPutText(attributep, sizep, s->db ? s->szUser : s->szUserAttr); return OCI_SUCCESS;
        case OCI_ATTR_CLIENT_IDENTIFIER: vPutText(attributep, sizep, s->szClientId); return OCI_SUCCESS;
        case OCI_ATTR_DEFAULT_LOBPREFETCH_SIZE: vPut<ub4>(attributep, sizep, s->iDefaultLobPrefetch); return OCI_SUCCESS;
      }
      break;
    }
    case OCI_HTYPE_TRANS: {
      Trans* t = static_cast<Trans*>(h);
      if (attr == OCI_ATTR_TRANS_NAME) {
        vPutText(attributep, sizep, t->szName);
        return OCI_SUCCESS;
      }
      break;
    }
    case OCI_HTYPE_STMT: {
      Stmt* st = static_cast<Stmt*>(h);
      switch (attr) {
        case OCI_ATTR_STMT_TYPE:
          // The type has a meaning only after a prepare, so an unprepared statement raises
          // ORA-24337 rather than reporting a stale or default value.
          if (!st->bPrepared) vThrowOra(24337);
          vPut<ub2>(attributep, sizep, st->stmtType);
          return OCI_SUCCESS;
        case OCI_ATTR_ROW_COUNT: vPut<ub4>(attributep, sizep, st->rowCount); return OCI_SUCCESS;
        case OCI_ATTR_ROWS_FETCHED: vPut<ub4>(attributep, sizep, st->rowsFetched); return OCI_SUCCESS;
        case OCI_ATTR_PARAM_COUNT: vPut<ub4>(attributep, sizep, (ub4)st->cols.size()); return OCI_SUCCESS;
        case OCI_ATTR_PREFETCH_ROWS: vPut<ub4>(attributep, sizep, st->prefetchRows); return OCI_SUCCESS;
        case OCI_ATTR_PREFETCH_MEMORY: vPut<ub4>(attributep, sizep, st->prefetchMemory); return OCI_SUCCESS;
        case OCI_ATTR_PARSE_ERROR_OFFSET: vPut<ub2>(attributep, sizep, st->parseErrorOffset); return OCI_SUCCESS;
        case OCI_ATTR_STATEMENT: vPutText(attributep, sizep, st->szText); return OCI_SUCCESS;
        // The position is the same counter as OCI_ATTR_ROW_COUNT.
        case OCI_ATTR_CURRENT_POSITION: vPut<ub4>(attributep, sizep, st->rowCount); return OCI_SUCCESS;
        case OCI_ATTR_SQLFNCODE: vPut<ub2>(attributep, sizep, 0); return OCI_SUCCESS;
        case OCI_ATTR_ENV: vPut<void*>(attributep, sizep, st->env); return OCI_SUCCESS;
      }
      break;
    }
    case OCI_HTYPE_DEFINE: {
      Define* d = static_cast<Define*>(h);
      switch (attr) {
        case OCI_ATTR_CHARSET_FORM: vPut<ub1>(attributep, sizep, d->csform); return OCI_SUCCESS;
        case OCI_ATTR_CHARSET_ID: vPut<ub2>(attributep, sizep, d->csid); return OCI_SUCCESS;
        case OCI_ATTR_PDPRC: vPut<ub2>(attributep, sizep, d->pdprc); return OCI_SUCCESS;
        case OCI_ATTR_PDSCL: vPut<sb2>(attributep, sizep, d->pdscl); return OCI_SUCCESS;
        case OCI_ATTR_LOBPREFETCH_SIZE: vPut<ub4>(attributep, sizep, d->lobPrefetch); return OCI_SUCCESS;
        case OCI_ATTR_LOBPREFETCH_LENGTH: vPut<boolean>(attributep, sizep, d->lobPrefetchLength); return OCI_SUCCESS;
        case OCI_ATTR_MAXDATA_SIZE: vPut<ub4>(attributep, sizep, d->maxdata); return OCI_SUCCESS;
      }
      break;
    }
    case OCI_HTYPE_BIND: {
      Bind* b = static_cast<Bind*>(h);
      switch (attr) {
        case OCI_ATTR_CHARSET_FORM: vPut<ub1>(attributep, sizep, b->csform); return OCI_SUCCESS;
        case OCI_ATTR_CHARSET_ID: vPut<ub2>(attributep, sizep, b->csid); return OCI_SUCCESS;
        case OCI_ATTR_MAXDATA_SIZE: vPut<ub4>(attributep, sizep, b->maxdata); return OCI_SUCCESS;
      }
      break;
    }
    case OCI_DTYPE_PARAM: {
      // Column descriptions can only be read: iAttrSet has no case for this type. The text
      // attributes below point into this Param's own column, hence the reference instead of a
      // copy.
      const ColDesc& c = static_cast<Param*>(h)->col;
      switch (attr) {
        case OCI_ATTR_DATA_SIZE: vPut<ub2>(attributep, sizep, c.size); return OCI_SUCCESS;
        case OCI_ATTR_DATA_TYPE: vPut<ub2>(attributep, sizep, c.type); return OCI_SUCCESS;
        case OCI_ATTR_DISP_SIZE: vPut<ub2>(attributep, sizep, c.size); return OCI_SUCCESS;
        case OCI_ATTR_NAME: vPutText(attributep, sizep, c.szName); return OCI_SUCCESS;
        // Precision is written as two bytes and scale as one, so the caller's variables need
        // different widths.
        case OCI_ATTR_PRECISION: vPut<sb2>(attributep, sizep, c.prec); return OCI_SUCCESS;
        case OCI_ATTR_SCALE: vPut<sb1>(attributep, sizep, c.scale); return OCI_SUCCESS;
        case OCI_ATTR_IS_NULL: vPut<ub1>(attributep, sizep, c.nullable); return OCI_SUCCESS;
        case OCI_ATTR_TYPE_NAME: vPutText(attributep, sizep, c.szTypeName); return OCI_SUCCESS;
        case OCI_ATTR_SCHEMA_NAME: vPutText(attributep, sizep, c.szSchemaName); return OCI_SUCCESS;
        case OCI_ATTR_CHAR_USED: vPut<ub1>(attributep, sizep, c.charUsed); return OCI_SUCCESS;
        case OCI_ATTR_CHAR_SIZE: vPut<ub2>(attributep, sizep, c.charSize); return OCI_SUCCESS;
        case OCI_ATTR_CHARSET_FORM: vPut<ub1>(attributep, sizep, c.csform); return OCI_SUCCESS;
        case OCI_ATTR_CHARSET_ID: vPut<ub2>(attributep, sizep, c.csid); return OCI_SUCCESS;
      }
      break;
    }
    case OCI_DTYPE_LOB:
    case OCI_DTYPE_FILE: {
      Lob* l = static_cast<Lob*>(h);
      if (attr == OCI_ATTR_LOBEMPTY) {
        // Gives 1 only for an initialized locator that has data of length zero. An uninitialized
        // locator, or one without data, gives 0, the same answer as a LOB with content.
        vPut<ub4>(attributep, sizep, l->bInit && l->data && l->data->empty() ? 1 : 0);
        return OCI_SUCCESS;
      }
      break;
    }
    default: break;
  }
  // Reached for handle types not listed above and for attributes not listed under their type.
  vThrowOra(24315);
}

// The counterpart of iAttrGet, with the same dispatch on h->type, but it accepts fewer attributes:
// environments, for example, have none to set. Text is copied into the handle, while handle
// attributes are kept as plain pointers.
sword iAttrSet(Handle* h, void* attributep, ub4 size, ub4 attr) {
  switch (h->type) {
    case OCI_HTYPE_SERVER: {
      Server* s = static_cast<Server*>(h);
      switch (attr) {
        case OCI_ATTR_FOCBK: {
          // The whole structure is read and size is not consulted. Null removes the callback by
          // clearing both members.
          if (attributep) memcpy(&s->focbk, attributep, sizeof s->focbk);
          else s->focbk = OCIFocbkStruct{nullptr, nullptr};
          return OCI_SUCCESS;
        }
        case OCI_ATTR_EXTERNAL_NAME: s->szExternalName = szGetText(attributep, size); return OCI_SUCCESS;
        case OCI_ATTR_INTERNAL_NAME: s->szInternalName = szGetText(attributep, size); return OCI_SUCCESS;
        // Accepted without reading the value or changing the handle; iAttrGet does not offer this
        // attribute for a server.
        case OCI_ATTR_NONBLOCKING_MODE: return OCI_SUCCESS;
      }
      break;
    }
    case OCI_HTYPE_SVCCTX: {
      SvcCtx* s = static_cast<SvcCtx*>(h);
      switch (attr) {
        case OCI_ATTR_SERVER: {
          // Null unlinks the server. The test below needs both pointers to tell that deliberate
          // null from a handle that pAs turned down; in the latter case the status is returned,
          // not thrown, and the old link stays.
          Server* srv = attributep ? pAs<Server>(attributep, OCI_HTYPE_SERVER) : nullptr;
          if (attributep && !srv) return OCI_INVALID_HANDLE;
          s->server = srv;
          return OCI_SUCCESS;
        }
        case OCI_ATTR_SESSION: {
          Session* ses = attributep ? pAs<Session>(attributep, OCI_HTYPE_SESSION) : nullptr;
          if (attributep && !ses) return OCI_INVALID_HANDLE;
          s->session = ses;
          return OCI_SUCCESS;
        }
        case OCI_ATTR_TRANS: {
          Trans* t = attributep ? pAs<Trans>(attributep, OCI_HTYPE_TRANS) : nullptr;
          if (attributep && !t) return OCI_INVALID_HANDLE;
          s->trans = t;
          return OCI_SUCCESS;
        }
      }
      break;
    }
    case OCI_HTYPE_SESSION: {
      Session* s = static_cast<Session*>(h);
      switch (attr) {
        case OCI_ATTR_USERNAME: s->szUserAttr = szGetText(attributep, size); return OCI_SUCCESS;
        // iAttrGet has no case for the password, so asking for it ends in ORA-24315.
        case OCI_ATTR_PASSWORD: s->szPasswordAttr = szGetText(attributep, size); return OCI_SUCCESS;
        case OCI_ATTR_CLIENT_IDENTIFIER: s->szClientId = szGetText(attributep, size); return OCI_SUCCESS;
        case OCI_ATTR_DEFAULT_LOBPREFETCH_SIZE: s->iDefaultLobPrefetch = vGet<ub4>(attributep, size); return OCI_SUCCESS;
      }
      break;
    }
    case OCI_HTYPE_TRANS: {
      Trans* t = static_cast<Trans*>(h);
      if (attr == OCI_ATTR_TRANS_NAME) {
        t->szName = szGetText(attributep, size);
        return OCI_SUCCESS;
      }
      break;
    }
    case OCI_HTYPE_STMT: {
      Stmt* st = static_cast<Stmt*>(h);
      switch (attr) {
        // A size of 0 reads four bytes, the natural width of ub4.
        case OCI_ATTR_PREFETCH_ROWS: st->prefetchRows = vGet<ub4>(attributep, size); return OCI_SUCCESS;
        case OCI_ATTR_PREFETCH_MEMORY: st->prefetchMemory = vGet<ub4>(attributep, size); return OCI_SUCCESS;
      }
      break;
    }
    case OCI_HTYPE_DEFINE: {
      Define* d = static_cast<Define*>(h);
      switch (attr) {
        // A size of 0 is replaced by the attribute's own width, here and in the define and bind
        // cases below, so callers may leave it out; a nonzero size is used as given.
        case OCI_ATTR_CHARSET_FORM: d->csform = vGet<ub1>(attributep, size ? size : 1); return OCI_SUCCESS;
        case OCI_ATTR_CHARSET_ID: d->csid = vGet<ub2>(attributep, size ? size : 2); return OCI_SUCCESS;
        case OCI_ATTR_PDPRC: d->pdprc = vGet<ub2>(attributep, size ? size : 2); return OCI_SUCCESS;
        case OCI_ATTR_PDSCL: d->pdscl = vGet<sb2>(attributep, size ? size : 2); return OCI_SUCCESS;
        case OCI_ATTR_LOBPREFETCH_SIZE: d->lobPrefetch = vGet<ub4>(attributep, size ? size : 4); return OCI_SUCCESS;
        case OCI_ATTR_LOBPREFETCH_LENGTH: d->lobPrefetchLength = vGet<boolean>(attributep, size ? size : 4); return OCI_SUCCESS;
        case OCI_ATTR_MAXDATA_SIZE: d->maxdata = vGet<ub4>(attributep, size ? size : 4); return OCI_SUCCESS;
      }
      break;
    }
    case OCI_HTYPE_BIND: {
      Bind* b = static_cast<Bind*>(h);
      switch (attr) {
        case OCI_ATTR_CHARSET_FORM: b->csform = vGet<ub1>(attributep, size ? size : 1); return OCI_SUCCESS;
        case OCI_ATTR_CHARSET_ID: b->csid = vGet<ub2>(attributep, size ? size : 2); return OCI_SUCCESS;
        case OCI_ATTR_MAXDATA_SIZE: b->maxdata = vGet<ub4>(attributep, size ? size : 4); return OCI_SUCCESS;
      }
      break;
    }
    case OCI_DTYPE_LOB:
    case OCI_DTYPE_FILE: {
      Lob* l = static_cast<Lob*>(h);
      if (attr == OCI_ATTR_LOBEMPTY) {
        // the locator becomes an empty LOB of the database
        l->bInit = true;
        // Earlier temporary or polling state must not survive, since the locator now stands for a
        // different LOB.
        l->bTemp = false;
        l->bPolling = false;
        // The pointer is replaced and the old string is left unmodified, so anything else sharing
        // it keeps its content. Together with bInit this makes iAttrGet report 1 for
        // OCI_ATTR_LOBEMPTY.
        l->data = std::make_shared<const std::string>();
        return OCI_SUCCESS;
      }
      break;
    }
    default: break;
  }
  vThrowOra(24315);
}

}  // namespace os
