#include "wait_cursor.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <wx/app.h>
#include <wx/event.h>
#include <wx/timer.h>
#include <wx/toplevel.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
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

 private:
  WaitThread() { thread_ = std::thread([this] { Run(); }); thread_.detach(); }

  void Run() {
    display_ = XOpenDisplay(nullptr);
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      const bool animating = window_ != 0;
      const bool watching = enabled && !animating;
      auto until = Clock::now() + std::chrono::milliseconds(animating ? 100 : watching ? 3000 : 60000);
      wake_.wait_until(lock, until, [&] { return !queue_.empty() || (watching && activity_); });
      if (!queue_.empty()) {
        Request request = queue_.front();
        queue_.pop_front();
        lock.unlock();
        if (!Handle(request)) return;
        lock.lock();
        continue;
      }
      if (window_ != 0) {
        lock.unlock();
        if (automatic_ && !busy) {
          // Shown by the automatic mode: it goes when the interface is idle again.
          Destroy();
        } else {
          frame_ = (frame_ + 1) % 12;
          Paint();
        }
        lock.lock();
        continue;
      }
      if (watching) {
        // Automatic mode: a quiet watch period while the interface is busy shows the window.
        if (!activity_ && busy) {
          lock.unlock();
          Show(area_);
          automatic_ = true;
          lock.lock();
        }
        activity_ = false;
      }
    }
  }

  bool Handle(const Request& request) {
    switch (request.command) {
      case Command::kShow:
        if (request.delayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(request.delayMs));
        area_ = request.area;
        automatic_ = false;
        Show(request.area);
        return true;
      case Command::kHide: {
        {
          std::lock_guard<std::mutex> lock(mutex_);
          text_.clear();
        }
        Destroy();
        return true;
      }
      case Command::kQuit:
        Destroy();
        return false;
      case Command::kRestartWatch: {
        std::lock_guard<std::mutex> lock(mutex_);
        activity_ = false;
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
    if (type == wxEVT_IDLE) {
      WaitThread::Get().busy = false;
    } else if (type != wxEVT_TIMER) {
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
