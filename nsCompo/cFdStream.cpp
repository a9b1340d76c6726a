/*
** Output stream over a close-on-exec file descriptor; see cFdStream.h.
*/
#include "nsCompo/cFdStream.h"

#include <cstring>

#include "platform/pfFile.h"

namespace nsCompo {

cFdStreamBuf::cFdStreamBuf() { setp(m_buf, m_buf + sizeof m_buf); }

cFdStreamBuf::~cFdStreamBuf() { close(); }

bool cFdStreamBuf::open(const std::string& szPath, uint32_t uHow, uint32_t iMode) {
  close();
  m_fd = pf::iOpenFile(szPath.c_str(), uHow, iMode);
  setp(m_buf, m_buf + sizeof m_buf);
  return m_fd >= 0;
}

void cFdStreamBuf::adopt(int fd) {
  close();
  m_fd = fd;
  setp(m_buf, m_buf + sizeof m_buf);
}

bool cFdStreamBuf::close() {
  if (m_fd < 0) return true;
  bool bOk = flushBuffer();
  if (!pf::bCloseFile(m_fd)) bOk = false;
  m_fd = -1;
  return bOk;
}

bool cFdStreamBuf::flushBuffer() {
  const char* p = pbase();
  size_t n = static_cast<size_t>(pptr() - pbase());
  setp(m_buf, m_buf + sizeof m_buf);
  if (m_fd < 0) return n == 0;
  return pf::bWriteAll(m_fd, p, n);
}

cFdStreamBuf::int_type cFdStreamBuf::overflow(int_type c) {
  if (m_fd < 0 || !flushBuffer()) return traits_type::eof();
  if (!traits_type::eq_int_type(c, traits_type::eof())) {
    *pptr() = traits_type::to_char_type(c);
    pbump(1);
  }
  return traits_type::not_eof(c);
}

std::streamsize cFdStreamBuf::xsputn(const char* s, std::streamsize n) {
  if (m_fd < 0) return 0;
  std::streamsize iDone = 0;
  while (iDone < n) {
    std::streamsize iRoom = epptr() - pptr();
    if (iRoom == 0) {
      if (!flushBuffer()) return iDone;
      continue;
    }
    std::streamsize iPart = n - iDone < iRoom ? n - iDone : iRoom;
    memcpy(pptr(), s + iDone, static_cast<size_t>(iPart));
    pbump(static_cast<int>(iPart));
    iDone += iPart;
  }
  return iDone;
}

int cFdStreamBuf::sync() { return m_fd >= 0 && flushBuffer() ? 0 : -1; }

cFdOstream::cFdOstream() : std::ostream(nullptr) {
  rdbuf(&m_buf);
  setstate(std::ios::badbit);  // nothing open yet
}

bool cFdOstream::open(const std::string& szPath, uint32_t uHow, uint32_t iMode) {
  if (m_buf.open(szPath, uHow, iMode)) {
    clear();
    return true;
  }
  setstate(std::ios::badbit);
  return false;
}

void cFdOstream::adopt(int fd) {
  m_buf.adopt(fd);
  if (fd >= 0)
    clear();
  else
    setstate(std::ios::badbit);
}

void cFdOstream::close() {
  m_buf.close();
  setstate(std::ios::badbit);
}

}  // namespace nsCompo
