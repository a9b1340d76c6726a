/*
** Records and fields of the stand-in loader: the bytes of a data file (or
** of the control file after BEGINDATA), split into physical records by the
** record format (stream with its terminator, FIX n, VAR n), and one record
** split into field values by the field list: positions, terminators,
** enclosures with doubled closing enclosures, the trimming of blanks,
** maximum lengths, length-value and binary fields, NULLIF.
**
** Used by sqlldr.cpp. A DataBuffer owns its bytes (a mapping of the file,
** or a copy); a RecordReader borrows its buffer. Not thread-safe.
*/
#pragma once
#include "ociserver/tools/ldControl.h"

#include <cstddef>
#include <string>
#include <vector>

namespace sqlldr {

// The bytes of one data source.
class DataBuffer {
 public:
  DataBuffer() = default;
  ~DataBuffer();
  DataBuffer(const DataBuffer&) = delete;
  DataBuffer& operator=(const DataBuffer&) = delete;
  // Maps a file (read only); false with the system's reason.
  bool open(const std::string& path, std::string& why);
  // A copy of text from offset on.
  void assign(const std::string& text, size_t offset);
  const char* data() const { return p_; }
  size_t size() const { return n_; }

 private:
  void vRelease();
  const char* p_ = nullptr;
  size_t n_ = 0;
  void* map_ = nullptr;
  size_t mapLen_ = 0;
  std::string copy_;
};

struct Record {
  const char* p = nullptr;  // the record's data
  size_t n = 0;
  const char* raw = nullptr;  // the physical bytes (prefix and terminator included)
  size_t rawN = 0;
};

class RecordReader {
 public:
  // Reads buf from offset start in the format of f.
  RecordReader(const DataBuffer& buf, const InFile& f, size_t start);
  enum Next {
    kRecord,  // r holds a record
    kEnd,     // no more data
    kShort,   // r holds the incomplete last record (reject it; then kEnd)
    kError,   // the rest cannot be read (a bad VAR length); why says so
  };
  Next next(Record& r, std::string& why);

 private:
  const DataBuffer& buf_;
  const InFile& f_;
  size_t pos_;
};

// One field's value from a record.
struct FieldValue {
  bool null = true;     // NULL (missing, NULLIF, or empty where that means NULL)
  bool empty = false;   // present with no bytes (an empty LOB for LOB columns)
  std::string bytes;
};

// Splits a record into values, one per field of c (LOBFILE and BFILE fields
// are left not null and empty: the caller fills them). False: the record is rejected with the
// loader's message in why and the field's name in column.
bool bSplitRecord(const Control& c, const char* p, size_t n, std::vector<FieldValue>& out, std::string& why,
                  std::string& column);

// Applies the NULLIF conditions of every field to the values.
void vApplyNullif(const Control& c, std::vector<FieldValue>& vals);

// Whether the bytes are all blanks or tabs (the empty text counts).
bool bBlanks(const std::string& s);

// The longest value a length-value field may announce (a bind holds 2 GB).
constexpr unsigned long kMaxValueLength = 0x7FFFFFF0UL;

// The byte order of binary lengths: 1 big, 2 little (0 means native).
unsigned long ulBinaryLength(const unsigned char* p, int byteOrder);

}  // namespace sqlldr
