#include "wait_cursor.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <glib.h>
#include <wx/app.h>
#include <wx/event.h>
#include <wx/timer.h>
#include <wx/toplevel.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "kit_layout.h"
#include "messages.h"
#include "qvs_hooks.h"
#include "qvs_log.h"
#include "utf.h"
#include "wx_window.h"

namespace hvf_ui {
namespace {

using Clock = std::chrono::steady_clock;

constexpr platform::ui::MessageId kMsgWaitHidden = 41867;

enum class Command { kShow, kHide, kQuit, kRestartWatch };

struct Request {
  Command command;
  int delayMs = 0;
  platform::ui::Rect area;
};

// The wait-cursor thread: commands arrive through a queue; the window is created, animated
// and destroyed here alone, on the thread's own display connection.
class WaitThread {
 public:
  static WaitThread& Get() {
    static WaitThread* thread = new WaitThread;  // lives to process exit
    return *thread;
  }

  void Post(Request request) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      queue_.push_back(request);
    }
    wake_.notify_all();
  }
  void SetText(const std::u16string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    text_ = platform::text::U8(text);
    textChanged_ = true;
  }
  void SetActivity() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      activity_ = true;
    }
    wake_.notify_all();
  }
  std::atomic<bool> enabled{false};
  std::atomic<bool> busy{false};
  std::atomic<bool> shown{false};
  // The interface thread's answer to the last question whether its loop still runs.
  std::atomic<std::uint64_t> answered{0};

 private:
  WaitThread() { thread_ = std::thread([this] { Run(); }); thread_.detach(); }

  static constexpr auto kTick = std::chrono::milliseconds(100);
  static constexpr auto kAutomaticAfter = std::chrono::milliseconds(3000);

  // Asks the interface thread's main loop to answer, unless a question is still open. The answer
  // comes when that loop (or a modal dialog's loop on it) runs again: while it waits for input at
  // once, while a long operation holds the thread only after it. Not through wx's event queue:
  // the answer must not count as work.
  void Ask() {
    if (answered.load() != asked_) return;
    const std::uint64_t question = ++asked_;
    askedAt_ = Clock::now();
    struct Answer {
      WaitThread* thread;
      std::uint64_t question;
    };
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
          const auto* answer = static_cast<Answer*>(data);
          answer->thread->busy = false;  // the loop runs: nothing holds the interface thread
          answer->thread->answered = answer->question;
          return G_SOURCE_REMOVE;
        },
        new Answer{this, question}, [](gpointer data) { delete static_cast<Answer*>(data); });
    g_source_attach(source, nullptr);
    g_source_unref(source);
  }
  // How long the open question has gone unanswered (zero when none is open).
  Clock::duration Unanswered() const {
    return answered.load() == asked_ ? Clock::duration::zero() : Clock::now() - askedAt_;
  }

  void Run() {
    display_ = XOpenDisplay(nullptr);
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      const bool watching = enabled || wanted_ || window_ != 0;
      wake_.wait_for(lock, watching ? std::chrono::milliseconds(kTick) : std::chrono::milliseconds(60000),
                     [&] { return !queue_.empty(); });
      if (!queue_.empty()) {
        Request request = queue_.front();
        queue_.pop_front();
        lock.unlock();
        if (!Handle(request)) return;
        lock.lock();
        continue;
      }
      if (activity_) {
        // A begin or a switch of the mode starts the watch again.
        activity_ = false;
        if (Unanswered() > Clock::duration::zero()) askedAt_ = Clock::now();
      }
      lock.unlock();
      Step();
      lock.lock();
    }
  }

  // One tick: the window is there exactly while it is asked for and the interface thread's loop
  // does not run: it goes as soon as the thread waits for input again, whatever the count says.
  void Step() {
    if (window_ != 0) {
      if (answered.load() == asked_) {
        Destroy();
        automatic_ = false;
        return;
      }
      frame_ = (frame_ + 1) % 12;
      Paint();
      return;
    }
    const bool automaticWanted = enabled && busy;
    if (!wanted_ && !automaticWanted) return;
    Ask();
    const Clock::duration stuck = Unanswered();
    if (wanted_ && Clock::now() >= showAfter_ && stuck >= showDelay_) {
      automatic_ = false;
      Show(area_);
    } else if (automaticWanted && stuck >= kAutomaticAfter) {
      automatic_ = true;
      Show(area_);
    }
  }

  bool Handle(const Request& request) {
    switch (request.command) {
      case Command::kShow:
        // Shown after the delay, once the interface thread has not come back to its loop for
        // that long.
        showDelay_ = std::chrono::milliseconds(request.delayMs);
        showAfter_ = Clock::now() + showDelay_;
        area_ = request.area;
        wanted_ = true;
        Ask();
        if (window_ != 0) Paint();
        return true;
      case Command::kHide: {
        {
          std::lock_guard<std::mutex> lock(mutex_);
          text_.clear();
        }
        wanted_ = false;
        automatic_ = false;
        Destroy();
        return true;
      }
      case Command::kQuit:
        Destroy();
        return false;
      case Command::kRestartWatch: {
        std::lock_guard<std::mutex> lock(mutex_);
        activity_ = true;
        return true;
      }
    }
    return true;
  }

  void Show(platform::ui::Rect area) {
    if (!display_ || window_ != 0) {
      if (window_ != 0) Paint();
      return;
    }
    if (area.IsEmpty()) {
      const int sx = DisplayWidth(display_, DefaultScreen(display_));
      const int sy = DisplayHeight(display_, DefaultScreen(display_));
      area = platform::ui::Rect{sx / 2 - 100, sy / 2 - 80, sx / 2 + 100, sy / 2 + 80};
    }
    const int screen = DefaultScreen(display_);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;  // top-most, no frame, no taskbar entry
    attributes.background_pixel = 0xC0C0C0;
    window_ = XCreateWindow(display_, RootWindow(display_, screen), area.left, area.top,
                            static_cast<unsigned>(area.Width()), static_cast<unsigned>(area.Height()), 0,
                            CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel,
                            &attributes);
    if (window_ == 0) {
      QVS_DBGCHK("wait window cannot be created");
      return;
    }
    XStoreName(display_, window_, "QvsWaitCursor");
    // 165 of 255 opaque where a compositor honours it.
    const unsigned long opacity = 0xFFFFFFFFul / 255 * 165;
    Atom opacityAtom = XInternAtom(display_, "_NET_WM_WINDOW_OPACITY", False);
    XChangeProperty(display_, window_, opacityAtom, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&opacity), 1);
    // The mouse cursor is hidden over the window.
    char empty = 0;
    Pixmap blank = XCreateBitmapFromData(display_, window_, &empty, 1, 1);
    XColor black{};
    Cursor none = XCreatePixmapCursor(display_, blank, blank, &black, &black, 0, 0);
    XDefineCursor(display_, window_, none);
    XFreeCursor(display_, none);
    XFreePixmap(display_, blank);
    gc_ = XCreateGC(display_, window_, 0, nullptr);
    XMapRaised(display_, window_);
    XSync(display_, False);
    width_ = area.Width();
    height_ = area.Height();
    shown = true;
    Paint();
  }

  void Paint() {
    if (!display_ || window_ == 0) return;
    std::string text;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      text = text_;
    }
    XSetForeground(display_, gc_, 0xC0C0C0);
    XFillRectangle(display_, window_, gc_, 0, 0, static_cast<unsigned>(width_), static_cast<unsigned>(height_));
    // Twelve spokes, the current one darkest.
    const int size = std::min(64, std::min(width_, height_) - 8);
    const double cx = width_ / 2.0, cy = height_ / 2.0 - (text.empty() ? 0 : 10);
    for (int spoke = 0; spoke < 12; ++spoke) {
      const int age = (frame_ - spoke + 12) % 12;
      const unsigned level = static_cast<unsigned>(std::min(255, 40 + age * 18));
      XSetForeground(display_, gc_, (level << 16) | (level << 8) | level);
      const double angle = spoke * M_PI / 6.0;
      const int half = std::max(1, size / 16);
      const int x = static_cast<int>(std::lround(cx + std::sin(angle) * size * 0.36));
      const int y = static_cast<int>(std::lround(cy - std::cos(angle) * size * 0.36));
      XFillRectangle(display_, window_, gc_, x - half, y - half, static_cast<unsigned>(2 * half),
                     static_cast<unsigned>(2 * half));
    }
    if (!text.empty()) {
      XSetForeground(display_, gc_, 0xFFFFFF);
      const int textX = std::max(2, width_ / 2 - static_cast<int>(text.size()) * 3);
      XDrawString(display_, window_, gc_, textX, static_cast<int>(cy) + size / 2 + 10 + 10, text.data(),
                  static_cast<int>(text.size()));
    }
    XFlush(display_);
  }

  void Destroy() {
    if (display_ && window_ != 0) {
      XFreeGC(display_, gc_);
      XDestroyWindow(display_, window_);
      XSync(display_, False);
      window_ = 0;
      shown = false;
      if (wxTheApp) {
        wxTheApp->CallAfter([] {
          if (wxWindow* main = wxTheApp->GetTopWindow())
            platform::ui::PostMessage(platform::ui::HandleOf(main), kMsgWaitHidden);
        });
      }
    }
  }

  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Request> queue_;
  std::string text_;
  bool textChanged_ = false;
  bool activity_ = false;
  bool automatic_ = false;
  bool wanted_ = false;  // a begin asked for the window
  Clock::time_point showAfter_{};
  Clock::duration showDelay_{};
  std::uint64_t asked_ = 0;
  Clock::time_point askedAt_{};
  Display* display_ = nullptr;
  Window window_ = 0;
  GC gc_{};
  int frame_ = 0;
  int width_ = 0, height_ = 0;
  platform::ui::Rect area_;
};

