/*
** The exception family of orv; see cException.h.
*/
#include "nsCompo/cException.h"

namespace nsCompo {

cBaseException::cBaseException(std::string szMessage, int iCode)
    : m_message(std::move(szMessage)), m_code(iCode) {}

cBaseException::~cBaseException() = default;

const char* cBaseException::what() const noexcept {
  return m_message.empty() ? "Unknown exception" : m_message.c_str();
}

const std::string& cBaseException::message() const { return m_message; }

int cBaseException::code() const { return m_code; }

}  // namespace nsCompo
