// Small text helpers of the office program: comparisons and case changes without regard to case.
#pragma once

#include <string>
#include <string_view>

namespace office {

std::u16string ToLowerText(std::u16string_view text);
std::u16string ToUpperText(std::u16string_view text);
bool EqualsNoCase(std::u16string_view a, std::u16string_view b);
// Blanks (spaces and tabs) trimmed from both ends.
std::u16string TrimBlanks(std::u16string_view text);

}  // namespace office
