// What a help request asks for once the application has looked at it: the classic help commands
// become their compiled-help counterparts, and the main window's generic request becomes the
// topic of the ribbon command recorded when F1 was pressed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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

// The pattern of the manual's topic files for the active view: its kind (2-4 roads, 6 kerbs,
// 7-8 and any other the general help) or, for the intersection views, their class name.
std::u16string ManualTopicPattern(int viewType, std::u16string_view className);

// The help file that fits a topic pattern ("Roads.*"): the first file matching it in
// `folderAbove` + "/Help" whose name ends in ".chm" (without case), else the same in `programFolder`
// + "/manual"; else "manual/default.htm" or ".html" there; "" when none.
std::u16string FindManualFile(const std::u16string& programFolder, const std::u16string& folderAbove,
                              std::u16string_view pattern);

}  // namespace office
