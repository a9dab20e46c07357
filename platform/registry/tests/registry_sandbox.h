// A test fixture that points the machine and user hives into a fresh temporary folder, so no test
// touches a real registry, and helpers for value bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "registry.h"
#include "testsupport.h"

namespace platform::registry::testing {

using Bytes = std::vector<std::uint8_t>;

// The bytes Windows stores for a string: UTF-16LE with a terminating NUL.
Bytes StringBytes(std::u16string_view text);
// The bytes of a REG_MULTI_SZ: each string with its NUL, and one more NUL at the end.
Bytes MultiStringBytes(const std::vector<std::u16string>& strings);

class RegistrySandbox : public ::testing::Test {
 public:
  // The whole value, or nothing when it cannot be read.
  static std::optional<Bytes> Read(HKEY key, std::u16string_view sub_key, std::u16string_view name,
                                   std::uint32_t* type = nullptr, REGSAM sam = 0);
  // True when the key can be opened.
  static bool Exists(HKEY key, std::u16string_view sub_key, REGSAM sam = 0);
  // The sub-key names or value names in enumeration order.
  static std::vector<std::u16string> SubKeys(HKEY key);
  static std::vector<std::u16string> ValueNames(HKEY key);

 protected:
  void SetUp() override;
  // Restores the environment and saves the hive files as test artifacts.
  void TearDown() override;

  const testsupport::TempDir& temp() const { return temp_; }

 private:
  testsupport::TempDir temp_;
  std::optional<std::string> old_system_root_;
  std::optional<std::string> old_config_home_;
};

}  // namespace platform::registry::testing
