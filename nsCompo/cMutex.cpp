/*
** Locks of orv; see cMutex.h. Also the out-of-line destructor of cEvent.
*/
#include "nsCompo/cMutex.h"

#include <cstdlib>

#include "nsCompo/cEvent.h"
#include "nsCompo/cException.h"
#include "nsCompo/cHelpers.h"
#include "nsCompo/cOstream.h"
#include "platform/pfEnv.h"
#include "platform/pfError.h"
#include "platform/pfFile.h"

namespace nsCompo {

cMutex::~cMutex() = default;
cEvent::~cEvent() = default;

class cWinMutexImpl {
 public:
  int m_fd = -1;
  std::recursive_mutex m_local;
  int m_depth = 0;  // holds of this process (m_local held)
};

namespace {

std::string lockPath(const std::string& szName) {
  const char* szDir = pf::szGetEnv("TMPDIR");
  std::string szPath = szDir != nullptr ? szDir : "/tmp";
  szPath += "/.";
  for (char c : szName) szPath += (c == '/' || c == '\\') ? '_' : c;
  szPath += ".mutex";
  return szPath;
}

void console(const std::string& szText) {
  cLockGuard g(consoleLock());
  cConsole::instance() << szText << std::endl;
}

}  // namespace

cWinMutex::cWinMutex(const std::string& szName, bool bOwn) : m_impl(new cWinMutexImpl) {
  m_impl->m_fd = pf::iOpenFile(lockPath(szName).c_str(), pf::kOpenRead | pf::kOpenWrite | pf::kOpenCreate, 0600);
  if (m_impl->m_fd < 0) {
    // The lock then excludes the threads of this process only.
    console("Failed initialization of a Mutex.");
    formatMessageText(pf::uGetLastError());
    if (bOwn) {
      m_impl->m_local.lock();
      m_impl->m_depth = 1;
    }
    return;
  }
  if (pf::bLockFile(m_impl->m_fd, false)) {
    if (bOwn) {
      m_impl->m_local.lock();
      m_impl->m_depth = 1;
    } else {
      pf::vUnlockFile(m_impl->m_fd);
    }
    return;
  }
  const std::string szMessage = "Identified \"" + szName + "\" mutex already aquired.";
  if (!bOwn) {
    pf::bCloseFile(m_impl->m_fd);
    delete m_impl;
    throw cNamedMtxExists(szMessage);
  }
  console("Waiting for end of same process.");
  if (!pf::bLockFile(m_impl->m_fd, true)) {
    console("Encountered unexpected an error.");
    pf::bCloseFile(m_impl->m_fd);
    delete m_impl;
    throw cNamedMtxExists(szMessage);
  }
  m_impl->m_local.lock();
  m_impl->m_depth = 1;
}

cWinMutex::~cWinMutex() {
  if (m_impl->m_depth > 0) {
    if (m_impl->m_fd >= 0) pf::vUnlockFile(m_impl->m_fd);
    while (m_impl->m_depth-- > 0) m_impl->m_local.unlock();
  }
  if (m_impl->m_fd >= 0) pf::bCloseFile(m_impl->m_fd);
  delete m_impl;
}

void cWinMutex::lock() {
  m_impl->m_local.lock();
  if (++m_impl->m_depth == 1 && m_impl->m_fd >= 0) pf::bLockFile(m_impl->m_fd, true);
}

void cWinMutex::unlock() {
  if (--m_impl->m_depth == 0 && m_impl->m_fd >= 0) pf::vUnlockFile(m_impl->m_fd);
  m_impl->m_local.unlock();
}

}  // namespace nsCompo
