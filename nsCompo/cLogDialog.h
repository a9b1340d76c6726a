/*
** The log window of orv: when no /cso file is given and standard input and
** output are terminals, the children's output is shown in a full-screen
** terminal window (ncursesw) instead of going to a file. It has the caption
** "子プロセスの標準出力", the file-name field (default "_stdout.log"), the
** output area (scrolls; follows the end unless the user scrolled up), a strip
** with orv's own console lines, the check box that saves and closes by itself
** when all tasks are done, the keys of the buttons "保存して閉じる" (F2),
** "処理を中断する" (F10) and "..." (F3, a prompt for a file name), and a
** status line with the progress marquee and the window's messages.
**
** While the window is open the console stream is diverted into it; what was
** written there is printed to the terminal again when it closes. The stop
** key during the run closes the window and raises the interruption (as
** Ctrl-C); after all tasks are done it only closes the window (nothing is
** left to interrupt), and raises the interruption only when the run failed,
** so that its final line says so. The window runs on a
** thread of its own that alone calls curses; the other threads hand it text
** under its lock and wake it.
**
** Users: orv's run loop (cAppLocal) creates one as the sink of the run.
** Thread-safety: write, showProgress and setValue from any thread; the
** destructor from the thread that made it, after every job has ended.
*/
#pragma once
#include <condition_variable>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>

#include "nsCompo/cLogStream.h"
#include "nsCompo/cLogView.h"
#include "nsCompo/cSimpleThread.h"

namespace nsCompo {

class cLogDialog : public cLogStream, public cSimpleThread<cLogDialog> {
 public:
  // Standard input and output are both terminals.
  static bool available();

  // Opens the window on the terminal and returns when it shows. When the
  // terminal cannot be used (an unknown TERM...) writes the system text and
  // "Error - Could not open the dialog box." to the console and throws
  // cWin32ApiErr "Error - Failed to initialize the dialog box.".
  explicit cLogDialog(const std::string& szDefaultName);
  // Tells the window that all tasks are done (keys 保存して閉じる and "..."
  // enabled, the check box disabled, "全てのタスクを完了しました。"; saves
  // and closes at once when the box is checked) and waits without limit
  // until it is closed. A run that was interrupted or halted shows
  // "Canceled by the demand." or "Failed with an error." instead: no
  // completion message after an interruption.
  ~cLogDialog() override;

  // Appends one block to the output area. Blocks that arrive after the
  // window was closed by the stop key are dropped.
  void write(const std::string& szText) override;
  // The same for a block in pieces, appended one after the other.
  void writeParts(const tBlockParts& rParts) override;
  const std::string& stream() const override { return m_defaultName; }
  void showProgress(int iCounter, const std::string& szText) override;

  struct tShared;  // what the threads share (cLogDialog.cpp)
  struct tScreen;  // what the window thread alone uses

 private:
  unsigned windowThread(void*);

  std::string m_defaultName;
  std::shared_ptr<tShared> m_shared;
};

}  // namespace nsCompo
