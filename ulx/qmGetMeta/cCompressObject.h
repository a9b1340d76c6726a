/*
** cCompressObject: the compression of one table, partition, subpartition or
** partitioned-table default, made from the dictionary's two compression
** columns, with the clause that recreates it ("compress for oltp ",
** "nocompress ", or nothing). The partition writers compare a partition's
** value with its table's (and a subpartition's with its partition's) and
** write the clause only where they differ.
**
** Ownership: rcCompressObject makes a record of the counted allocator; the
** caller frees it with vCompressObject. Thread-safety: values are plain
** data.
*/
#pragma once
#include <cstdint>

#include "qmLibs/qmBase.h"

struct cSingleton;

struct cCompressObject {
  cSingleton* oSingleton;  // a reference
  char szCompression[9];  // "NONE" is kept as "DISABLED"
  char szCompressFor[19];
  int32_t nCompressForInd;  // 0 when szCompressFor holds a value
  char szClause[1032];      // the clause, with its trailing blank, or ""
  uint64_t iClauseLen;      // bytes of szClause
};

// The value of szCompression ("ENABLED", "DISABLED", "NONE" ...),
// szCompressFor ("OLTP", "QUERY HIGH" ...; ignored when nCompressForInd is
// not 0). Both texts are required (asserted). No memory: the message, 5.
rc_t rcCompressObject(cCompressObject** oNew, const char* szCompression, const char* szCompressFor,
                      int32_t nCompressForInd);
// Frees the record and clears *oObj; a null *oObj only stays null.
void vCompressObject(cCompressObject** oObj);
// Orders two values: the compression texts, then the compress-for null
// indicators, then the compress-for texts (bytes as unsigned values).
int iCmpCompressObject(const cCompressObject* oLhs, const cCompressObject* oRhs);
