/*
** The children's output sink and the log file; see cLogStream.h.
*/
#include "nsCompo/cLogStream.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "nsCompo/cException.h"
#include "nsCompo/cHelpers.h"
#include "nsCompo/cOstream.h"
#include "platform/pfError.h"

namespace nsCompo {

cLogStream::~cLogStream() = default;

cLogFile::cLogFile(const std::string& szName) : m_name(szName) {
  m_fd = open(szName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  throwUnless(m_fd >= 0, cFileCouldNotOpen("Error - \"" + szName + "\" doesn't exist or the name is invalid."));
}

void cLogFile::write(const std::string& szText) {
  std::lock_guard<std::mutex> g(m_mtx);
  const char* p = szText.data();
  size_t n = szText.size();
  while (n > 0) {
    ssize_t w = ::write(m_fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      formatMessageText(pf::uSetLastErrorFromErrno(w < 0 ? errno : ENOSPC));
      throw cFileCouldNotOpen("Error - Failed to write to \"" + m_name + "\".");
    }
    p += w;
    n -= static_cast<size_t>(w);
  }
}

cLogFile::~cLogFile() {
  if (m_value != 0) {
    cLockGuard g(consoleLock());
    cConsole::instance() << "See also the log \"" << m_name << "\"." << std::endl;
  }
  if (m_fd >= 0) close(m_fd);
}

}  // namespace nsCompo