std::atomic<int> g_count{0};

// The main window's area on the screen (UI thread), else the empty rectangle.
platform::ui::Rect MainWindowArea() {
  wxWindow* main = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
  if (!main || !main->IsShown()) return QvsEmptyRect();
  const wxRect r = main->GetScreenRect();
  return platform::ui::Rect{r.x, r.y, r.x + r.width, r.y + r.height};
}

// Marks the interface thread busy for every event but paints, and idle when it waits.
class BusyFilter : public wxEventFilter {
 public:
  int FilterEvent(wxEvent& event) override {
    const wxEventType type = event.GetEventType();
    // The update-UI events are wx's own idle work: they come after the idle event, while the
    // thread waits for input, and are no sign of work.
    if (type == wxEVT_IDLE) {
      WaitThread::Get().busy = false;
    } else if (type != wxEVT_TIMER && type != wxEVT_UPDATE_UI) {
      QvsWaitCursorFilterMessage(type == wxEVT_PAINT);
    }
    return Event_Skip;
  }
};

void EnsureFilter() {
  static bool installed = false;
  if (!installed && wxTheApp) {
    static BusyFilter filter;
    wxEvtHandler::AddFilter(&filter);
    installed = true;
  }
}

// The utility library's wait-cursor hook.
class WaitCursorHook final : public IQvsWaitCursorHook {
 public:
  WaitCursorHook() { SetQvsWaitCursorHook(this); }
  ~WaitCursorHook() override { SetQvsWaitCursorHook(nullptr); }
  void Begin(const char16_t* text) override {
    ShowWaitCursor(false);
    QvsBeginWaitCursor(text);
  }
  void End() override {
    QvsEndWaitCursor();
    ShowWaitCursor(true);
  }
};
WaitCursorHook g_hook;

}  // namespace

