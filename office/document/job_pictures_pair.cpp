/*
 * Marks a job file and its pictures file with a shared random generation and later finds the
 * pictures whose mark equals the job's. The mark is a small root stream in each compound file;
 * matching reads the job's mark first and then tries the pictures file and its pending neighbour.
 */
#include "job_pictures_pair.h"

#include <random>

#include "kdx_files.h"
#include "storage.h"

namespace office {

namespace stg = platform::storage;

std::string NewPicturesGeneration() {
  static constexpr char kHex[] = "0123456789abcdef";
  std::random_device random;
  std::string generation;
  // Each digit takes the low four bits of a fresh random number, so 16 digits carry 64 bits.
  for (int i = 0; i < 16; ++i) generation += kHex[random() & 15];
  return generation;
}

bool WritePicturesGeneration(std::u16string_view path, std::string_view generation) {
  const std::u16string file(path);
  stg::StoragePtr root;
  stg::StreamPtr stream;
  if (stg::StgOpenStorage(file.c_str(), stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE, &root) != stg::S_OK ||
      root->CreateStream(kPicturesGenerationStream, stg::STGM_CREATE | stg::STGM_WRITE | stg::STGM_SHARE_EXCLUSIVE,
                         &stream) != stg::S_OK)
    return false;
  uint32_t written = 0;
  const bool ok = stream->Write(generation.data(), static_cast<uint32_t>(generation.size()), &written) == stg::S_OK &&
                  written == generation.size();
  stream.reset();
  // Without the commit the new stream would not be kept; it runs only when the whole mark was
  // written.
  return ok && root->Commit(stg::STGC_DEFAULT) == stg::S_OK;
}

bool ReadPicturesGeneration(std::u16string_view path, std::string& generation) {
  generation.clear();
  const std::u16string file(path);
  stg::StoragePtr root;
  if (stg::StgOpenStorage(file.c_str(), stg::STGM_READ | stg::STGM_SHARE_DENY_NONE, &root) != stg::S_OK) return false;
  stg::StreamPtr stream;
  const stg::HRESULT opened =
      root->OpenStream(kPicturesGenerationStream, stg::STGM_READ | stg::STGM_SHARE_EXCLUSIVE, &stream);
  // A missing stream is not an error: the call succeeds with the mark left empty.
  if (opened == stg::STG_E_FILENOTFOUND) return true;
  if (opened != stg::S_OK) return false;
  char buffer[64];
  uint32_t got = 0;
  if (stream->Read(buffer, sizeof buffer, &got) != stg::S_OK) return false;
  generation.assign(buffer, got);
  return true;
}

std::u16string PendingPicturesPath(std::u16string_view pictures) { return std::u16string(pictures) + u".new"; }

std::u16string PicturesOfJob(std::u16string_view job, std::u16string_view pictures) {
  std::string mark;
  if (!ReadPicturesGeneration(job, mark)) return {};
  for (const std::u16string& candidate : {std::u16string(pictures), PendingPicturesPath(pictures)}) {
    std::string carried;
    // Suppose a crash came after the job was replaced but before the pictures were renamed: the
    // job carries the new mark, the old pictures the old one, so the first candidate fails and the
    // ".new" file is returned. Two empty marks are equal too, so an unmarked job takes unmarked
    // pictures.
    if (kdx::IsFileExisting(candidate) && ReadPicturesGeneration(candidate, carried) && carried == mark) return candidate;
  }
  return {};
}

}  // namespace office
