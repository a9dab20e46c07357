/*
 * Hands a target to the installed opener when there is one, and otherwise starts xdg-open with its
 * output discarded. One mutex guards the installed opener.
 */
#include "desktop_open.h"

#include <mutex>
#include <utility>

#include "process.h"

namespace platform::process {
namespace {

std::mutex& OpenerMutex() {
  static std::mutex mutex;
  return mutex;
}

DesktopOpener& Installed() {
  static DesktopOpener opener;
  return opener;
}

}  // namespace

WinError OpenWithDesktop(const std::u16string& target) {
  DesktopOpener opener;
  {
    // Copied under the lock but called after it is released, so a slow opener holds up nobody and
    // may itself call SetDesktopOpener without deadlock.
    std::lock_guard lock(OpenerMutex());
    opener = Installed();
  }
  if (opener) return opener(target);
  // A target that begins with '-' would be taken for an option.
  const std::u16string argument = !target.empty() && target[0] == u'-' ? u"./" + target : target;
  StartOptions options;
  options.std_out = StdStream::Null();
  options.std_err = StdStream::Null();
  Process handler;
  return StartProcess({u"xdg-open", argument}, options, &handler);
}

DesktopOpener SetDesktopOpener(DesktopOpener opener) {
  std::lock_guard lock(OpenerMutex());
  return std::exchange(Installed(), std::move(opener));
}

}  // namespace platform::process
