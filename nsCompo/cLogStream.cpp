/*
** The children's output sink and the log file; see cLogStream.h.
*/
#include "nsCompo/cLogStream.h"

#include "nsCompo/cException.h"
#include "nsCompo/cHelpers.h"
#include "nsCompo/cOstream.h"
#include "platform/pfError.h"
#include "platform/pfFile.h"

namespace nsCompo {

cLogStream::~cLogStream() = default;

cLogFile::cLogFile(const std::string& szName) : m_name(szName) {
  m_fd = pf::iOpenFile(szName.c_str(), pf::kOpenWrite | pf::kOpenCreate | pf::kOpenTruncate, 0600);
  throwUnless(m_fd >= 0, cFileCouldNotOpen("Error - \"" + szName + "\" doesn't exist or the name is invalid."));
}

void cLogFile::write(const std::string& szText) {
  std::lock_guard<std::mutex> g(m_mtx);
  if (!pf::bWriteAll(m_fd, szText.data(), szText.size())) {
    formatMessageText(pf::uGetLastError());
    throw cFileCouldNotOpen("Error - Failed to write to \"" + m_name + "\".");
  }
}

cLogFile::~cLogFile() {
  if (m_value != 0) {
    cLockGuard g(consoleLock());
    cConsole::instance() << "See also the log \"" << m_name << "\"." << std::endl;
  }
  if (m_fd >= 0) pf::bCloseFile(m_fd);
}

}  // namespace nsCompo
