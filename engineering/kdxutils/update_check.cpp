/*
 * Keeps one process-wide record of the installed program and of any newer version found, behind a
 * single mutex. The static setters fill it and the getters copy texts out under the lock, so every
 * UUpdateCheck object sees the same data. A non-empty `latestB` is the only sign that a newer
 * version is known.
 */
#include "update_check.h"

#include <sys/stat.h>

#include <mutex>

#include "desktop_open.h"
#include "utf.h"

namespace kdx {
namespace {

struct State {
  std::mutex mutex;
  ProgramInfo local;
  std::u16string latestA, latestB;
};

// Built on first use, which C++ makes thread-safe, so start-up order does not matter.
State& Shared() {
  static State state;
  return state;
}

}  // namespace

std::time_t g_tmBuildTime = 0;

bool ReadProgramBuildTime(const std::u16string& path, std::time_t& time) {
  struct stat info {};
  // Folders and devices are refused as well as missing paths.
  if (::stat(platform::text::U8(path).c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  time = info.st_mtim.tv_sec;
  return true;
}

void UUpdateCheck::SetLocalProgramInfo(const ProgramInfo& info) {
  std::lock_guard lock(Shared().mutex);
  Shared().local = info;
}

void UUpdateCheck::SetLatestProgramInfo(const std::u16string& a, const std::u16string& b) {
  std::lock_guard lock(Shared().mutex);
  // Both texts are cleared together: after ("x", "") neither remains and the status is 0.
  Shared().latestA = b.empty() ? u"" : a;
  Shared().latestB = b;
}

std::u16string UUpdateCheck::GetProduct() const {
  std::lock_guard lock(Shared().mutex);
  return Shared().local.product;
}

std::u16string UUpdateCheck::GetCompnay() const {
  std::lock_guard lock(Shared().mutex);
  return Shared().local.company;
}

void UUpdateCheck::GetLocalProgramInfo(std::u16string& date, std::u16string& build, std::u16string& third,
                                       std::u16string& updateUrl) const {
  std::lock_guard lock(Shared().mutex);
  date = Shared().local.date;
  build = Shared().local.build;
  third = Shared().local.product;
  updateUrl = Shared().local.updateUrl;
}

int UUpdateCheck::CheckProgramInfoforUpdates() const {
  std::lock_guard lock(Shared().mutex);
  return Shared().latestB.empty() ? 0 : 1;
}

void UUpdateCheck::GetLatestProgramInfo(std::u16string& a, std::u16string& b) const {
  std::lock_guard lock(Shared().mutex);
  a = Shared().latestA;
  b = Shared().latestB;
}

void UUpdateCheck::GetLocalProgramInfoforUpdates(std::u16string& name, std::u16string& version) const {
  std::lock_guard lock(Shared().mutex);
  const std::u16string& product = Shared().local.product;
  // Cuts at the first " (": "Halcyra Office (64-bit)" gives "Halcyra Office". Without one, find
  // returns npos and substr keeps the whole text.
  name = product.substr(0, product.find(u" ("));
  version = Shared().local.build;
}

bool UUpdateCheck::GotoURL(const std::u16string& url, int /*showCommand*/) {
  return !url.empty() && platform::process::OpenWithDesktop(url) == platform::kErrorSuccess;
}

}  // namespace kdx
