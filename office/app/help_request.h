// What a help request asks for once the application has looked at it: the classic help commands
// become their compiled-help counterparts, and the main window's generic request becomes the
// topic of the ribbon command recorded when F1 was pressed.
#pragma once

#include <cstdint>

namespace office {

// The main window's generic help request, and the base of a command's help topic.
inline constexpr std::uintptr_t kGenericHelpData = 0x20000;
inline constexpr std::uintptr_t kCommandHelpBase = 0x10000;

struct HelpRequest {
  std::uintptr_t data = 0;
  unsigned command = 0;
  bool operator==(const HelpRequest&) const = default;
};

// HELP_CONTEXT (1), HELP_CONTENTS (3) and HELP_FINDER (11) become 15, 1 and 0, any other command
// stays; the generic request becomes `helpCommandId` + 0x10000 when a command was recorded
// (non-zero), any other data stays.
HelpRequest MapHelpRequest(std::uintptr_t data, unsigned command, int helpCommandId);

}  // namespace office
