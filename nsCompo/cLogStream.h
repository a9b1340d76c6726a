/*
** The sink of the children's output: every external process writes one
** block (its command line, its output, its status) when it ends. cLogStream
** is the interface; cLogFile writes the blocks to a file. The log window is
** another implementation of the same interface: it shows the blocks as they
** arrive and progress in its status line (showProgress), which a file
** ignores.
**
** A block may also be handed over in pieces (writeParts): the command
** line, the output as the reader collected it, the status; the sink puts
** them together itself, so a large output is never copied into one string
** on its way (a child writing 100 MB costs orv about 100 MB, not three
** times that).
**
** Thread-safety: write, writeParts, setValue and showProgress are called
** from job and reader threads at once; each call puts one whole block into
** the sink (cLogFile writes it under its own lock).
*/
#pragma once
#include <atomic>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace nsCompo {

// The pieces of one block, in order; they point into strings of the caller.
typedef std::vector<std::string_view> tBlockParts;

class cLogStream {
 public:
  virtual void write(const std::string& szText) = 0;
  // One block given in pieces. This default joins them and calls write.
  virtual void writeParts(const tBlockParts& rParts);
  // The sink's name (the file name of a log file).
  virtual const std::string& stream() const = 0;
  // 1 when a job failed.
  virtual void setValue(int iValue) { m_value = iValue; }
  virtual void showProgress(int iCounter, const std::string& szText) = 0;
  virtual ~cLogStream();
  int value() const { return m_value; }

 protected:
  std::atomic<int> m_value{0};
};

class cLogFile : public cLogStream {
 public:
  // Creates or truncates the file, never through a symbolic link, and sets
  // mode 0600 on it, also on a file that was there with a wider mode
  // (blocks hold command lines and the children's output). Failure throws
  // cFileCouldNotOpen "Error - \"<name>\" doesn't exist or the name is
  // invalid.".
  explicit cLogFile(const std::string& szName);
  // Writes the block whole and at once. A failed write (disk full) throws
  // cFileCouldNotOpen "Error - Failed to write to \"<name>\"." after the
  // system text: the block would be lost.
  void write(const std::string& szText) override;
  // The pieces one after the other, under the lock (no copy of them).
  void writeParts(const tBlockParts& rParts) override;
  const std::string& stream() const override { return m_name; }
  void showProgress(int, const std::string&) override {}
  // When the value is not 0 writes "See also the log \"<name>\"." to the
  // console; closes the file.
  ~cLogFile() override;

 private:
  std::string m_name;
  int m_fd = -1;
  std::mutex m_mtx;
};

}  // namespace nsCompo
