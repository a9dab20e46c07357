// Text helpers shared by tests: paths and UTF-8 as UTF-16 and back. Header-only; for tests that
// link the text codec (hal_text).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "utf.h"

namespace testsupport {

// A path's text as UTF-16.
inline std::u16string P(const std::filesystem::path& path) { return platform::text::U16(path.string()); }

}  // namespace testsupport
