// UStorage: a compound file held open as one storage object, and UStreamFile: one stream of a
// storage. Thin wrappers over platform/storage for the engineering document base.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "storage.h"

namespace kdxutils {

namespace stg = platform::storage;

class UStorage {
 public:
  // Mode 0 means the default: transacted, read-write, exclusive (created files: also STGM_CREATE).
  static constexpr std::uint32_t kDefaultOpenMode = stg::STGM_TRANSACTED | stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE;
  static constexpr std::uint32_t kDefaultCreateMode = kDefaultOpenMode | stg::STGM_CREATE;

  UStorage() = default;
  virtual ~UStorage() = default;
  UStorage(const UStorage&) = delete;
  UStorage& operator=(const UStorage&) = delete;

  // Opens an existing compound file (closing what was open); false when it cannot be opened.
  bool OpenFile(std::u16string_view path, std::uint32_t mode = 0);
  // Creates a compound file (closing what was open); false when it cannot be created.
  bool CreateFileW(std::u16string_view path, std::uint32_t mode = 0);
  // Copies every storage and stream of `source` into this storage.
  bool CopyAll(UStorage& source);
  // Makes the changes durable (the file's transaction is committed).
  bool Commit();
  // Commits what was changed and releases the file.
  void CloseFile();

  bool IsOpen() const { return storage_ != nullptr; }
  stg::Storage* GetStorage() const { return storage_.get(); }
  const stg::StoragePtr& GetStoragePtr() const { return storage_; }
  // Holds a storage opened elsewhere (the document's root storage), or none.
  void AttachStorage(stg::StoragePtr storage) { storage_ = std::move(storage); }
  stg::StoragePtr DetachStorage() { return std::move(storage_); }

 private:
  stg::StoragePtr storage_;
  bool writable_ = false;
};

class UStreamFile {
 public:
  static constexpr std::uint32_t kDefaultOpenMode = stg::STGM_READ | stg::STGM_SHARE_EXCLUSIVE;
  static constexpr std::uint32_t kDefaultCreateMode = stg::STGM_CREATE | stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE;

  // Opens the stream `name` of `parent`; false when it is not there (or parent is null).
  bool OpenStream(std::u16string_view name, stg::Storage* parent, std::uint32_t mode = kDefaultOpenMode);
  // Creates (or with STGM_CREATE replaces) the stream.
  bool CreateStream(std::u16string_view name, stg::Storage* parent, std::uint32_t mode = kDefaultCreateMode);
  // True when all `size` bytes were read.
  bool Read(void* data, std::uint32_t size);
  bool Write(const void* data, std::uint32_t size);
  // The whole remaining content from the current position.
  std::string ReadAll();
  void Close() { stream_.reset(); }
  bool IsOpen() const { return stream_ != nullptr; }
  stg::Stream* GetStream() const { return stream_.get(); }

 private:
  stg::StreamPtr stream_;
};

}  // namespace kdxutils
