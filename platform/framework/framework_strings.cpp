/*
 * Finds strings by id in the shared resource store and fills numbered placeholders in them. A
 * process-wide module name, guarded by a mutex, says where to look first; the framework's own
 * module is loaded once, when a lookup first needs it.
 */
#include "framework_strings.h"

#include <mutex>

#include "resources.h"
#include "win_error.h"

namespace platform::framework {
namespace detail {
extern const char kFrameworkResources[];
}

namespace {

constexpr std::u16string_view kFrameworkModule = u"framework";

std::mutex& ModuleMutex() {
  static std::mutex mutex;
  return mutex;
}

// Read or write this only while holding ModuleMutex.
std::u16string& ResourceModule() {
  static std::u16string module;
  return module;
}

// A module already in the store wins, then a file that loads, then the built-in text. Concurrent
// first callers wait until the loading is done.
void EnsureFrameworkModule() {
  static std::once_flag once;
  std::call_once(once, [] {
    auto& store = ui::ResourceStore::Global();
    if (store.HasModule(kFrameworkModule)) return;
    if (ui::LoadModuleResources(kFrameworkModule) == kErrorSuccess) return;
    store.LoadText(detail::kFrameworkResources, kFrameworkModule, ui::ProgramFolder());
  });
}

}  // namespace

void AfxSetResourceModule(std::u16string_view module) {
  std::lock_guard lock(ModuleMutex());
  ResourceModule() = module;
}

std::u16string AfxGetResourceModule() {
  std::lock_guard lock(ModuleMutex());
  return ResourceModule();
}

std::u16string AfxLoadString(std::uint32_t id) {
  auto& store = ui::ResourceStore::Global();
  const std::u16string module = AfxGetResourceModule();
  if (!module.empty())
    if (const std::u16string* s = store.FindString(module, id)) return *s;
  EnsureFrameworkModule();
  const std::u16string* s = store.FindString(kFrameworkModule, id);
  return s ? *s : std::u16string();
}

// Passing "%2" as its own replacement leaves that placeholder in place: "%1 of %2" with "3" gives
// "3 of %2".
std::u16string AfxFormatString1(std::u16string_view format, std::u16string_view arg) {
  return AfxFormatString2(format, arg, u"%2");
}

// One pass over the format, so placeholders inside an inserted argument are not expanded; a lone
// or trailing "%" is copied.
std::u16string AfxFormatString2(std::u16string_view format, std::u16string_view arg1, std::u16string_view arg2) {
  std::u16string out;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == u'%' && i + 1 < format.size() && (format[i + 1] == u'1' || format[i + 1] == u'2')) {
      out += format[i + 1] == u'1' ? arg1 : arg2;
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

}  // namespace platform::framework