const platform::ui::Rect& QvsEmptyRect() {
  static const platform::ui::Rect empty{};
  return empty;
}

void QvsBeginWaitCursor(const char16_t* text) {
  EnsureFilter();
  WaitThread& thread = WaitThread::Get();
  if (g_count++ == 0) {
    thread.SetText(text ? text : u"");
    thread.SetActivity();
    thread.Post(Request{Command::kShow, 500, MainWindowArea()});
  } else if (text) {
    thread.SetText(text);
  }
}

void QvsEndWaitCursor() {
  int count = g_count.load();
  if (count <= 0) {
    QVS_DBGCHK("QvsEndWaitCursor without QvsBeginWaitCursor");
    return;
  }
  if (--g_count == 0) WaitThread::Get().Post(Request{Command::kHide, 0, {}});
}

void QvsHideWaitCursorNow() { WaitThread::Get().Post(Request{Command::kHide, 0, {}}); }

void ShowWaitCursor(bool enable) {
  WaitThread& thread = WaitThread::Get();
  if (thread.enabled.exchange(enable) == enable) return;
  if (enable) {
    EnsureFilter();
    thread.Post(Request{Command::kRestartWatch, 0, {}});
  } else {
    thread.SetActivity();
    if (thread.shown) thread.Post(Request{Command::kHide, 0, {}});
  }
}

void QvsWaitCursorFilterMessage(bool isPaint) { WaitThread::Get().busy = !isPaint; }

int GetWaitCursorCount() { return g_count.load(); }
bool IsInterfaceBusy() { return WaitThread::Get().busy.load(); }
bool IsWaitWindowShown() { return WaitThread::Get().shown.load(); }

}  // namespace hvf_ui
