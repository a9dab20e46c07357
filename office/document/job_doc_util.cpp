/*
 * Gives the job document's code its temporary folders, message box, path tests and wait cursor,
 * mostly as thin calls into the platform layer.
 */
#include "job_doc_util.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "kdx_app.h"
#include "paths.h"
#include "qvs_fs_path.h"
#include "qvs_hooks.h"
#include "utf.h"

namespace office {

std::u16string JobTempFolder() {
  std::error_code ec;
  const std::filesystem::path dir = std::filesystem::temp_directory_path(ec);
  return platform::text::U16(ec ? std::string("/tmp") : dir.string());
}

std::u16string PrivateTempFolder() {
  const platform::paths::FolderResult folder = platform::paths::TempFolder();
  return folder ? platform::text::U16(folder.path) : std::u16string();
}

void TellUser(const std::u16string& text) { kdx::AppMessageBox(text, 0); }

bool HasExtensionNoCase(std::u16string_view path, std::u16string_view extension) {
  const std::u16string_view name = qvs_fs::FileNameOf(path);
  // The strict `>` means a name that is nothing but the extension does not match, and it keeps the
  // subtraction below from wrapping.
  return name.size() > extension.size() &&
         qvs_fs::PathEqualsNoCase(name.substr(name.size() - extension.size()), extension);
}

bool IsWritableFile(const std::u16string& path) {
  if (path.empty()) return false;
  const std::string file = platform::paths::ToPosixPath(path);
  struct stat st {};
  // The mode bits are tested besides access() because access() grants the superuser writing even
  // to a file marked read-only (0444).
  return ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 0222) != 0 &&
         ::access(file.c_str(), W_OK) == 0;
}

ScopedWaitCursor::ScopedWaitCursor() {
  if (IQvsWaitCursorHook* hook = GetQvsWaitCursorHook()) {
    hook->Begin(nullptr);
    // Remembers that Begin was called, so that a hook installed during the object's lifetime gets
    // no End without a Begin.
    begun_ = true;
  }
}

ScopedWaitCursor::~ScopedWaitCursor() {
  if (IQvsWaitCursorHook* hook = GetQvsWaitCursorHook(); begun_ && hook) hook->End();
}

}  // namespace office
