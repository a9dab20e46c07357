/*
 * Makes one temporary folder per process on the first call and returns that same folder
 * afterwards, so the prefix of a later call has no effect.
 */
#include "fuzz_folder.h"

#include <stdlib.h>

#include <filesystem>

#include "paths.h"
#include "qvs_log.h"
#include "utf.h"

namespace fuzzsupport {

namespace {
std::string* g_folder = nullptr;  // never destroyed: the exit handler still needs it
}  // namespace

const std::string& FuzzFolder(const char* prefix) {
  if (g_folder == nullptr) {
    const platform::paths::FolderResult temp = platform::paths::TempFolder();
    if (!temp) abort();
    std::string pattern = temp.path + "/" + prefix + "-XXXXXX";
    // mkdtemp replaces the X characters in place, so `pattern` holds the real folder name only
    // after this call.
    if (mkdtemp(pattern.data()) == nullptr) abort();
    g_folder = new std::string(pattern);
    QvsSetLogFolder(qvs_text::CQvsStringW(platform::text::U16(pattern).c_str()));
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(*g_folder, ec);
    });
  }
  return *g_folder;
}

}  // namespace fuzzsupport
