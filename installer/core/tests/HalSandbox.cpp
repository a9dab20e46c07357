/*
 * Redirects the process environment into a private folder tree for one test: SetEnv and UnsetEnv
 * note a variable's prior state in saved_ on first touch, and TearDown replays that map, so a
 * direct ::setenv in a test could outlive it.
 */
#include "HalSandbox.h"

#include <cstdlib>

#include "utf.h"

void HalSandbox::SetEnv(const char* name, const std::string& value) {
  // Only the first change records the old value; a repeat would otherwise save the test's own
  // value as the one to restore.
  if (!saved_.count(name)) {
    const char* old = std::getenv(name);
    saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
  }
  ::setenv(name, value.c_str(), 1);
}

void HalSandbox::UnsetEnv(const char* name) {
  if (!saved_.count(name)) {
    const char* old = std::getenv(name);
    saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
  }
  ::unsetenv(name);
}

void HalSandbox::SetUp() {
  for (const auto& folder : {Home(), SystemRoot(), Work(), dir_ / "tmp"}) std::filesystem::create_directories(folder);
  SetEnv("HALCYRA_SYSTEM_ROOT", SystemRoot().string());
  SetEnv("HOME", Home().string());
  SetEnv("XDG_CONFIG_HOME", (Home() / ".config").string());
  SetEnv("TMPDIR", (dir_ / "tmp").string());
  for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "HALCYRA_OS_VERSION"}) UnsetEnv(name);
}

void HalSandbox::TearDown() {
  for (const auto& [name, value] : saved_) {
    // An empty optional stands for a variable that did not exist.
    if (value) ::setenv(name.c_str(), value->c_str(), 1);
    else ::unsetenv(name.c_str());
  }
}

CQvsStringW HalSandbox::W(const std::filesystem::path& path) { return W(path.string()); }
CQvsStringW HalSandbox::W(const std::string& text) {
  const std::u16string wide = platform::text::U16(text);
  return CQvsStringW(std::u16string_view(wide));
}
std::string HalSandbox::U8(const CQvsStringW& text) { return platform::text::U8(text.View()); }
