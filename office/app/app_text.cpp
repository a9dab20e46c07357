/*
 * Compares UTF-16 text one code unit at a time without regard to case, and trims spaces and tabs.
 */
#include "app_text.h"

#include "qvs_string.h"

namespace office {

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
  // Equal lengths keep b[i] in range below.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (qvs_text::QvsToLower(a[i]) != qvs_text::QvsToLower(b[i])) return false;
  return true;
}

// Only the view shrinks until the final copy; all-blank text ends as an empty string.
std::u16string TrimBlanks(std::u16string_view text) {
  const auto blank = [](char16_t c) { return c == u' ' || c == u'\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::u16string(text);
}

}  // namespace office
