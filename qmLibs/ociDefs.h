/*
** Declarations of the vendor's C call interface (OCI), written from its
** public documentation: scalar types, opaque handle types, the constants the
** database layer uses (handle and descriptor types, modes, attributes, data
** types, statuses, pieces) with their documented values, and the entry points
** the programs reach, both as prototypes and as function-pointer types.
**
** Users: qmLibs (the binding loads "libclntsh.so" with dlopen and fills a
** table of the pointer types below; it never links against the library) and
** the stand-in client library ociserver/, which exports the prototypes with C
** linkage. Because the values are the documented ones, the real client
** library works with the same declarations.
**
** Header only; no state. The table QM_OCI_ENTRY_POINTS lists the 56 entry
** points in the order in which the binding looks them up.
*/
#pragma once
#include <cstddef>
#include <cstdint>

/*-------------------------------------------------------------------------
** Scalar types of the interface
*/
typedef unsigned char ub1;
typedef signed char sb1;
typedef unsigned short ub2;
typedef signed short sb2;
typedef unsigned int ub4;
typedef signed int sb4;
typedef unsigned long long ub8;
typedef signed long long sb8;
typedef ub8 oraub8;
typedef sb8 orasb8;
typedef signed int sword;
typedef unsigned int uword;
typedef int boolean;
typedef unsigned char OraText;
typedef unsigned char oratext;
typedef sb2 OCIInd;
typedef ub2 OCIDuration;

/*-------------------------------------------------------------------------
** Opaque handle and descriptor types. Only the client library knows their
** layout; callers hold pointers.
*/
struct OCIEnv;
struct OCIError;
struct OCISvcCtx;
struct OCIStmt;
struct OCIBind;
struct OCIDefine;
struct OCIDescribe;
struct OCIServer;
struct OCISession;
struct OCITrans;
struct OCISnapshot;
struct OCIParam;
struct OCILobLocator;
struct OCIDateTime;
struct OCIInterval;
struct OCIRowid;
struct OCIThreadKey;
struct OCIThreadMutex;
typedef struct OCIEnv OCIEnv;
typedef struct OCIError OCIError;
typedef struct OCISvcCtx OCISvcCtx;
typedef struct OCIStmt OCIStmt;
typedef struct OCIBind OCIBind;
typedef struct OCIDefine OCIDefine;
typedef struct OCIDescribe OCIDescribe;
typedef struct OCIServer OCIServer;
typedef struct OCISession OCISession;
typedef struct OCITrans OCITrans;
typedef struct OCISnapshot OCISnapshot;
typedef struct OCIParam OCIParam;
typedef struct OCILobLocator OCILobLocator;
typedef struct OCILobLocator OCIBlobLocator;
typedef struct OCILobLocator OCIClobLocator;
typedef struct OCILobLocator OCIBFileLocator;
typedef struct OCIDateTime OCIDateTime;
typedef struct OCIInterval OCIInterval;
typedef struct OCIRowid OCIRowid;
typedef struct OCIThreadKey OCIThreadKey;
typedef struct OCIThreadMutex OCIThreadMutex;

/*-------------------------------------------------------------------------
** Value types whose layout is documented
*/
enum { OCI_NUMBER_SIZE = 22 };

// A number in the interface's internal form: byte 0 is the length of the
// bytes that follow (exponent and base-100 mantissa).
struct OCINumber {
  ub1 OCINumberPart[OCI_NUMBER_SIZE];
};

struct OCITime {
  ub1 OCITimeHH;
  ub1 OCITimeMI;
  ub1 OCITimeSS;
};

// A date as the interface's date functions see it (SQLT_ODT).
struct OCIDate {
  sb2 OCIDateYYYY;
  ub1 OCIDateMM;
  ub1 OCIDateDD;
  OCITime OCIDateTime;
};

// Failover callback and its registration record (OCI_ATTR_FOCBK on a server
// handle).
typedef sb4 (*OCICallbackFailover)(void* svcctx, void* envctx, void* fo_ctx,
                                   ub4 fo_type, ub4 fo_event);
struct OCIFocbkStruct {
  OCICallbackFailover callback_function;
  void* fo_ctx;
};

// Piece callbacks of the LOB reads and the destructor of a thread key.
typedef sb4 (*OCICallbackLobRead)(void* ctxp, const void* bufp, ub4 len,
                                  ub1 piece);
typedef sb4 (*OCICallbackLobRead2)(void* ctxp, const void* bufp, oraub8 len,
                                   ub1 piece, void** changed_bufpp,
                                   oraub8* changed_lenp);
