/*
 * Upper-cases names one UTF-16 unit at a time, so the length never changes.
 */
#include "name_fold.h"

#include <glib.h>

namespace platform::registry::detail {

std::u16string FoldName(std::u16string_view name) {
  std::u16string folded(name);
  for (char16_t& c : folded) {
    if (c < 0x80) {
      if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
    } else if (c < 0xD800 || c > 0xDFFF) {
      const gunichar upper = g_unichar_toupper(c);
      // A result above 0xFFFF would need two units, so the letter stays.
      if (upper <= 0xFFFF) c = static_cast<char16_t>(upper);
    }
  }
  return folded;
}

}  // namespace platform::registry::detail
