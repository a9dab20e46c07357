// A private X server (Xvfb) for the life of a test program, so that the focus, the keys and the
// windows belong to its tests alone, whatever else runs on the shared display. Register it once:
//   const bool kRegistered = (::testing::AddGlobalTestEnvironment(new testsupport::PrivateDisplay), true);
// Its SetUp sets DISPLAY for the test program and the programs it starts. With a window manager
// (openbox) the windows are framed, placed, focused and stacked as on a desktop; SetUp returns
// once the manager runs.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "process.h"

namespace testsupport {

class PrivateDisplay : public ::testing::Environment {
 public:
  explicit PrivateDisplay(bool window_manager = false) : window_manager_(window_manager) {}
  void SetUp() override;
  void TearDown() override;

  // ":<number>" once set up.
  static inline std::string display;

 private:
  bool window_manager_;
  platform::process::Process server_;
  platform::process::Process manager_;
};

}  // namespace testsupport
