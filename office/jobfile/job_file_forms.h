// The kinds of file that open as jobs without being job files.
#pragma once

#include <string_view>

namespace jobfile {

// ".rkls" or ".rkj" (a field program's job), compared without regard to case; false for null.
bool IsFieldJobExtension(const char16_t* extension);
// ".dwg" or ".dxf" (a drawing), compared without regard to case; false for null.
bool IsDrawingExtension(const char16_t* extension);

}  // namespace jobfile
