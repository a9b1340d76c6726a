/*
** cDesc: the description of an executed query's select list, one record per
** column (name, type, sizes, precision, scale, nullability, character set),
** read from the client's parameter descriptors. The statement call makes one
** for callers that build their define list (and row layout) from the columns
** a query returns.
**
** Ownership: rcDesc makes the description, vDesc frees it; the statement
** handle and the cOciErr are not owned. Thread-safety: none needed; it
** belongs to one statement. Preconditions: non-null arguments (asserted).
*/
#pragma once
#include <cstdint>

#include "qmLibs/ociDefs.h"
#include "qmLibs/qmBase.h"

struct cVector;
struct cOciErr;
struct cSingleton;

// Longest column or type name kept (bytes); longer ones are cut.
enum { kDescNameMax = 30, kDescNameSize = kDescNameMax + 1 };

struct cDescItem {
  char szName[kDescNameSize];  // NUL-padded
  uint32_t iName;              // bytes, at most 30
  uint32_t iCharUsed;          // 1: length semantics in characters
  uint32_t iSize;              // OCI_ATTR_DATA_SIZE
  uint16_t iCharSize;          // OCI_ATTR_CHAR_SIZE
  int16_t iPrecision;
  int8_t iScale;
  uint16_t iType;              // OCI_ATTR_DATA_TYPE
  uint8_t iIsNull;             // 1: the column may be null
  char szTypeName[kDescNameSize];
  uint32_t iTypeName;
  uint8_t csfrm;
  uint16_t csid;
};

struct cDesc {
  cVector* oItems;   // cDescItem rows, bulk 10
  cOciErr* oOciErr;  // not owned
  OCIStmt* stmtp;    // the statement described, not owned
  cSingleton* oSingleton;  // a reference
};

// Describes the select list of the executed statement stmtp. A failed
// attribute read returns the check's result (1); 5 no memory. On failure
// *oNew is null.
rc_t rcDesc(cDesc** oNew, cOciErr* oOciErr, OCIStmt* stmtp);
// Frees the records and the record and clears *oObj; null is ignored.
void vDesc(cDesc** oObj);
uint32_t iNumDesc(const cDesc* oObj);
// Column i (0-based, below iNumDesc).
const cDescItem* lpGetDescItem(const cDesc* oObj, uint32_t i);
// Copies the fields of column i (0-based): the name as kDescNameSize bytes,
// the type name as iTypeName bytes (only when not 0).
void vGetDescItem(const cDesc* oObj, uint32_t i, char* szName, uint32_t* iName,
                  uint32_t* iCharUsed, uint32_t* iSize, uint16_t* iCharSize,
                  int16_t* iPrecision, int8_t* iScale, uint16_t* iType, uint8_t* iIsNull,
                  char* szTypeName, uint32_t* iTypeName, uint8_t* csfrm, uint16_t* csid);
