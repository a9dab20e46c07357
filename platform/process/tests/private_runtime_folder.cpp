// Gives each run of the tests its own per-user runtime folder (inherited by the children they
// start), so that the lock files the tests create never pile up in the real one.
#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

#include "testsupport.h"

namespace {

class PrivateRuntimeFolder : public ::testing::Environment {
 public:
  void SetUp() override {
    folder_ = std::make_unique<testsupport::TempDir>();  // mkdtemp: mode 0700
    setenv("XDG_RUNTIME_DIR", folder_->path().c_str(), 1);
  }
  void TearDown() override { folder_.reset(); }

 private:
  std::unique_ptr<testsupport::TempDir> folder_;
};

[[maybe_unused]] ::testing::Environment* const kPrivateRuntimeFolder =
    ::testing::AddGlobalTestEnvironment(new PrivateRuntimeFolder);

}  // namespace
