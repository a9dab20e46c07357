// The one seam through which the compound-file service touches bytes: a file on disk, a buffer
// in memory, or a test's device that fails or "crashes" at a chosen write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "storage_types.h"

namespace platform::storage {

class ByteDevice {
 public:
  virtual ~ByteDevice() = default;

  // Reads up to `size` bytes at `offset`; *read is less than size only at the end of the device.
  virtual HRESULT ReadAt(uint64_t offset, void* buffer, size_t size, size_t* read) = 0;
  // Writes all `size` bytes at `offset`, growing the device when needed.
  virtual HRESULT WriteAt(uint64_t offset, const void* data, size_t size) = 0;
  virtual HRESULT GetSize(uint64_t* size) = 0;
  // Grows (with zeros) or shrinks the device.
  virtual HRESULT SetSize(uint64_t size) = 0;
  // Makes everything written so far durable (fsync for a file).
  virtual HRESULT Sync() = 0;
  // The file's path for Stat (empty for a memory device).
  virtual std::u16string Name() const { return {}; }
};

// A device over a growable byte buffer, for tests and fuzzing.
class MemoryDevice : public ByteDevice {
 public:
  MemoryDevice() = default;
  explicit MemoryDevice(std::string bytes) : bytes_(std::move(bytes)) {}

  HRESULT ReadAt(uint64_t offset, void* buffer, size_t size, size_t* read) override;
  HRESULT WriteAt(uint64_t offset, const void* data, size_t size) override;
  HRESULT GetSize(uint64_t* size) override;
  HRESULT SetSize(uint64_t size) override;
  HRESULT Sync() override { return S_OK; }

  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// How a file device is opened: the access and share bits of an STGM mode, and what to do about
// an existing file.
struct FileOpenOptions {
  bool write = false;              // read-write access (reading is always allowed)
  uint32_t share = 0;              // STGM_SHARE_* bits; 0 counts as STGM_SHARE_DENY_NONE
  bool create = false;             // create the file when missing
  bool fail_if_exists = false;     // with create: fail with STG_E_FILEALREADYEXISTS when present
  bool truncate = false;           // empty the file once the share check has passed
  bool delete_on_close = false;    // unlink the file when the device is destroyed
};

// Opens a file as a device through platform::files, so share modes hold between every holder of
// the file (compound file or plain handle, in this and other processes): an opening that
// conflicts with an existing holder fails with STG_E_SHAREVIOLATION and leaves the file untouched.
// Errors are the file layer's Win32 codes as STG_E_* codes: STG_E_FILENOTFOUND,
// STG_E_PATHNOTFOUND, STG_E_ACCESSDENIED, STG_E_FILEALREADYEXISTS, STG_E_SHAREVIOLATION, ...
HRESULT OpenFileDevice(const std::string& utf8_path, const FileOpenOptions& options,
                       std::shared_ptr<ByteDevice>* device);

// Creates a new, uniquely named file in the per-user temporary folder and opens it, exclusive.
HRESULT CreateTempFileDevice(bool delete_on_close, std::shared_ptr<ByteDevice>* device);

}  // namespace platform::storage