typedef sb4 (*OCICallbackLobArrayRead)(void* ctxp, ub4 array_iter,
                                       const void* bufp, oraub8 len, ub1 piece,
                                       void** changed_bufpp,
                                       oraub8* changed_lenp);
typedef void (*OCIThreadKeyDestFunc)(void* value);

// Memory callbacks of the environment.
typedef void* (*OCIMallocFunc)(void* ctxp, size_t size);
typedef void* (*OCIReallocFunc)(void* ctxp, void* memptr, size_t newsize);
typedef void (*OCIFreeFunc)(void* ctxp, void* memptr);

/*-------------------------------------------------------------------------
** Statuses returned by the entry points
*/
constexpr sword OCI_SUCCESS = 0;
constexpr sword OCI_SUCCESS_WITH_INFO = 1;
constexpr sword OCI_NEED_DATA = 99;
constexpr sword OCI_NO_DATA = 100;
constexpr sword OCI_RESERVED_FOR_INT_USE = 200;
constexpr sword OCI_ERROR = -1;
constexpr sword OCI_INVALID_HANDLE = -2;
constexpr sword OCI_STILL_EXECUTING = -3123;
constexpr sword OCI_CONTINUE = -24200;

/*-------------------------------------------------------------------------
** Modes
*/
constexpr ub4 OCI_DEFAULT = 0x00000000;
// environment creation
constexpr ub4 OCI_THREADED = 0x00000001;
constexpr ub4 OCI_OBJECT = 0x00000002;
constexpr ub4 OCI_EVENTS = 0x00000004;
constexpr ub4 OCI_SHARED = 0x00000010;
constexpr ub4 OCI_NO_UCB = 0x00000040;
constexpr ub4 OCI_NO_MUTEX = 0x00000080;
// session begin: credentials and privilege modes
constexpr ub4 OCI_CRED_RDBMS = 1;
constexpr ub4 OCI_CRED_EXT = 2;
constexpr ub4 OCI_CRED_PROXY = 3;
constexpr ub4 OCI_SYSDBA = 0x00000002;
constexpr ub4 OCI_SYSOPER = 0x00000004;
constexpr ub4 OCI_PRELIM_AUTH = 0x00000008;
// statement preparation: language
constexpr ub4 OCI_NTV_SYNTAX = 1;
constexpr ub4 OCI_V7_SYNTAX = 2;
constexpr ub4 OCI_V8_SYNTAX = 3;
// statement execution
constexpr ub4 OCI_BATCH_MODE = 0x00000001;
constexpr ub4 OCI_EXACT_FETCH = 0x00000002;
constexpr ub4 OCI_STMT_SCROLLABLE_READONLY = 0x00000008;
constexpr ub4 OCI_DESCRIBE_ONLY = 0x00000010;
constexpr ub4 OCI_COMMIT_ON_SUCCESS = 0x00000020;
constexpr ub4 OCI_NON_BLOCKING = 0x00000040;
constexpr ub4 OCI_BATCH_ERRORS = 0x00000080;
constexpr ub4 OCI_PARSE_ONLY = 0x00000100;
// bind and define
constexpr ub4 OCI_SB2_IND_PTR = 0x00000001;
constexpr ub4 OCI_DATA_AT_EXEC = 0x00000002;
constexpr ub4 OCI_DYNAMIC_FETCH = 0x00000002;
constexpr ub4 OCI_PIECEWISE = 0x00000004;
// fetch orientation
constexpr ub2 OCI_FETCH_CURRENT = 0x01;
constexpr ub2 OCI_FETCH_NEXT = 0x02;
constexpr ub2 OCI_FETCH_FIRST = 0x04;
constexpr ub2 OCI_FETCH_LAST = 0x08;
constexpr ub2 OCI_FETCH_PRIOR = 0x10;
constexpr ub2 OCI_FETCH_ABSOLUTE = 0x20;
constexpr ub2 OCI_FETCH_RELATIVE = 0x40;
// transactions
constexpr ub4 OCI_TRANS_NEW = 0x00000001;
constexpr ub4 OCI_TRANS_JOIN = 0x00000002;
constexpr ub4 OCI_TRANS_RESUME = 0x00000004;
constexpr ub4 OCI_TRANS_READONLY = 0x00000100;
constexpr ub4 OCI_TRANS_READWRITE = 0x00000200;
constexpr ub4 OCI_TRANS_SERIALIZABLE = 0x00000400;
// number conversion
constexpr uword OCI_NUMBER_UNSIGNED = 0;
constexpr uword OCI_NUMBER_SIGNED = 2;
// durations and temporary LOB types
constexpr OCIDuration OCI_DURATION_SESSION = 10;
constexpr OCIDuration OCI_DURATION_TRANS = 11;
constexpr OCIDuration OCI_DURATION_CALL = 12;
constexpr OCIDuration OCI_DURATION_STATEMENT = 13;
constexpr ub1 OCI_TEMP_BLOB = 1;
constexpr ub1 OCI_TEMP_CLOB = 2;
constexpr ub1 OCI_LOB_READONLY = 1;
constexpr ub1 OCI_LOB_READWRITE = 2;
constexpr ub1 OCI_FILE_READONLY = 1;

