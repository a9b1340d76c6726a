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

void cLogStream::writeParts(const tBlockParts& rParts) {
  std::string s;
  for (std::string_view v : rParts) s += v;
  write(s);
}

cLogFile::cLogFile(const std::string& szName) : m_name(szName) {
  // Never through a link planted at the name; the mode is set after the
  // open because an existing file keeps its own.
  m_fd = pf::iOpenFile(szName.c_str(),
                       pf::kOpenWrite | pf::kOpenCreate | pf::kOpenTruncate | pf::kOpenNoFollow | pf::kOpenSetMode,
                       0600);
  throwUnless(m_fd >= 0, cFileCouldNotOpen("Error - \"" + szName + "\" doesn't exist or the name is invalid."));
}

void cLogFile::write(const std::string& szText) { writeParts({std::string_view(szText)}); }

void cLogFile::writeParts(const tBlockParts& rParts) {
  std::lock_guard<std::mutex> g(m_mtx);
  for (std::string_view v : rParts) {
    if (pf::bWriteAll(m_fd, v.data(), v.size())) continue;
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
