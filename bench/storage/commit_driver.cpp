// The compound-file commit benchmark's driver as a whole process: makes a new compound file
// holding the files of one folder as the streams of a storage named after the folder (what
// `gsf createole FILE FOLDER` makes) and commits it.
//
//   bench_storage_commit_driver <compound file> <folder>      (exit code 0 on success)
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "storage.h"
#include "utf.h"

namespace {

namespace fs = std::filesystem;
namespace stg = platform::storage;

constexpr uint32_t kChild = stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE;

bool Pack(const std::string& target, const fs::path& folder) {
  stg::StoragePtr root;
  const std::u16string path = platform::text::U16(target);
  if (stg::Failed(stg::StgCreateDocfile(path.c_str(), stg::STGM_CREATE | kChild, &root))) return false;
  stg::StoragePtr storage;
  if (stg::Failed(root->CreateStorage(platform::text::U16(folder.filename().string()), kChild, &storage))) return false;
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(folder)) files.push_back(entry.path());
  std::vector<char> data;
  for (const fs::path& file : files) {
    std::ifstream in(file, std::ios::binary);
    data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    stg::StreamPtr stream;
    if (stg::Failed(storage->CreateStream(platform::text::U16(file.filename().string()), kChild, &stream)) ||
        stg::Failed(stream->Write(data.data(), static_cast<uint32_t>(data.size()), nullptr)))
      return false;
  }
  storage.reset();
  return stg::Succeeded(root->Commit(stg::STGC_DEFAULT));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <compound file> <folder>\n", argv[0]);
    return 2;
  }
  return Pack(argv[1], argv[2]) ? 0 : 1;
}
