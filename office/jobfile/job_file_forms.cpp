/*
 * Sorts files by extension alone, given with its dot; both tests share one helper.
 */
#include "job_file_forms.h"

#include "qvs_fs_path.h"

namespace jobfile {
namespace {

bool IsOneOf(const char16_t* extension, std::initializer_list<std::u16string_view> known) {
  // Null is caught first because a string_view must not be built from a null pointer.
  if (!extension) return false;
  for (std::u16string_view k : known)
    if (qvs_fs::PathEqualsNoCase(extension, k)) return true;
  return false;
}

}  // namespace

bool IsFieldJobExtension(const char16_t* extension) { return IsOneOf(extension, {u".rkls", u".rkj"}); }

bool IsDrawingExtension(const char16_t* extension) { return IsOneOf(extension, {u".dwg", u".dxf"}); }

}  // namespace jobfile
