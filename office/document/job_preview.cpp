/*
 * Reads a job's thumbnail and description without opening the job. A compound file is read
 * directly; for an archive, its preview file is first extracted to a unique temporary copy, which
 * then goes through the same compound reader and is deleted afterwards.
 */
#include "job_preview.h"

#include "files.h"
#include "job_archive_extract.h"
#include "job_doc_util.h"
#include "job_details.h"
#include "job_files.h"
#include "kdx_files.h"
#include "storage.h"
#include "storage_names.h"

namespace office {

namespace {

namespace stg = platform::storage;

constexpr char16_t kPreviewPicture[] = u"Preview Thumbnails";
constexpr char16_t kJobDetailsStream[] = u"Job Details";
constexpr std::uint32_t kReadShared = stg::STGM_READ | stg::STGM_SHARE_DENY_NONE;
constexpr std::uint32_t kReadChild = stg::STGM_READ | stg::STGM_SHARE_EXCLUSIVE;

// Jobs of version 2 keep the description in 8-bit characters.
bool IsVersion2Job(stg::Storage& root) {
  stg::StreamPtr stream;
  if (root.OpenStream(kVersionStream, kReadChild, &stream) != stg::S_OK) return false;
  unsigned char bytes[4] = {};
  std::uint32_t read = 0;
  if (stream->Read(bytes, sizeof bytes, &read) != stg::S_OK || read != sizeof bytes) return false;
  // The four bytes are little-endian with the major version in the upper half: 00 00 02 00 gives
  // 0x00020000, and shifting by 16 leaves 2.
  const std::uint32_t version = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<std::uint32_t>(bytes[3]) << 24);
  return (version >> 16) == 2;
}

bool ReadCompoundPreview(const std::u16string& file, JobPreview& preview) {
  stg::StoragePtr root;
  if (stg::StgIsStorageFile(file.c_str()) != stg::S_OK ||
      stg::StgOpenStorage(file.c_str(), kReadShared, &root) != stg::S_OK)
    return false;
  stg::StoragePtr misc;
  // Without this storage there is no preview at all, whereas a picture or description that fails
  // to load is only left empty and the call still succeeds.
  if (root->OpenStorage(kMiscellaneousStorage, kReadChild, &misc) != stg::S_OK) return false;
  preview.hasPicture = kdx::LoadBitmapFromStorage(*misc, kPreviewPicture, preview.picture);
  if (!preview.hasPicture) preview.picture = {};
  // The version stream lies in the root, not in the miscellaneous storage, so the character width
  // is found there and passed on.
  if (!kdx::UJobDetailsData::ReadDescription(*misc, IsVersion2Job(*root), preview.description))
    preview.description.clear();
  return true;
}

}  // namespace

bool ReadJobPreview(std::u16string_view pathView, JobPreview& preview) {
  preview = {};
  const std::u16string path(pathView);
  if (!kdx::IsArchiveFile(path)) return ReadCompoundPreview(path, preview);
  std::u16string copy;
  const std::u16string folder = PrivateTempFolder();
  if (folder.empty() || !jobfile::CopyToUniqueFile(u"preview.prv", folder, copy, u"open", false)) return false;
  // The compound reader releases its storage when it returns, so the copy is no longer held when
  // it is deleted below, whether or not the read succeeded.
  const bool read = jobfile::ExtractArchivePreviewFile(path, copy) && ReadCompoundPreview(copy, preview);
  platform::files::DeleteFile(copy);
  return read;
}

}  // namespace office
