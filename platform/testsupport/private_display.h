// A private X server (Xvfb) for the life of a test program, so that the focus, the keys and the
// windows belong to its tests alone, whatever else runs on the shared display. Register it once:
//   const bool kRegistered = (::testing::AddGlobalTestEnvironment(new testsupport::PrivateDisplay), true);
// Its SetUp sets DISPLAY for the test program and the programs it starts.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "process.h"

namespace testsupport {

class PrivateDisplay : public ::testing::Environment {
 public:
  void SetUp() override;
  void TearDown() override;

  // ":<number>" once set up.
  static inline std::string display;

 private:
  platform::process::Process server_;
};

}  // namespace testsupport
