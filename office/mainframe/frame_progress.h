// The main window's progress bar: a bar at the right end of the status bar's message pane, with
// the text of the running operation in the pane. Long job operations (opening, saving) run on the
// interface thread and report their steps through kdx::UAppUIMgr::SetTextProgBar; each step is
// painted at once, without handling any other event (a close or a posted command must not run in
// the middle of an open), and each new text is written to the log. The bar shows while the
// position is below 100 and goes at 100.
#pragma once

#include <string>

class wxStatusBar;

namespace office {

class FrameProgress {
 public:
  // Makes the bar in the status bar (empty) and installs itself as the progress display.
  explicit FrameProgress(wxStatusBar* bar);
  // Uninstalls itself; the bar goes with the status bar.
  ~FrameProgress();
  FrameProgress(const FrameProgress&) = delete;
  FrameProgress& operator=(const FrameProgress&) = delete;

  // Position 0 to 100; a null text keeps the shown one.
  void Show(int position, const char16_t* text);
  bool IsShown() const;
  int GetPosition() const;

 private:
  class Strip;
  void Place();

  wxStatusBar* bar_;
  Strip* strip_;
  std::u16string text_;
};

}  // namespace office
