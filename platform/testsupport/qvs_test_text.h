// Text helpers for tests of the utility library and the code above it, on its string class.
// Header-only: it compiles in the tests that link the utility library, and adds no dependency to
// the test-support library itself.
#pragma once

#include <filesystem>
#include <string>

#include "qvs_log.h"
#include "qvs_string.h"
#include "test_text.h"
#include "testsupport.h"
#include "utf.h"

namespace testsupport {

// A path (or UTF-8 text) as the library's wide string.
inline qvs_text::CQvsStringW W(const std::filesystem::path& path) {
  return qvs_text::CQvsStringW(std::u16string_view(P(path)));
}
inline qvs_text::CQvsStringW W(const char16_t* text) { return qvs_text::CQvsStringW(text); }
// The wide string's text as UTF-8 and as UTF-16.
inline std::string S(const qvs_text::CQvsStringW& text) { return platform::text::U8(text.View()); }
inline std::u16string Str(const qvs_text::CQvsStringW& text) { return std::u16string(text.View()); }

// What the process log holds so far ("" before it was opened).
inline std::string ProcessLogText() { return ReadFile(S(QvsGetLogPath())); }

}  // namespace testsupport
