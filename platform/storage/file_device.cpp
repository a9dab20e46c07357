// File devices on platform::files: share modes between holders in this and other processes,
// delete on close, and the Win32 errors of the file layer turned into STG_E_* codes.
#include <random>
#include <string>

#include "byte_device.h"
#include "file_system.h"
#include "files.h"
#include "paths.h"
#include "utf.h"

namespace platform::storage {
namespace {

// STG_E_* codes are the Win32 error in the storage facility (STG_E_SHAREVIOLATION is 32, ...).
HRESULT FromWinError(WinError error) {
  if (error == kErrorSuccess) return S_OK;
  // Both "exists" errors become one code, because CreateTempFileDevice retries on
  // STG_E_FILEALREADYEXISTS alone.
  if (error == kErrorAlreadyExists) error = kErrorFileExists;
  if (error == kErrorNotEnoughMemory) return STG_E_INSUFFICIENTMEMORY;
  if (error == files::kErrorBadFileType) return STG_E_ACCESSDENIED;
  // The code has 16 bits of room; a larger one would spill into the facility bits. 32 fits and
  // becomes 0x80030020.
  if (error > 0xFFFF) return STG_E_ACCESSDENIED;
  return MakeResult(0x80030000u | error);
}

// Used by SetSize and Sync, where a full disk is the one cause reported separately.
HRESULT WriteError(WinError error) {
  return error == kErrorDiskFull ? STG_E_MEDIUMFULL : STG_E_WRITEFAULT;
}

// Owns the open file for as long as a shared_ptr holds the device. Each transfer passes its own
// offset, so there is no current position to keep in step.
class FileDevice : public ByteDevice {
 public:
  explicit FileDevice(files::File file) : file_(std::move(file)) {}

  HRESULT ReadAt(uint64_t offset, void* buffer, size_t size, size_t* read) override {
    size_t done = 0;
    // One call may deliver less than was asked for, so the loop goes on from where it stopped.
    while (done < size) {
      const ssize_t n = files::ActiveFileSystem().ReadAt(
          file_.NativeDescriptor(), static_cast<char*>(buffer) + done, size - done,
          static_cast<off_t>(offset + done));
      if (n < 0) return STG_E_READFAULT;
      // Zero means the end of the file, which is not an error: asking for 512 bytes with 200 left
      // gives S_OK and *read = 200.
      if (n == 0) break;
      done += static_cast<size_t>(n);
    }
    *read = done;
    return S_OK;
  }

  HRESULT WriteAt(uint64_t offset, const void* data, size_t size) override {
    size_t done = 0;
    while (done < size) {
      const ssize_t n = files::ActiveFileSystem().WriteAt(
          file_.NativeDescriptor(), static_cast<const char*>(data) + done, size - done,
          static_cast<off_t>(offset + done));
      // The file system returns errors as negative errno values. A write of zero bytes counts as a
      // full disk; going round again could loop forever. Parts written before a failure stay in
      // the file.
      if (n == -ENOSPC || n == -EDQUOT || n == 0) return STG_E_MEDIUMFULL;
      if (n < 0) return STG_E_WRITEFAULT;
      done += static_cast<size_t>(n);
    }
    return S_OK;
  }

  HRESULT GetSize(uint64_t* size) override {
    return file_.GetSize(size) == kErrorSuccess ? S_OK : STG_E_READFAULT;
  }
  HRESULT SetSize(uint64_t size) override {
    const WinError error = file_.SetSize(size);
    return error == kErrorSuccess ? S_OK : WriteError(error);
  }
  HRESULT Sync() override {
    const WinError error = file_.Flush();
    return error == kErrorSuccess ? S_OK : WriteError(error);
  }
  std::u16string Name() const override { return text::Utf8ToUtf16(file_.Path()); }

 private:
  files::File file_;
};

// Turns the meaning round: STGM modes say what other holders are denied, ShareMode says what they
// are allowed. Denying writes therefore becomes sharing reads. A share of 0 falls to the default
// and shares everything, deletion included.
files::ShareMode ToShareMode(uint32_t stgm_share) {
  switch (stgm_share) {
    case STGM_SHARE_EXCLUSIVE: return files::kShareNone;
    case STGM_SHARE_DENY_WRITE: return files::kShareRead;
    case STGM_SHARE_DENY_READ: return files::kShareWrite;
    default: return files::kShareRead | files::kShareWrite | files::kShareDelete;
  }
}

}  // namespace

HRESULT OpenFileDevice(const std::string& path, const FileOpenOptions& options,
                       std::shared_ptr<ByteDevice>* device) {
  // Cleared first, so a failed open leaves a null device and not an earlier one.
  device->reset();
  const files::Access access = files::kGenericRead | (options.write ? files::kGenericWrite : 0);
  files::Disposition disposition = files::Disposition::kOpenExisting;
  if (options.create) {
    // fail_if_exists is looked at before truncate, since a file that must be new has nothing to
    // empty.
    disposition = options.fail_if_exists ? files::Disposition::kCreateNew
                  : options.truncate     ? files::Disposition::kCreateAlways
                                         : files::Disposition::kOpenAlways;
  }
  // A compound file is read at random offsets: only a regular file can be one, and nothing else
  // (a pipe, a device) is ever waited on or read.
  const files::OpenFlags flags =
      files::kFlagRegularFileOnly | (options.delete_on_close ? files::kFlagDeleteOnClose : 0);
  files::OpenResult opened =
      files::OpenFile(paths::ToPosixPath(path), access, ToShareMode(options.share), disposition, flags);
  if (!opened) return FromWinError(opened.error);
  *device = std::make_shared<FileDevice>(std::move(opened.file));
  return S_OK;
}

HRESULT CreateTempFileDevice(bool delete_on_close, std::shared_ptr<ByteDevice>* device) {
  device->reset();
  const paths::FolderResult folder = paths::TempFolder();
  if (!folder) return FromWinError(folder.error);
  std::random_device random;
  // A name that is already taken leads to another random one; success or any other error returns
  // at once. The limit keeps the loop finite.
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[32];
    // The name brings its own slash because it is appended straight to the folder path. It takes
    // 17 characters and a NUL, well within the buffer.
    snprintf(name, sizeof name, "/~stg%08x.tmp", static_cast<unsigned>(random()));
    FileOpenOptions options;
    options.write = true;
    options.share = STGM_SHARE_EXCLUSIVE;
    options.create = true;
    // Makes the open itself refuse a taken name, so no separate check is needed that another
    // process could slip past.
    options.fail_if_exists = true;
    options.delete_on_close = delete_on_close;
    const HRESULT hr = OpenFileDevice(folder.path + name, options, device);
    if (hr != STG_E_FILEALREADYEXISTS) return hr;
  }
  return STG_E_FILEALREADYEXISTS;
}

}  // namespace platform::storage
