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
  setTarget(&m_file);
  std::error_code ec;
  fs::path p = fs::current_path(ec);
  m_fileName = ec ? std::string(temporaryName()) : (p / temporaryName()).string();
  // The trace may hold command lines with passwords: owner only.
  m_file.open(m_fileName, pf::kOpenWrite | pf::kOpenCreate | pf::kOpenTruncate, 0600);
}

cTracer::~cTracer() {
  std::cerr << "See also a trace on " << m_fileName << std::endl;
  *this << "This file name is " << m_fileName << std::endl;
  m_file.close();
}

void cTracer::writeHeader(std::ostream& rTarget) { rTarget << '[' << headerText(true, true) << "] "; }

void cTracer::setFinalName(const std::string& szName) {
  cLockGuard g(traceLock());
  if (szName.empty()) return;
  flush();
  m_file.close();
  std::error_code ec;
  if (fs::exists(szName, ec) && !fs::remove(szName, ec)) {
    m_file.open(m_fileName, pf::kOpenWrite | pf::kOpenAppend, 0600);  // keep tracing where we were
    throw cApplicationError("Failed to remove a file. From " + szName);
  }
  if (!fs::copy_file(m_fileName, szName, ec)) {
    m_file.open(m_fileName, pf::kOpenWrite | pf::kOpenAppend, 0600);
    throw cApplicationError("Failed to copy a file. From " + m_fileName + " To " + szName);
  }
  fs::remove(m_fileName, ec);  // a leftover temporary file does no harm
  m_fileName = szName;
  m_file.open(m_fileName, pf::kOpenWrite | pf::kOpenAppend, 0600);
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