// Pieces of piecewise operations and LOB reads.
constexpr ub1 OCI_ONE_PIECE = 0;
constexpr ub1 OCI_FIRST_PIECE = 1;
constexpr ub1 OCI_NEXT_PIECE = 2;
constexpr ub1 OCI_LAST_PIECE = 3;
// Direction of a piecewise parameter (OCIStmtGetPieceInfo).
constexpr ub1 OCI_PARAM_IN = 0x01;
constexpr ub1 OCI_PARAM_OUT = 0x02;

// Indicator values.
constexpr OCIInd OCI_IND_NOTNULL = 0;
constexpr OCIInd OCI_IND_NULL = -1;

// Character set forms.
constexpr ub1 SQLCS_IMPLICIT = 1;
constexpr ub1 SQLCS_NCHAR = 2;
constexpr ub1 SQLCS_EXPLICIT = 3;
constexpr ub1 SQLCS_FLEXIBLE = 4;
constexpr ub1 SQLCS_LIT_NULL = 5;

// Character set ids the programs test by value (UTF8, UTFE, AL32UTF8 are the
// UTF-8 forms; OCI_UTF16ID is the client's UTF-16; AL16UTF16 the national).
constexpr ub2 OCI_UTF16ID = 1000;
constexpr ub2 kOciCsidUtf8 = 871;
constexpr ub2 kOciCsidUtfe = 872;
constexpr ub2 kOciCsidAl32Utf8 = 873;
constexpr ub2 kOciCsidAl16Utf16 = 2000;
// True for the character set ids of UTF-8 (UTF8, UTFE, AL32UTF8).
constexpr bool bOciCsidUtf8(uint32_t iCsid) {
  return iCsid == kOciCsidUtf8 || iCsid == kOciCsidUtfe || iCsid == kOciCsidAl32Utf8;
}

/*-------------------------------------------------------------------------
** Handle types (OCIHandleAlloc) and descriptor types (OCIDescriptorAlloc)
*/
constexpr ub4 OCI_HTYPE_ENV = 1;
constexpr ub4 OCI_HTYPE_ERROR = 2;
constexpr ub4 OCI_HTYPE_SVCCTX = 3;
constexpr ub4 OCI_HTYPE_STMT = 4;
constexpr ub4 OCI_HTYPE_BIND = 5;
constexpr ub4 OCI_HTYPE_DEFINE = 6;
constexpr ub4 OCI_HTYPE_DESCRIBE = 7;
constexpr ub4 OCI_HTYPE_SERVER = 8;
constexpr ub4 OCI_HTYPE_SESSION = 9;
constexpr ub4 OCI_HTYPE_AUTHINFO = OCI_HTYPE_SESSION;
constexpr ub4 OCI_HTYPE_TRANS = 10;

constexpr ub4 OCI_DTYPE_LOB = 50;
constexpr ub4 OCI_DTYPE_SNAP = 51;
constexpr ub4 OCI_DTYPE_RSET = 52;
constexpr ub4 OCI_DTYPE_PARAM = 53;
constexpr ub4 OCI_DTYPE_ROWID = 54;
constexpr ub4 OCI_DTYPE_COMPLEXOBJECTCOMP = 55;
constexpr ub4 OCI_DTYPE_FILE = 56;
constexpr ub4 OCI_DTYPE_LOCATOR = 61;
constexpr ub4 OCI_DTYPE_INTERVAL_YM = 62;
constexpr ub4 OCI_DTYPE_INTERVAL_DS = 63;
constexpr ub4 OCI_DTYPE_DATE = 65;
constexpr ub4 OCI_DTYPE_TIME = 66;
constexpr ub4 OCI_DTYPE_TIME_TZ = 67;
constexpr ub4 OCI_DTYPE_TIMESTAMP = 68;
constexpr ub4 OCI_DTYPE_TIMESTAMP_TZ = 69;
constexpr ub4 OCI_DTYPE_TIMESTAMP_LTZ = 70;

