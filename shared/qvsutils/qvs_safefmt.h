// Numbered placeholders: "{1}", "{2}" ... in a message are replaced by texts, so that a
// translation can move the inserted values to wherever its grammar needs them.
#pragma once

#include "qvs_string.h"

namespace qvs_text {
namespace detail {

// Fills the placeholders of `format` with `count` texts (char16_t pointers, null inserts
// nothing), "{1}" standing for the first. "{{" gives "{"; a "}" outside a placeholder is an
// ordinary character; inserted texts are not scanned again. The result is "" when count is above
// 100 or a placeholder is empty, not a number, below 1 or above count.
CQvsStringW qvs_safefmt_impl(const char16_t* format, int count, ...);

// The same over an array of texts; *ok (when given) is false when the format was rejected.
CQvsStringW QvsFillPlaceholders(const char16_t* format, int count, const char16_t* const* args, bool* ok);

inline const char16_t* SafeFmtText(const CQvsStringW& s) { return s.c_str(); }
inline const char16_t* SafeFmtText(const char16_t* s) { return s; }

}  // namespace detail

// Fills the placeholders of `format` with the given texts (strings or char16_t pointers).
template <typename... Args>
CQvsStringW qvs_safefmt(const char16_t* format, const Args&... args) {
  return detail::qvs_safefmt_impl(format, static_cast<int>(sizeof...(Args)), detail::SafeFmtText(args)...);
}

}  // namespace qvs_text
