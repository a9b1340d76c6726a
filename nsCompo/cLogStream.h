/*
** The sink of the children's output: every external process writes one
** block (its command line, its output, its status) when it ends. cLogStream
** is the interface; cLogFile writes the blocks to a file. The log window is
** another implementation of the same interface: it shows the blocks as they
** arrive and progress in its status line (showProgress), which a file
** ignores.
**
** Thread-safety: write, setValue and showProgress are called from job and
** reader threads at once; each write puts one whole block into the sink
** (cLogFile writes it under its own lock, with one write call).
*/
#pragma once
#include <atomic>
#include <mutex>
#include <string>

namespace nsCompo {

class cLogStream {
 public:
  virtual void write(const std::string& szText) = 0;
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
  // Creates or truncates the file (mode 0600: blocks hold command lines).
  // Failure throws cFileCouldNotOpen "Error - \"<name>\" doesn't exist or
  // the name is invalid.".
  explicit cLogFile(const std::string& szName);
  // Writes the block whole and at once. A failed write (disk full) throws
  // cFileCouldNotOpen "Error - Failed to write to \"<name>\"." after the
  // system text: the block would be lost.
  void write(const std::string& szText) override;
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
