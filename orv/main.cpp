/*
** The entry function of orv: installs the crash filter and the interruption
** handler, sets up the console and trace streams, runs the application
** object, and writes the final status line. The exit code is 0 or the code
** of the exception that ended the run (-1 for one of another kind).
*/
#include <memory>
#include <string>
#include <vector>

#include "nsCompo/cDbgHelp.h"
#include "nsCompo/cException.h"
#include "nsCompo/cHelpers.h"
#include "nsCompo/cOstream.h"
#include "nsCompo/cSignalHandler.h"
#include "orv/cAppLocal.h"
#include "platform/pfFile.h"

int main(int argc, char** argv) {
  using namespace nsCompo;
  // A write to a child that has ended fails with EPIPE instead of ending orv.
  pf::vIgnoreBrokenPipeSignal();

  std::unique_ptr<cUnHandledException> pCrash = std::make_unique<cUnHandledException>();
  // Before any other thread, so that every thread but the delivery thread
  // blocks the signals.
  std::unique_ptr<cSignalHandler> pSignals = std::make_unique<cSignalHandler>();

  cConsole& con = cConsole::instance();
  cTracer& tr = cTracer::instance();
  cDistributor::append(&con);
  cDistributor::append(&tr);

  // The arguments as given; ps and /proc show the child-input text masked.
  const std::vector<std::string> vArgs = takeArgumentsMaskingSecrets(argc, argv);
  std::vector<const char*> vArgv;
  for (const std::string& s : vArgs) vArgv.push_back(s.c_str());
  vArgv.push_back(nullptr);

  int iExit = 0;
  try {
    nsLocal::cAppLocal app(argc, vArgv.data());
    app.run();
  } catch (const cBaseException& e) {
    cLockGuard g(consoleLock());
    con << e.message() << std::endl;
    iExit = e.code();
  } catch (const std::exception& e) {
    cLockGuard g(consoleLock());
    con << e.what() << std::endl;
    iExit = -1;
  }

  // The run is over: a signal that came at its very end is seen now, and an
  // interruption seen at any moment ends the run as one in its middle does.
  pSignals->close();
  if (cancelFlag && iExit == 0) {
    const cApplicationError e("Continuation halt.");
    cLockGuard g(consoleLock());
    con << e.message() << std::endl;
    iExit = e.code();
  }
  {
    cDistributor d;
    d << (iExit == 0 ? "Completed successfully." : cancelFlag ? "Canceled by the demand." : "Failed with an error.")
      << std::endl;
  }

  pSignals.reset();
  pCrash.reset();
  return iExit;
}
