/*
 * Answers questions about UTF-16 paths by turning them into POSIX paths for std::filesystem, or by
 * handing them to the platform's file layer.
 */
#include "job_paths.h"

#include <unistd.h>

#include <system_error>

#include "files.h"
#include "kdx_files.h"
#include "paths.h"
#include "utf.h"

namespace office::jobpaths {
namespace fs = std::filesystem;
using platform::text::U16;

fs::path Posix(std::u16string_view path) { return fs::path(platform::paths::ToPosixPath(path)); }

bool CanDeleteFile(std::u16string_view path) {
  namespace files = platform::files;
  // This opens the file for deletion without deleting it; the open fails when another holder does
  // not share delete.
  if (!files::OpenFile(path, files::kDelete, files::kShareAll, files::Disposition::kOpenExisting)) return false;
  // Deleting changes the folder, not the file, so the folder needs write and search rights. A bare
  // name such as "a.rvp" has an empty parent and is tested against ".".
  const fs::path parent = Posix(path).parent_path();
  return ::access(parent.empty() ? "." : parent.c_str(), W_OK | X_OK) == 0;
}

bool RemoveFile(std::u16string_view path) { return platform::files::DeleteFile(path) == platform::kErrorSuccess; }

bool Exists(std::u16string_view path) {
  std::error_code ec;
  return fs::exists(Posix(path), ec);
}

std::u16string LowerExtension(std::u16string_view path) {
  std::u16string ext = U16(Posix(path).extension().string());
  // Only A to Z are folded: ".RVP" becomes ".rvp", other letters stay as they are.
  for (char16_t& c : ext)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return ext;
}

bool IsArchiveTarget(std::u16string_view path) {
  return LowerExtension(path) == u".rvp" || kdx::IsArchiveFile(std::u16string(path)) != 0;
}

std::u16string FileTitle(std::u16string_view path) { return U16(Posix(path).stem().string()); }

}  // namespace office::jobpaths
