/*
** An output stream over a file descriptor opened close-on-exec
** (platform/pfFile.h), so that the children orv starts never inherit its
** trace or log file (the standard file streams open without it). The trace
** stream writes through it.
**
** Thread-safety: none; the owner serialises use (the trace lock).
*/
#pragma once
#include <cstdint>
#include <ostream>
#include <streambuf>
#include <string>

namespace nsCompo {

class cFdStreamBuf : public std::streambuf {
 public:
  cFdStreamBuf();
  ~cFdStreamBuf() override;
  // Opens the path as pf::iOpenFile does (uHow: pf::kOpenWrite,
  // kOpenCreate, kOpenTruncate or kOpenAppend...; iMode for a new file).
  // False with errno on failure.
  bool open(const std::string& szPath, uint32_t uHow, uint32_t iMode);
  // Takes an open descriptor (which it then owns).
  void adopt(int fd);
  int fd() const { return m_fd; }
  // Flushes and closes; false when a write failed.
  bool close();
  bool isOpen() const { return m_fd >= 0; }

 protected:
  int_type overflow(int_type c) override;
  int sync() override;
  std::streamsize xsputn(const char* s, std::streamsize n) override;

 private:
  bool flushBuffer();
  int m_fd = -1;
  char m_buf[8192];
};

class cFdOstream : public std::ostream {
 public:
  cFdOstream();
  // Opens as cFdStreamBuf::open; a failure sets the stream's badbit, so
  // later output is dropped.
  bool open(const std::string& szPath, uint32_t uHow, uint32_t iMode);
  // Writes to an open descriptor from now on (owned).
  void adopt(int fd);
  int fd() const { return m_buf.fd(); }
  // Flushes what is buffered; false when a write failed.
  bool flushNow() { return m_buf.pubsync() == 0; }
  void close();
  bool isOpen() const { return m_buf.isOpen(); }

 private:
  cFdStreamBuf m_buf;
};

}  // namespace nsCompo
