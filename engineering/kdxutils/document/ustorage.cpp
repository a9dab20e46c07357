/*
 * Holds a compound file through one shared storage pointer and reads or writes single streams in
 * it, turning storage result codes into true or false. Opening or creating first closes what was
 * held, so a failed call leaves the object empty.
 */
#include "ustorage.h"

namespace kdxutils {

bool UStorage::OpenFile(std::u16string_view path, std::uint32_t mode) {
  CloseFile();
  if (mode == 0) mode = kDefaultOpenMode;
  const std::u16string name(path);
  stg::StoragePtr opened;
  if (stg::StgOpenStorage(name.c_str(), mode, &opened) != stg::S_OK) return false;
  storage_ = std::move(opened);
  // The low two bits of the mode are the access; only a file opened for writing is committed on
  // closing.
  writable_ = (mode & 3) != stg::STGM_READ;
  return true;
}

bool UStorage::CreateFileW(std::u16string_view path, std::uint32_t mode) {
  CloseFile();
  if (mode == 0) mode = kDefaultCreateMode;
  const std::u16string name(path);
  stg::StoragePtr created;
  if (stg::StgCreateDocfile(name.c_str(), mode, &created) != stg::S_OK) return false;
  storage_ = std::move(created);
  writable_ = true;
  return true;
}

bool UStorage::CopyAll(UStorage& source) {
  return storage_ && source.storage_ && source.storage_->CopyTo(*storage_) == stg::S_OK;
}

bool UStorage::Commit() { return storage_ && storage_->Commit(stg::STGC_DEFAULT) == stg::S_OK; }

// The writable flag is set by OpenFile and CreateFileW alone, so a storage attached to a fresh
// object is released here without a commit.
void UStorage::CloseFile() {
  if (storage_ && writable_) storage_->Commit(stg::STGC_DEFAULT);
  storage_.reset();
  writable_ = false;
}

bool UStreamFile::OpenStream(std::u16string_view name, stg::Storage* parent, std::uint32_t mode) {
  stream_.reset();
  return parent && parent->OpenStream(name, mode, &stream_) == stg::S_OK;
}

bool UStreamFile::CreateStream(std::u16string_view name, stg::Storage* parent, std::uint32_t mode) {
  stream_.reset();
  return parent && parent->CreateStream(name, mode, &stream_) == stg::S_OK;
}

// A short read counts as failure, though the bytes read are already in the buffer.
bool UStreamFile::Read(void* data, std::uint32_t size) {
  std::uint32_t read = 0;
  return stream_ && stream_->Read(data, size, &read) == stg::S_OK && read == size;
}

bool UStreamFile::Write(const void* data, std::uint32_t size) {
  std::uint32_t written = 0;
  return stream_ && stream_->Write(data, size, &written) == stg::S_OK && written == size;
}

// For 100000 bytes the reads may give 65536, 34464 and then 0, which ends the loop. A read error
// also ends it, and answers what was gathered so far.
std::string UStreamFile::ReadAll() {
  std::string bytes;
  if (!stream_) return bytes;
  char chunk[65536];
  for (;;) {
    std::uint32_t read = 0;
    if (stream_->Read(chunk, sizeof chunk, &read) != stg::S_OK || read == 0) break;
    bytes.append(chunk, read);
  }
  return bytes;
}

}  // namespace kdxutils