/*-------------------------------------------------------------------------
** Attributes. The numbers of handle attributes and of describe (parameter)
** attributes overlap: the handle type of OCIAttrGet/OCIAttrSet tells them
** apart.
*/
// handle attributes
constexpr ub4 OCI_ATTR_FNCODE = 1;
constexpr ub4 OCI_ATTR_OBJECT = 2;
constexpr ub4 OCI_ATTR_NONBLOCKING_MODE = 3;
constexpr ub4 OCI_ATTR_SQLCODE = 4;
constexpr ub4 OCI_ATTR_ENV = 5;
constexpr ub4 OCI_ATTR_SERVER = 6;
constexpr ub4 OCI_ATTR_SESSION = 7;
constexpr ub4 OCI_ATTR_TRANS = 8;
constexpr ub4 OCI_ATTR_ROW_COUNT = 9;
constexpr ub4 OCI_ATTR_SQLFNCODE = 10;
constexpr ub4 OCI_ATTR_PREFETCH_ROWS = 11;
constexpr ub4 OCI_ATTR_NESTED_PREFETCH_ROWS = 12;
constexpr ub4 OCI_ATTR_PREFETCH_MEMORY = 13;
constexpr ub4 OCI_ATTR_NESTED_PREFETCH_MEMORY = 14;
constexpr ub4 OCI_ATTR_CHAR_COUNT = 15;
constexpr ub4 OCI_ATTR_PDSCL = 16;
constexpr ub4 OCI_ATTR_FSPRECISION = OCI_ATTR_PDSCL;
constexpr ub4 OCI_ATTR_PDPRC = 17;
constexpr ub4 OCI_ATTR_LFPRECISION = OCI_ATTR_PDPRC;
constexpr ub4 OCI_ATTR_PARAM_COUNT = 18;
constexpr ub4 OCI_ATTR_ROWID = 19;
constexpr ub4 OCI_ATTR_CHARSET = 20;
constexpr ub4 OCI_ATTR_NCHAR = 21;
constexpr ub4 OCI_ATTR_USERNAME = 22;
constexpr ub4 OCI_ATTR_PASSWORD = 23;
constexpr ub4 OCI_ATTR_STMT_TYPE = 24;
constexpr ub4 OCI_ATTR_INTERNAL_NAME = 25;
constexpr ub4 OCI_ATTR_EXTERNAL_NAME = 26;
constexpr ub4 OCI_ATTR_XID = 27;
constexpr ub4 OCI_ATTR_TRANS_LOCK = 28;
constexpr ub4 OCI_ATTR_TRANS_NAME = 29;
constexpr ub4 OCI_ATTR_HEAPALLOC = 30;
constexpr ub4 OCI_ATTR_CHARSET_ID = 31;
constexpr ub4 OCI_ATTR_ENV_CHARSET_ID = OCI_ATTR_CHARSET_ID;
constexpr ub4 OCI_ATTR_CHARSET_FORM = 32;
constexpr ub4 OCI_ATTR_MAXDATA_SIZE = 33;
constexpr ub4 OCI_ATTR_ROWS_RETURNED = 42;
constexpr ub4 OCI_ATTR_FOCBK = 43;
constexpr ub4 OCI_ATTR_IN_V8_MODE = 44;
constexpr ub4 OCI_ATTR_LOBEMPTY = 45;
constexpr ub4 OCI_ATTR_NUM_DML_ERRORS = 73;
constexpr ub4 OCI_ATTR_DML_ROW_OFFSET = 74;
constexpr ub4 OCI_ATTR_PARSE_ERROR_OFFSET = 129;
constexpr ub4 OCI_ATTR_SERVER_STATUS = 143;
constexpr ub4 OCI_ATTR_STATEMENT = 144;
constexpr ub4 OCI_ATTR_CURRENT_POSITION = 164;
constexpr ub4 OCI_ATTR_ROWS_FETCHED = 197;
constexpr ub4 OCI_ATTR_NCHARSET_ID = 262;
constexpr ub4 OCI_ATTR_ENV_NCHARSET_ID = OCI_ATTR_NCHARSET_ID;
constexpr ub4 OCI_ATTR_CLIENT_IDENTIFIER = 278;
constexpr ub4 OCI_ATTR_DEFAULT_LOBPREFETCH_SIZE = 438;
constexpr ub4 OCI_ATTR_LOBPREFETCH_SIZE = 439;
constexpr ub4 OCI_ATTR_LOBPREFETCH_LENGTH = 440;
// describe (parameter descriptor) attributes
constexpr ub4 OCI_ATTR_DATA_SIZE = 1;
constexpr ub4 OCI_ATTR_DATA_TYPE = 2;
constexpr ub4 OCI_ATTR_DISP_SIZE = 3;
constexpr ub4 OCI_ATTR_NAME = 4;
constexpr ub4 OCI_ATTR_PRECISION = 5;
constexpr ub4 OCI_ATTR_SCALE = 6;
constexpr ub4 OCI_ATTR_IS_NULL = 7;
constexpr ub4 OCI_ATTR_TYPE_NAME = 8;
constexpr ub4 OCI_ATTR_SCHEMA_NAME = 9;
constexpr ub4 OCI_ATTR_SUB_NAME = 10;
constexpr ub4 OCI_ATTR_POSITION = 11;
constexpr ub4 OCI_ATTR_CHAR_USED = 285;
constexpr ub4 OCI_ATTR_CHAR_SIZE = 286;

