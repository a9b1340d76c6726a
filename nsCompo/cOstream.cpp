/*
** The console and trace streams of orv and the distributor; see cOstream.h.
*/
#include "nsCompo/cOstream.h"

#include <cassert>
#include <cstdio>
#include <filesystem>
#include <iostream>

#include "nsCompo/cException.h"
#include "platform/pfFile.h"
#include "platform/pfSystem.h"
#include "platform/pfThread.h"

namespace nsCompo {

namespace fs = std::filesystem;

cCriticalSection& consoleLock() {
  static cCriticalSection cs;
  return cs;
}
cCriticalSection& traceLock() {
  static cCriticalSection cs;
  return cs;
}
cCriticalSection& poolMessageLock() {
  static cCriticalSection cs;
  return cs;
}

int cStreamBuf::sync() {
  std::string s = str();
  std::ostream* pTarget = m_owner->target();
  if (s.empty() || !pTarget) return 0;
  m_owner->writeHeader(*pTarget);
  *pTarget << s;
  pTarget->flush();
  str(std::string());
  // A failed target drops its output; the stream itself stays usable.
  return 0;
}

cOstream::cOstream(std::ostream* pTarget) : std::ostream(nullptr), m_buf(this), m_target(pTarget) {
  rdbuf(&m_buf);
}

cOstream::~cOstream() = default;

std::string headerText(bool bProcessId, bool bThreadId) {
  pf::tLocalTime t;
  pf::vGetLocalTime(&t);
  char sz[80];
  int n = snprintf(sz, sizeof sz, "%04d-%02d-%02d %02d:%02d:%02d.%03d ", t.iYear, t.iMonth, t.iDay, t.iHour,
                   t.iMinute, t.iSecond, t.iMilliseconds);
  std::string s(sz, static_cast<size_t>(n));
  if (bProcessId) {
    snprintf(sz, sizeof sz, "%04x", pf::uGetCurrentProcessId() & 0xFFFFu);
    s += sz;
  }
  if (bProcessId && bThreadId) s += ':';
  if (bThreadId) {
    snprintf(sz, sizeof sz, "%04x", pf::uCurrentThreadId() & 0xFFFFu);
    s += sz;
  }
  return s;
}

// ---- cTracer ------------------------------------------------------------------

cTracer::cTracer() : cOstream(nullptr) {
  traceLock();  // made first, so it outlives this stream at exit
  std::error_code ec;
  const fs::path p = fs::current_path(ec);
  // The trace may hold command lines with passwords: owner only.
  std::string szName;
  const int fd = pf::iCreateUniqueFile(ec ? std::string() : p.string(), temporaryPrefix(), temporarySuffix(), 0600,
                                       &szName);
  if (fd >= 0) {
    m_file.adopt(fd);
    m_fileName = szName;
    setTarget(&m_file);
  } else {
    m_inMemory = true;
    m_fileName = (ec ? fs::path() : p).string() + "/" + temporaryPrefix() + "*" + temporarySuffix();
    setTarget(&m_memory);
  }
}

cTracer::~cTracer() {
  if (!m_inMemory) std::cerr << "See also a trace on " << m_fileName << std::endl;
  *this << "This file name is " << m_fileName << std::endl;
  m_file.close();
}

void cTracer::writeHeader(std::ostream& rTarget) { rTarget << '[' << headerText(true, true) << "] "; }

bool cTracer::copyInto(const std::string& szName, bool bInPlace) {
  const int fd = pf::iOpenFile(szName.c_str(),
                               bInPlace ? pf::kOpenWrite
                                        : pf::kOpenWrite | pf::kOpenCreate | pf::kOpenExclusive | pf::kOpenNoFollow,
                               0600);
  if (fd < 0) return false;
  std::string szText;
  bool bOk;
  if (m_inMemory) {
    szText = m_memory.str();
    bOk = true;
  } else {
    bOk = pf::bReadWholeFile(m_fileName.c_str(), &szText);
  }
  bOk = bOk && pf::bWriteAll(fd, szText.data(), szText.size());
  if (!bOk) {
    pf::bCloseFile(fd);
    if (!bInPlace) pf::bRemoveFile(szName.c_str());
    return false;
  }
  if (!m_inMemory) pf::bRemoveFile(m_fileName.c_str());  // a leftover temporary file does no harm
  m_file.adopt(fd);
  return true;
}

void cTracer::setFinalName(const std::string& szName) {
  cLockGuard g(traceLock());
  if (szName.empty()) return;
  flush();
  m_file.flushNow();
  // A device or a FIFO (a trace to /dev/null, or to a reader) is shared
  // with others: written into, never removed nor replaced.
  pf::tPathInfo rInfo;
  const bool bInPlace = pf::bPathInfo(szName.c_str(), true, &rInfo) && rInfo.bCharOrFifo;
  if (!bInPlace && pf::bPathInfo(szName.c_str(), false, &rInfo) && !pf::bRemoveFile(szName.c_str()))
    throw cApplicationError("Failed to remove a file. From " + szName);
  // The open descriptor follows the file through the rename: the trace goes
  // on in it with nothing opened by name again.
  const bool bMoved = bInPlace ? copyInto(szName, true)
                               : (!m_inMemory && pf::bRenameFile(m_fileName.c_str(), szName.c_str())) ||
                                     copyInto(szName, false);
  if (!bMoved) throw cApplicationError("Failed to copy a file. From " + m_fileName + " To " + szName);
  if (m_inMemory) {
    m_inMemory = false;
    m_memory.str(std::string());
    setTarget(&m_file);
  }
  m_fileName = szName;
}

// ---- cConsole -------------------------------------------------------------------

cConsole::cConsole() : cOstream(&std::cout) { consoleLock(); }

cConsole::~cConsole() { flush(); }

void cConsole::divert(std::ostream* pTarget) {
  flush();
  setTarget(pTarget ? pTarget : &std::cout);
}

void cConsole::writeHeader(std::ostream& rTarget) {
  if (header()) rTarget << '[' << headerText(false, false) << "] ";
}

// ---- cDistributor -----------------------------------------------------------

namespace {
std::vector<cOstream*>& streamList() {
  static std::vector<cOstream*> vct_;
  return vct_;
}
}  // namespace

void cDistributor::append(cOstream* pStream) { streamList().push_back(pStream); }
void cDistributor::clear() { streamList().clear(); }
const std::vector<cOstream*>& cDistributor::streams() { return streamList(); }

cDistributor::cDistributor() {
  assert(streamList().size() > 0 && "vct_.size() > 0");
  for (cOstream* p : streamList()) p->lock();
}

cDistributor::~cDistributor() {
  const std::vector<cOstream*>& v = streamList();
  for (auto it = v.rbegin(); it != v.rend(); ++it) (*it)->unlock();
}

}  // namespace nsCompo
