// A sandbox for the system-operations tests: the system root, the home folder, the XDG folders
// and the temporary folder all lie in a fresh private folder, restored when the test ends.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "HalAccess.h"
#include "testsupport.h"

class HalSandbox : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Sets an environment variable for this test only.
  void SetEnv(const char* name, const std::string& value);
  void UnsetEnv(const char* name);

  const std::filesystem::path& Root() const { return dir_.path(); }
  std::filesystem::path Home() const { return dir_ / "home"; }
  std::filesystem::path SystemRoot() const { return dir_ / "system"; }
  std::filesystem::path Work() const { return dir_ / "work"; }

  static CQvsStringW W(const std::filesystem::path& path);
  static CQvsStringW W(const std::string& text);
  static std::string U8(const CQvsStringW& text);

 private:
  testsupport::TempDir dir_;
  std::map<std::string, std::optional<std::string>> saved_;
};