// Values of OCI_ATTR_SERVER_STATUS.
constexpr ub4 OCI_SERVER_NOT_CONNECTED = 0;
constexpr ub4 OCI_SERVER_NORMAL = 1;

// Values of OCI_ATTR_STMT_TYPE.
constexpr ub2 OCI_STMT_UNKNOWN = 0;
constexpr ub2 OCI_STMT_SELECT = 1;
constexpr ub2 OCI_STMT_UPDATE = 2;
constexpr ub2 OCI_STMT_DELETE = 3;
constexpr ub2 OCI_STMT_INSERT = 4;
constexpr ub2 OCI_STMT_CREATE = 5;
constexpr ub2 OCI_STMT_DROP = 6;
constexpr ub2 OCI_STMT_ALTER = 7;
constexpr ub2 OCI_STMT_BEGIN = 8;
constexpr ub2 OCI_STMT_DECLARE = 9;
constexpr ub2 OCI_STMT_CALL = 10;
constexpr ub2 OCI_STMT_MERGE = 16;

// Failover events, types and the retry answer of the callback.
constexpr ub4 OCI_FO_END = 0x00000001;
constexpr ub4 OCI_FO_ABORT = 0x00000002;
constexpr ub4 OCI_FO_REAUTH = 0x00000004;
constexpr ub4 OCI_FO_BEGIN = 0x00000008;
constexpr ub4 OCI_FO_ERROR = 0x00000010;
constexpr ub4 OCI_FO_NONE = 0x00000001;
constexpr ub4 OCI_FO_SESSION = 0x00000002;
constexpr ub4 OCI_FO_SELECT = 0x00000004;
constexpr ub4 OCI_FO_TXNAL = 0x00000008;
constexpr sb4 OCI_FO_RETRY = 25410;

/*-------------------------------------------------------------------------
** Data types: internal type codes of the describe and external type codes of
** binds and defines
*/
constexpr ub2 SQLT_CHR = 1;           // VARCHAR2
constexpr ub2 SQLT_NUM = 2;           // NUMBER (internal form, no length byte)
constexpr ub2 SQLT_INT = 3;           // signed integer
constexpr ub2 SQLT_FLT = 4;           // floating point
constexpr ub2 SQLT_STR = 5;           // NUL-terminated string
constexpr ub2 SQLT_VNU = 6;           // NUMBER with a length byte (VARNUM)
constexpr ub2 SQLT_PDN = 7;           // packed decimal
constexpr ub2 SQLT_LNG = 8;           // LONG
constexpr ub2 SQLT_VCS = 9;           // VARCHAR with a 2-byte length
constexpr ub2 SQLT_NON = 10;
constexpr ub2 SQLT_RID = 11;          // ROWID
constexpr ub2 SQLT_DAT = 12;          // DATE, 7 bytes
constexpr ub2 SQLT_VBI = 15;          // VARRAW
constexpr ub2 SQLT_BFLOAT = 21;       // native binary float
constexpr ub2 SQLT_BDOUBLE = 22;      // native binary double
constexpr ub2 SQLT_BIN = 23;          // RAW
constexpr ub2 SQLT_LBI = 24;          // LONG RAW
constexpr ub2 SQLT_UIN = 68;          // unsigned integer
constexpr ub2 SQLT_SLS = 91;          // display, sign leading separate
constexpr ub2 SQLT_LVC = 94;          // LONG VARCHAR (4-byte length)
constexpr ub2 SQLT_LVB = 95;          // LONG VARRAW (4-byte length)
constexpr ub2 SQLT_AFC = 96;          // CHAR, blank padded
constexpr ub2 SQLT_AVC = 97;          // CHARZ
constexpr ub2 SQLT_IBFLOAT = 100;     // BINARY_FLOAT
constexpr ub2 SQLT_IBDOUBLE = 101;    // BINARY_DOUBLE
constexpr ub2 SQLT_CUR = 102;         // cursor
constexpr ub2 SQLT_RDD = 104;         // ROWID descriptor
constexpr ub2 SQLT_LAB = 105;
constexpr ub2 SQLT_OSL = 106;
constexpr ub2 SQLT_NTY = 108;         // named type
constexpr ub2 SQLT_REF = 110;
constexpr ub2 SQLT_CLOB = 112;
constexpr ub2 SQLT_BLOB = 113;
constexpr ub2 SQLT_BFILEE = 114;
constexpr ub2 SQLT_BFILE = SQLT_BFILEE;
constexpr ub2 SQLT_CFILEE = 115;
constexpr ub2 SQLT_CFILE = SQLT_CFILEE;
constexpr ub2 SQLT_RSET = 116;
constexpr ub2 SQLT_NCO = 122;
constexpr ub2 SQLT_VST = 155;
constexpr ub2 SQLT_ODT = 156;         // OCIDate
constexpr ub2 SQLT_DATE = 184;
constexpr ub2 SQLT_TIME = 185;
constexpr ub2 SQLT_TIME_TZ = 186;
constexpr ub2 SQLT_TIMESTAMP = 187;
constexpr ub2 SQLT_TIMESTAMP_TZ = 188;
constexpr ub2 SQLT_INTERVAL_YM = 189;
constexpr ub2 SQLT_INTERVAL_DS = 190;
constexpr ub2 SQLT_TIMESTAMP_LTZ = 232;
constexpr ub2 SQLT_PNTY = 241;

