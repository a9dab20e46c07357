// Small text helpers of the office program: comparisons without regard to case, and trimming.
#pragma once

#include <string>
#include <string_view>

namespace office {

bool EqualsNoCase(std::u16string_view a, std::u16string_view b);
// Blanks (spaces and tabs) trimmed from both ends.
std::u16string TrimBlanks(std::u16string_view text);

}  // namespace office
