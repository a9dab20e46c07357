// Path and message helpers shared by the job document's file operations.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace office::jobpaths {

std::filesystem::path Posix(std::u16string_view path);
// Could the file be deleted: every holder shares delete and its folder takes the change.
bool CanDeleteFile(std::u16string_view path);
// Removes a file (no folder); false when it could not be removed.
bool RemoveFile(std::u16string_view path);
// Something (file or folder) is at the path.
bool Exists(std::u16string_view path);
// The extension of the last path component, with its dot, lower-cased; empty when none.
std::u16string LowerExtension(std::u16string_view path);
// A job archive target: ".rvp", or an existing file that is a zip archive.
bool IsArchiveTarget(std::u16string_view path);
// The file name of the path without its extension.
std::u16string FileTitle(std::u16string_view path);

}  // namespace office::jobpaths