/*-------------------------------------------------------------------------
** Entry points, with the documented signatures. The programs never call
** these names directly: the binding resolves them with dlsym into pointers
** of the types tOCI<name> below. The stand-in defines them.
*/
extern "C" {
void OCIClientVersion(sword* major_version, sword* minor_version,
                      sword* update_num, sword* patch_num,
                      sword* port_update_num);
sword OCIEnvCreate(OCIEnv** envhpp, ub4 mode, const void* ctxp,
                   OCIMallocFunc malocfp, OCIReallocFunc ralocfp,
                   OCIFreeFunc mfreefp, size_t xtramem_sz, void** usrmempp);
sword OCIEnvNlsCreate(OCIEnv** envhpp, ub4 mode, void* ctxp,
                      OCIMallocFunc malocfp, OCIReallocFunc ralocfp,
                      OCIFreeFunc mfreefp, size_t xtramem_sz, void** usrmempp,
                      ub2 charset, ub2 ncharset);
sword OCITerminate(ub4 mode);
sword OCINlsCharSetIdToName(void* envhp, oratext* buf, size_t buflen, ub2 id);
sword OCIBreak(void* hndlp, OCIError* errhp);
sword OCIHandleAlloc(const void* parenth, void** hndlpp, const ub4 type,
                     const size_t xtramem_sz, void** usrmempp);
sword OCIHandleFree(void* hndlp, const ub4 type);
sword OCIDescriptorAlloc(const void* parenth, void** descpp, const ub4 type,
                         const size_t xtramem_sz, void** usrmempp);
sword OCIDescriptorFree(void* descp, const ub4 type);
sword OCITransStart(OCISvcCtx* svchp, OCIError* errhp, uword timeout,
                    ub4 flags);
sword OCITransCommit(OCISvcCtx* svchp, OCIError* errhp, ub4 flags);
sword OCISessionEnd(OCISvcCtx* svchp, OCIError* errhp, OCISession* usrhp,
                    ub4 mode);
sword OCIAttrGet(const void* trgthndlp, ub4 trghndltyp, void* attributep,
                 ub4* sizep, ub4 attrtype, OCIError* errhp);
sword OCIAttrSet(void* trgthndlp, ub4 trghndltyp, void* attributep, ub4 size,
                 ub4 attrtype, OCIError* errhp);
sword OCIStmtGetPieceInfo(OCIStmt* stmtp, OCIError* errhp, void** hndlpp,
                          ub4* typep, ub1* in_outp, ub4* iterp, ub4* idxp,
                          ub1* piecep);
sword OCIStmtSetPieceInfo(void* hndlp, ub4 type, OCIError* errhp,
                          const void* bufp, ub4* alenp, ub1 piece,
                          const void* indp, ub2* rcodep);
sword OCINumberFromInt(OCIError* err, const void* inum, uword inum_length,
                       uword inum_s_flag, OCINumber* number);
sword OCINumberToText(OCIError* err, const OCINumber* number,
                      const oratext* fmt, ub4 fmt_length,
                      const oratext* nls_params, ub4 nls_p_length,
                      ub4* buf_size, oratext* buf);
sword OCIDateToText(OCIError* err, const OCIDate* date, const oratext* fmt,
                    ub1 fmt_length, const oratext* lang_name, ub4 lang_length,
                    ub4* buf_size, oratext* buf);
sword OCIServerAttach(OCIServer* srvhp, OCIError* errhp, const OraText* dblink,
                      sb4 dblink_len, ub4 mode);
sword OCIServerDetach(OCIServer* srvhp, OCIError* errhp, ub4 mode);
sword OCIServerVersion(void* hndlp, OCIError* errhp, OraText* bufp, ub4 bufsz,
                       ub1 hndltype);
sword OCIErrorGet(void* hndlp, ub4 recordno, OraText* sqlstate, sb4* errcodep,
                  OraText* bufp, ub4 bufsiz, ub4 type);
sword OCISessionBegin(OCISvcCtx* svchp, OCIError* errhp, OCISession* usrhp,
                      ub4 credt, ub4 mode);
sword OCIBindByName(OCIStmt* stmtp, OCIBind** bindp, OCIError* errhp,
                    const OraText* placeholder, sb4 placeh_len, void* valuep,
                    sb4 value_sz, ub2 dty, void* indp, ub2* alenp,
                    ub2* rcodep, ub4 maxarr_len, ub4* curelep, ub4 mode);
sword OCIBindArrayOfStruct(OCIBind* bindp, OCIError* errhp, ub4 pvskip,
                           ub4 indskip, ub4 alskip, ub4 rcskip);
sword OCIDefineByPos(OCIStmt* stmtp, OCIDefine** defnp, OCIError* errhp,
                     ub4 position, void* valuep, sb4 value_sz, ub2 dty,
                     void* indp, ub2* rlenp, ub2* rcodep, ub4 mode);
sword OCIDefineArrayOfStruct(OCIDefine* defnp, OCIError* errhp, ub4 pvskip,
                             ub4 indskip, ub4 rlskip, ub4 rcskip);
sword OCILobLocatorIsInit(OCIEnv* envhp, OCIError* errhp,
                          const OCILobLocator* locp, boolean* is_initialized);
sword OCILobFileExists(OCISvcCtx* svchp, OCIError* errhp,
                       OCILobLocator* filep, boolean* flag);
sword OCILobFileGetName(OCIEnv* envhp, OCIError* errhp,
                        const OCILobLocator* filep, OraText* dir_alias,
                        ub2* d_length, OraText* filename, ub2* f_length);
sword OCILobGetLength2(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp,
                       oraub8* lenp);
sword OCILobGetStorageLimit(OCISvcCtx* svchp, OCIError* errhp,
                            OCILobLocator* lobp, oraub8* limitp);
sword OCILobGetLength(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp,
                      ub4* lenp);
sword OCILobRead2(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp,
                  oraub8* byte_amtp, oraub8* char_amtp, oraub8 offset,
                  void* bufp, oraub8 bufl, ub1 piece, void* ctxp,
                  OCICallbackLobRead2 cbfp, ub2 csid, ub1 csfrm);
sword OCILobArrayRead(OCISvcCtx* svchp, OCIError* errhp, ub4* array_iter,
                      OCILobLocator** lobp_arr, oraub8* byte_amt_arr,
                      oraub8* char_amt_arr, oraub8* offset_arr,
                      void** bufp_arr, oraub8* bufl_arr, ub1 piece,
                      void* ctxp, OCICallbackLobArrayRead cbfp, ub2 csid,
                      ub1 csfrm);
sword OCILobRead(OCISvcCtx* svchp, OCIError* errhp, OCILobLocator* locp,
                 ub4* amtp, ub4 offset, void* bufp, ub4 bufl, void* ctxp,
                 OCICallbackLobRead cbfp, ub2 csid, ub1 csfrm);
sword OCILobCreateTemporary(OCISvcCtx* svchp, OCIError* errhp,
                            OCILobLocator* locp, ub2 csid, ub1 csfrm,
                            ub1 lobtype, boolean cache, OCIDuration duration);
sword OCILobFreeTemporary(OCISvcCtx* svchp, OCIError* errhp,
                          OCILobLocator* locp);
sword OCILobIsTemporary(OCIEnv* envp, OCIError* errhp, OCILobLocator* locp,
                        boolean* is_temporary);
sword OCILobLocatorAssign(OCISvcCtx* svchp, OCIError* errhp,
                          const OCILobLocator* src_locp,
                          OCILobLocator** dst_locpp);
sword OCIStmtPrepare(OCIStmt* stmtp, OCIError* errhp, const OraText* stmt,
                     ub4 stmt_len, ub4 language, ub4 mode);
sword OCIStmtExecute(OCISvcCtx* svchp, OCIStmt* stmtp, OCIError* errhp,
                     ub4 iters, ub4 rowoff, const OCISnapshot* snap_in,
                     OCISnapshot* snap_out, ub4 mode);
sword OCIStmtFetch2(OCIStmt* stmtp, OCIError* errhp, ub4 nrows,
                    ub2 orientation, sb4 fetchOffset, ub4 mode);
sword OCIParamGet(const void* hndlp, ub4 htype, OCIError* errhp,
                  void** parmdpp, ub4 pos);
void OCIThreadProcessInit(void);
sword OCIThreadInit(void* hndl, OCIError* err);
sword OCIThreadTerm(void* hndl, OCIError* err);
sword OCIThreadKeyInit(void* hndl, OCIError* err, OCIThreadKey** key,
                       OCIThreadKeyDestFunc destFn);
sword OCIThreadKeyDestroy(void* hndl, OCIError* err, OCIThreadKey** key);
sword OCIThreadKeySet(void* hndl, OCIError* err, OCIThreadKey* key,
                      void* value);
sword OCIThreadKeyGet(void* hndl, OCIError* err, OCIThreadKey* key,
                      void** pValue);
sword OCIThreadMutexInit(void* hndl, OCIError* err, OCIThreadMutex** mutex);
sword OCIThreadMutexDestroy(void* hndl, OCIError* err, OCIThreadMutex** mutex);
sword OCIDateTimeSysTimeStamp(void* hndl, OCIError* err, OCIDateTime* sys_date);
sword OCIDateTimeToText(void* hndl, OCIError* err, const OCIDateTime* date,
                        const OraText* fmt, ub1 fmt_length, ub1 fsprec,
                        const OraText* lang_name, size_t lang_length,
                        ub4* buf_size, OraText* buf);
}  // extern "C"

