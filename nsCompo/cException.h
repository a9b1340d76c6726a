/*
** The exception family of orv. Every failure of the program is one of these:
** it carries the message printed by the entry function and the code that
** becomes the exit code. Used by every module of nsCompo and nsLocal.
**
** Messages are UTF-8 text (the program's wide text on this platform).
** Thread-safety: exception objects are values; nothing is shared.
*/
#pragma once
#include <exception>
#include <string>

namespace nsCompo {

class cBaseException : public std::exception {
 public:
  cBaseException(std::string szMessage, int iCode);
  ~cBaseException() override;
  // The message as narrow text, "Unknown exception" when there is none.
  const char* what() const noexcept override;
  virtual const std::string& message() const;
  virtual int code() const;

 private:
  std::string m_message;
  int m_code;
};

// Code 0: the usage text is the message.
class cRequestToShowUsage : public cBaseException {
 public:
  explicit cRequestToShowUsage(std::string szMessage) : cBaseException(std::move(szMessage), 0) {}
};
class cNullPointer : public cBaseException {
 public:
  explicit cNullPointer(std::string szMessage = "Thrown cNullPointer.")
      : cBaseException(std::move(szMessage), 1) {}
};
class cQueueIsEmpty : public cBaseException {
 public:
  explicit cQueueIsEmpty(std::string szMessage = "Thrown cQueueIsEmpty.")
      : cBaseException(std::move(szMessage), 2) {}
};
class cNamedMtxExists : public cBaseException {
 public:
  explicit cNamedMtxExists(std::string szMessage) : cBaseException(std::move(szMessage), 3) {}
};
class cWin32ApiErr : public cBaseException {
 public:
  explicit cWin32ApiErr(std::string szMessage = "Thrown cWin32ApiErr.")
      : cBaseException(std::move(szMessage), 4) {}
};
class cInvalidParamValue : public cBaseException {
 public:
  explicit cInvalidParamValue(std::string szMessage) : cBaseException(std::move(szMessage), 5) {}
};
class cFileCouldNotOpen : public cBaseException {
 public:
  explicit cFileCouldNotOpen(std::string szMessage) : cBaseException(std::move(szMessage), 6) {}
};
class cApplicationError : public cBaseException {
 public:
  explicit cApplicationError(std::string szMessage) : cBaseException(std::move(szMessage), 7) {}
};

// Checks read "throw this unless the condition holds"; the exception object
// is built before the check and copied when thrown.
template <class tException>
void throwUnless(bool bCondition, const tException& rException) {
  if (!bCondition) throw rException;
}

}  // namespace nsCompo
