/*
** The output streams of orv: the console stream and the trace stream (each a
** process-wide singleton with its own lock) and the distributor that writes
** one line to both. Every module of orv writes its text through them.
**
** A cOstream buffers what is written to it; each flush (std::endl, or
** std::flush) writes the stream's header, the buffered text and flushes the
** target, so one header precedes each flushed piece. The trace header is
** "[yyyy-mm-dd hh:mm:ss.mmm pppp:tttt] " (process and thread ids, low 16
** bits in hex); the console has no header.
**
** Thread-safety: a stream is not thread-safe by itself. Writers hold its lock
** (lock/unlock: the console lock or the trace lock) for every line; a
** cDistributor line holds the locks of every stream of the list, in list
** order (console before trace). The trace lock also covers setFinalName.
*/
#pragma once
#include <cassert>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "nsCompo/cFdStream.h"
#include "nsCompo/cMutex.h"

namespace nsCompo {

// The three process-wide locks, made on first use (before any thread).
cCriticalSection& consoleLock();
cCriticalSection& traceLock();
cCriticalSection& poolMessageLock();

class cOstream;

class cStreamBuf : public std::stringbuf {
 public:
  explicit cStreamBuf(cOstream* pOwner) : m_owner(pOwner) {}

 protected:
  int sync() override;

 private:
  cOstream* m_owner;
};

class cOstream : public std::ostream {
 public:
  virtual void writeHeader(std::ostream& rTarget) = 0;
  virtual void lock() = 0;
  virtual void unlock() = 0;
  void setHeader(bool bOn) { m_header = bOn; }
  bool header() const { return m_header; }
  std::ostream* target() const { return m_target; }

 protected:
  explicit cOstream(std::ostream* pTarget);
  ~cOstream() override;
  void setTarget(std::ostream* pTarget) { m_target = pTarget; }

 private:
  cStreamBuf m_buf;
  std::ostream* m_target;
  bool m_header = false;
};

// Header text: local time "yyyy-mm-dd hh:mm:ss.mmm ", then the process id
// ("%04x", low 16 bits), ":" when both are asked, and the thread id.
std::string headerText(bool bProcessId, bool bThreadId);

// The one instance of T, made on first use (thread-safe) and destroyed at
// process exit; a use after destruction is a programming error.
template <class T>
class cTypeSingleton {
 public:
  static T& instance();

 private:
  class cHolder : public T {
   public:
    ~cHolder() override { m_is_destroyed = true; }
    static inline bool m_is_destroyed = false;
  };
};

template <class T>
T& cTypeSingleton<T>::instance() {
  static cHolder h;
  assert(!cHolder::m_is_destroyed && "! cHolder::m_is_destroyed");
  return h;
}

// The trace file. It starts as a temporary file of a name no other run
// uses ("_trc_temp_<pid>_<random>.log", created exclusively, never through
// a symbolic link) in the directory the program was started in, and moves
// to its final name once the run knows it. When that directory takes no
// file (read-only), the lines wait in memory until the final name is known.
class cTracer : public cOstream, public cTypeSingleton<cTracer> {
 public:
  void writeHeader(std::ostream& rTarget) override;
  void lock() override { traceLock().lock(); }
  void unlock() override { traceLock().unlock(); }
  // Under the trace lock: removes a file of the final name (a link there is
  // removed, not followed), moves the temporary file there (a copy into a
  // new file, made exclusively, across file systems) and appends to it from
  // then on. A character device or a FIFO at the name, or reached through
  // a link there (/dev/null, /dev/stderr), is never removed: the lines so
  // far are copied into it and the trace goes on there. An empty name does
  // nothing. Throws cApplicationError "Failed to remove a file. From
  // <name>" or "Failed to copy a file. From <temp> To <name>"; the trace
  // then goes on where it was.
  void setFinalName(const std::string& szName);
  const std::string& fileName() const { return m_fileName; }
  // The beginning and end of the temporary file's name.
  static const char* temporaryPrefix() { return "_trc_temp_"; }
  static const char* temporarySuffix() { return ".log"; }

 protected:
  cTracer();
  // Writes "See also a trace on <name>" to standard error and "This file
  // name is <name>" into the trace, and closes it.
  ~cTracer() override;

 private:
  // The final file from a copy of the temporary one, a new file, or with
  // bInPlace the device or FIFO that stands there; false on failure.
  bool copyInto(const std::string& szName, bool bInPlace);

  cFdOstream m_file;
  std::ostringstream m_memory;  // the lines while no file could be made
  bool m_inMemory = false;
  std::string m_fileName;
};

// The console: standard output, no header.
class cConsole : public cOstream, public cTypeSingleton<cConsole> {
 public:
  void writeHeader(std::ostream& rTarget) override;
  void lock() override { consoleLock().lock(); }
  void unlock() override { consoleLock().unlock(); }
  // Sends the console's lines to pTarget instead of standard output (the
  // log window shows them while it covers the terminal); nullptr puts
  // standard output back. The caller holds the console lock.
  void divert(std::ostream* pTarget);

 protected:
  cConsole();
  ~cConsole() override;
};

// One locked line to every stream of the process-wide list: the constructor
// takes the locks of all streams in list order, the destructor releases
// them. Values go to every stream in list order; std::endl writes a line end
// and flushes each.
class cDistributor {
 public:
  cDistributor();
  ~cDistributor();
  cDistributor(const cDistributor&) = delete;
  cDistributor& operator=(const cDistributor&) = delete;

  template <class tValue>
  cDistributor& operator<<(const tValue& v) {
    for (cOstream* p : streams()) *p << v;
    return *this;
  }
  cDistributor& operator<<(std::ostream& (*fn)(std::ostream&)) {
    for (cOstream* p : streams()) fn(*p);
    return *this;
  }

  // The list (filled by the entry function: console, then trace).
  static void append(cOstream* pStream);
  static void clear();
  static const std::vector<cOstream*>& streams();
};

}  // namespace nsCompo
