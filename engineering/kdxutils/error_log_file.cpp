/*
 * Holds one log file open for writing and adds UTF-8 text to it. Both ways of opening go through
 * OpenWith and differ only in the disposition.
 */
#include "error_log_file.h"

#include "utf.h"

namespace kdx {

UErrorLogFile* g_pErrorLogFile = nullptr;

namespace files = platform::files;

bool UErrorLogFile::OpenWith(std::u16string_view path, files::Disposition disposition) {
  files::OpenResult opened = files::OpenFile(path, files::kGenericWrite, files::kShareRead, disposition);
  if (!opened) return false;
  // Reached only on success, so a failed open leaves the file held before as it was.
  file_ = std::move(opened.file);
  return true;
}

bool UErrorLogFile::Open(std::u16string_view path) { return OpenWith(path, files::Disposition::kOpenExisting); }

bool UErrorLogFile::Create(std::u16string_view path) { return OpenWith(path, files::Disposition::kCreateAlways); }

void UErrorLogFile::SeekToEnd() {
  if (IsOpen()) file_.Seek(0, files::SeekOrigin::kEnd);
}

bool UErrorLogFile::Write(std::u16string_view text) {
  return IsOpen() && file_.Write(platform::text::U8(text)) == platform::kErrorSuccess;
}

}  // namespace kdx
