/*
 * Runs work on the wx main thread, directly if already there or if no wx application exists,
 * otherwise through CallAfter while the caller blocks.
 */
#include "ui_thread.h"

#include <wx/app.h>
#include <wx/thread.h>

#include <condition_variable>
#include <mutex>

namespace installer::wizard {

void RunOnUiThread(const std::function<void()>& work) {
  if (wxThread::IsMain() || !wxTheApp) {
    work();
    return;
  }
  std::mutex lock;
  std::condition_variable done;
  bool finished = false;
  wxTheApp->CallAfter([&] {
    work();
    std::lock_guard<std::mutex> guard(lock);
    finished = true;
    // Notifying under the lock matters: the waiter can't return and destroy these locals before
    // the notification is made.
    done.notify_all();
  });
  std::unique_lock<std::mutex> guard(lock);
  done.wait(guard, [&] { return finished; });
}

}  // namespace installer::wizard
