/*
 * Points the machine and user hives at a temporary folder through two environment variables, and
 * reads keys back through the registry calls themselves. SetUp saves the old variables before it
 * overwrites them; TearDown saves the hive files first and then puts the variables back, so the
 * two work as a pair. The readers keep no state: they open a key below the given handle, or walk
 * an index upwards until a call stops succeeding. The byte builders give tests the stored form of
 * strings to write and compare.
 */
#include "registry_sandbox.h"

#include <cstdlib>
#include <filesystem>

namespace platform::registry::testing {
namespace {

// Keeps "unset" apart from "set but empty", so that RestoreEnv can remove a variable that was not
// there before.
std::optional<std::string> GetEnv(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::optional<std::string>(value) : std::nullopt;
}

void RestoreEnv(const char* name, const std::optional<std::string>& value) {
  if (value)
    setenv(name, value->c_str(), 1);
  else
    unsetenv(name);
}

}  // namespace

Bytes StringBytes(std::u16string_view text) {
  Bytes bytes;
  // Low byte first whatever the host's byte order: U+20AC becomes AC 20.
  for (char16_t c : text) {
    bytes.push_back(static_cast<std::uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  bytes.insert(bytes.end(), {0, 0});
  return bytes;
}

Bytes MultiStringBytes(const std::vector<std::u16string>& strings) {
  Bytes bytes;
  for (const auto& s : strings) {
    Bytes one = StringBytes(s);
    bytes.insert(bytes.end(), one.begin(), one.end());
  }
  // An empty list therefore gives just these two zero bytes.
  bytes.insert(bytes.end(), {0, 0});
  return bytes;
}

void RegistrySandbox::SetUp() {
  old_system_root_ = GetEnv("HALCYRA_SYSTEM_ROOT");
  old_config_home_ = GetEnv("XDG_CONFIG_HOME");
  setenv("HALCYRA_SYSTEM_ROOT", (temp_ / "system").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (temp_ / "config").c_str(), 1);
}

void RegistrySandbox::TearDown() {
  for (const auto& file : {MachineHiveFile(), UserHiveFile()}) {
    if (std::filesystem::exists(file)) testsupport::SaveArtifact(file);
  }
  RestoreEnv("HALCYRA_SYSTEM_ROOT", old_system_root_);
  RestoreEnv("XDG_CONFIG_HOME", old_config_home_);
}

std::optional<Bytes> RegistrySandbox::Read(HKEY key, std::u16string_view sub_key, std::u16string_view name,
                                           std::uint32_t* type, REGSAM sam) {
  ScopedKey opened;
  if (RegOpenKeyEx(key, sub_key, KEY_READ | sam, opened.put()) != kErrorSuccess) return std::nullopt;
  // The first query has no buffer and asks for the size; the second fills a buffer of exactly that
  // size.
  std::uint32_t size = 0;
  if (RegQueryValueEx(opened.get(), name, type, nullptr, &size) != kErrorSuccess) return std::nullopt;
  Bytes bytes(size);
  if (RegQueryValueEx(opened.get(), name, type, bytes.data(), &size) != kErrorSuccess) return std::nullopt;
  return bytes;
}

bool RegistrySandbox::Exists(HKEY key, std::u16string_view sub_key, REGSAM sam) {
  ScopedKey opened;
  return RegOpenKeyEx(key, sub_key, KEY_READ | sam, opened.put()) == kErrorSuccess;
}

std::vector<std::u16string> RegistrySandbox::SubKeys(HKEY key) {
  std::vector<std::u16string> names;
  std::u16string name;
  // Any error ends the walk, so a handle without the right to list looks like a key with no
  // sub-keys.
  for (std::uint32_t i = 0; RegEnumKeyEx(key, i, &name) == kErrorSuccess; ++i) names.push_back(name);
  return names;
}

std::vector<std::u16string> RegistrySandbox::ValueNames(HKEY key) {
  std::vector<std::u16string> names;
  std::u16string name;
  for (std::uint32_t i = 0; RegEnumValue(key, i, &name, nullptr, nullptr, nullptr) == kErrorSuccess; ++i)
    names.push_back(name);
  return names;
}

}  // namespace platform::registry::testing
