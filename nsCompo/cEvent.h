/*
** Events of orv: the abstract cEvent and cWinEvent, an auto-reset event
** (initially not set) over the platform's event. The job pool and its
** workers wait on them.
**
** Thread-safety: set and wait from any thread.
*/
#pragma once
#include "platform/pfEvent.h"

namespace nsCompo {

class cEvent {
 public:
  virtual ~cEvent();
  virtual void set() = 0;
  virtual void wait() = 0;
};

class cWinEvent : public cEvent {
 public:
  cWinEvent() : m_event(false) {}
  // Releases one waiter (or the next one to come).
  void set() override { m_event.vSet(); }
  // Waits without limit.
  void wait() override { m_event.uWait(pf::kInfinite, false); }

 private:
  pf::tEvent m_event;
};

}  // namespace nsCompo