/*-------------------------------------------------------------------------
** The entry points of the binding's table, in the order of lookup: X(name)
** once per entry. Pointer types follow as tOCI<name>, e.g. tOCIEnvCreate.
*/
#define QM_OCI_ENTRY_POINTS(X)                                              \
  X(OCIClientVersion) X(OCIEnvCreate) X(OCITerminate)                       \
  X(OCINlsCharSetIdToName) X(OCIBreak) X(OCIHandleAlloc) X(OCIHandleFree)   \
  X(OCIDescriptorAlloc) X(OCIDescriptorFree) X(OCITransStart)               \
  X(OCITransCommit) X(OCISessionEnd) X(OCIAttrGet) X(OCIAttrSet)            \
  X(OCIStmtGetPieceInfo) X(OCIStmtSetPieceInfo) X(OCINumberFromInt)         \
  X(OCINumberToText) X(OCIDateToText) X(OCIServerAttach)                    \
  X(OCIServerDetach) X(OCIServerVersion) X(OCIErrorGet) X(OCISessionBegin)  \
  X(OCIBindByName) X(OCIBindArrayOfStruct) X(OCIDefineByPos)                \
  X(OCIDefineArrayOfStruct) X(OCILobLocatorIsInit) X(OCILobFileExists)      \
  X(OCILobFileGetName) X(OCILobGetLength2) X(OCILobGetStorageLimit)         \
  X(OCILobGetLength) X(OCILobRead2) X(OCILobArrayRead) X(OCILobRead)        \
  X(OCILobCreateTemporary) X(OCILobFreeTemporary) X(OCILobIsTemporary)      \
  X(OCILobLocatorAssign) X(OCIStmtPrepare) X(OCIStmtExecute)                \
  X(OCIStmtFetch2) X(OCIParamGet) X(OCIThreadProcessInit) X(OCIThreadInit)  \
  X(OCIThreadTerm) X(OCIThreadKeyInit) X(OCIThreadKeyDestroy)               \
  X(OCIThreadKeySet) X(OCIThreadKeyGet) X(OCIThreadMutexInit)               \
  X(OCIThreadMutexDestroy) X(OCIDateTimeSysTimeStamp) X(OCIDateTimeToText)

enum { kOciEntryPointCount = 56 };
#define QM_OCI_COUNT_ONE(name) +1
static_assert(0 QM_OCI_ENTRY_POINTS(QM_OCI_COUNT_ONE) == kOciEntryPointCount,
              "the binding's table holds 56 entry points");
#undef QM_OCI_COUNT_ONE

// Function-pointer types of the entry points (and of OCIEnvNlsCreate, which
// the binding probes by name only).
#define QM_OCI_POINTER_TYPE(name) typedef decltype(&::name) t##name;
QM_OCI_ENTRY_POINTS(QM_OCI_POINTER_TYPE)
QM_OCI_POINTER_TYPE(OCIEnvNlsCreate)
#undef QM_OCI_POINTER_TYPE
