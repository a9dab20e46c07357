/*
 * Walks the command ids 33901 to 33915 and checks that UpdateCommand gives each an enabled state,
 * true only for kRedlineSettingsCommand.
 */
#include <gtest/gtest.h>

#include "cloud_manager.h"
#include "cmd_target.h"

namespace office {
namespace {

TEST(CloudManager, OnlyTheRedlineSettingsLookLive) {
  CloudApplicationManager manager;
  for (unsigned id = 33901; id <= 33915; ++id) {
    platform::framework::CCmdUIState state(id);
    manager.UpdateCommand(&state);
    ASSERT_TRUE(state.enabled.has_value()) << id;
    EXPECT_EQ(*state.enabled, id == kRedlineSettingsCommand) << id;
  }
}

}  // namespace
}  // namespace office
