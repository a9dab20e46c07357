// A help request as the application passes it on: commands mapped, the generic request turned
// into the topic of the ribbon command recorded at F1.
#include <gtest/gtest.h>

#include "help_request.h"

namespace office {
namespace {

TEST(HelpRequest, CommandsAndTheRecordedRibbonCommand) {
  struct Case {
    std::uintptr_t data;
    unsigned command;
    int recorded;
    HelpRequest expected;
  } cases[] = {
      {0x20000, 1, 56001, {56001 + 0x10000, 15}},  // generic request with a recorded command
      {0x20000, 1, 0, {0x20000, 15}},              // none recorded: the generic request stays
      {0x20080, 1, 56001, {0x20080, 15}},          // any other data is never changed
      {0, 3, 56001, {0, 1}},                       // contents
      {0x20000, 11, 57600, {57600 + 0x10000, 0}},  // finder
      {7, 2, 0, {7, 2}},                           // other commands pass unchanged
  };
  for (const Case& c : cases)
    EXPECT_EQ(MapHelpRequest(c.data, c.command, c.recorded), c.expected) << c.data << " " << c.command << " " << c.recorded;
}

}  // namespace
}  // namespace office
