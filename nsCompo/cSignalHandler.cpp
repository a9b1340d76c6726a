/*
** Run and cancel flags, and the interruption handling of orv on the
** platform's signal delivery; see cSignalHandler.h.
*/
#include "nsCompo/cSignalHandler.h"

#include <csignal>

#include "nsCompo/cOstream.h"
#include "platform/pfProcess.h"
#include "platform/pfSignal.h"

namespace nsCompo {

std::atomic<bool> runFlag{true};
std::atomic<bool> cancelFlag{false};

namespace {
pf::tPollEvent& runFlagEventRef() {
  static pf::tPollEvent e;
  return e;
}
}  // namespace

const pf::tPollEvent& runFlagEvent() { return runFlagEventRef(); }

void clearRunFlag() {
  runFlag = false;
  runFlagEventRef().vSet();  // never reset: stays set
}

void cSignalHandler::interrupt() {
  cLockGuard g(consoleLock());
  clearRunFlag();
  cancelFlag = true;
  cConsole::instance() << '\n' << "Canceled." << std::endl;
}

namespace {
std::atomic<int> gReceived{0};
std::atomic<void (*)()> gFatalHook{nullptr};
}  // namespace

void cSignalHandler::raiseInterruption() { onSignal(SIGINT); }

void cSignalHandler::setFatalHook(void (*fn)()) { gFatalHook = fn; }

void cSignalHandler::runFatalHook() {
  if (void (*fn)() = gFatalHook.load()) fn();
}

void cSignalHandler::onSignal(int iSig) {
  if (++gReceived == 1) {
    interrupt();
    return;
  }
  // A second signal: nobody waits for the run any longer. Kill every
  // child's group at once, then end the program as the signal would have.
  runFatalHook();
  pf::vTerminateAllGroups(0);
  pf::vDieBySignal(iSig);
}

cSignalHandler::cSignalHandler() {
  runFlagEvent();
  for (int iSig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    if (pf::bSignalIgnored(iSig)) continue;
    if (pf::bRouteSignal(iSig, onSignal, pf::kRouteBlocked)) m_handled[m_count++] = iSig;
  }
}

void cSignalHandler::close() {
  pf::vStopSignalDelivery();
  while (const int iSig = pf::iTakeUndeliveredSignal()) {
    // Nothing runs any more: only the first counts (a second would end
    // a run that has ended already).
    if (++gReceived == 1) interrupt();
  }
}

cSignalHandler::~cSignalHandler() {
  close();
  for (int i = 0; i < m_count; ++i) pf::vRestoreSignal(m_handled[i]);
}

}  // namespace nsCompo
