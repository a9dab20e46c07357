// Structured storage: compound files holding a tree of storages (folders) and streams (files).
//
// Files are written in the compound-file binary format, version 3 (512-byte sectors), and read in
// versions 3 and 4, so that other programs that read such files read ours. The objects are shaped
// like their COM counterparts: every call returns an HRESULT (S_OK or an STG_E_* code), objects are
// shared (std::shared_ptr) and the file is released when the last object referring to it goes.
//
// Modes: a file opened in direct mode writes through and is flushed by Commit and on release; a
// file opened with STGM_TRANSACTED keeps every change out of the committed file until Commit, which
// writes new sectors first and the header last (with fsync between), so a commit that is cut off
// leaves the previous content whole. Revert drops uncommitted changes. Storages below the root
// share the root's transaction: their Commit pushes nothing further and their Revert is refused.
//
// Element names are 1 to 31 UTF-16 units without '/', '\', ':' or '!' (checked when an element is
// created or renamed; lookups take any name, so elements of other writers' files stay reachable);
// they are compared without regard to case. A Storage or Stream whose element was destroyed (or
// whose file was reverted) answers STG_E_REVERTED.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "byte_device.h"
#include "storage_types.h"

namespace platform::storage {

namespace detail {
class CompoundFile;
}

class Storage;
class Stream;
using StoragePtr = std::shared_ptr<Storage>;
using StreamPtr = std::shared_ptr<Stream>;

class Stream {
 public:
  Stream(std::shared_ptr<detail::CompoundFile> file, uint32_t entry, uint64_t uid, uint32_t mode);
  ~Stream();

  // Reads up to `size` bytes at the seek position; *read (optional) is 0 at the end.
  HRESULT Read(void* buffer, uint32_t size, uint32_t* read);
  // Writes at the seek position, growing the stream (a gap reads as zeros).
  HRESULT Write(const void* data, uint32_t size, uint32_t* written);
  // Moves the seek position; a position before 0 is STG_E_INVALIDFUNCTION.
  HRESULT Seek(int64_t move, uint32_t origin, uint64_t* new_position);
  HRESULT SetSize(uint64_t size);
  HRESULT Stat(StatStg* stat, uint32_t flags);
  // Copies up to `size` bytes from this stream's position to `dest`'s position.
  HRESULT CopyTo(Stream& dest, uint64_t size, uint64_t* read, uint64_t* written);
  // Streams have no transaction of their own: Commit flushes a direct file, Revert does nothing.
  HRESULT Commit(uint32_t flags);
  HRESULT Revert();

 private:
  std::shared_ptr<detail::CompoundFile> file_;
  uint32_t entry_;
  uint64_t uid_;
  uint32_t mode_;
  uint64_t position_ = 0;
};

class Storage {
 public:
  Storage(std::shared_ptr<detail::CompoundFile> file, uint32_t entry, uint64_t uid, uint32_t mode);
  ~Storage();

  // Creates a stream; an existing element of that name is replaced with STGM_CREATE and is
  // STG_E_FILEALREADYEXISTS without it.
  HRESULT CreateStream(std::u16string_view name, uint32_t mode, StreamPtr* stream);
  // Opens an existing stream; STG_E_FILENOTFOUND when there is no stream of that name.
  HRESULT OpenStream(std::u16string_view name, uint32_t mode, StreamPtr* stream);
  // Creates a storage (replacing as CreateStream does).
  HRESULT CreateStorage(std::u16string_view name, uint32_t mode, StoragePtr* storage);
  HRESULT OpenStorage(std::u16string_view name, uint32_t mode, StoragePtr* storage);
  // Removes an element and everything below it.
  HRESULT DestroyElement(std::u16string_view name);
  // Renames an element; STG_E_ACCESSDENIED when the new name is taken.
  HRESULT RenameElement(std::u16string_view old_name, std::u16string_view new_name);
  // Lists the direct children, ordered as the file orders them.
  HRESULT EnumElements(std::vector<StatStg>* elements);
  HRESULT Stat(StatStg* stat, uint32_t flags);
  HRESULT SetClass(const Clsid& clsid);
  HRESULT SetStateBits(uint32_t bits, uint32_t mask);
  // Copies every element below this storage (and its class) into `dest`: streams of the same
  // name are replaced, storages of the same name are merged. Copying into itself or into one of
  // its own descendants is STG_E_ACCESSDENIED.
  HRESULT CopyTo(Storage& dest);
  // Copies (STGMOVE_COPY) or moves (STGMOVE_MOVE) one element into `dest` under `new_name`.
  HRESULT MoveElementTo(std::u16string_view name, Storage& dest, std::u16string_view new_name,
                        uint32_t flags);
  // Makes the changes durable (STGC_* flags). STGC_ONLYIFCURRENT fails with STG_E_NOTCURRENT when
  // the file on disk changed since it was opened or last committed.
  HRESULT Commit(uint32_t flags);
  // Drops every change since the last commit (transacted root only); open children then answer
  // STG_E_REVERTED.
  HRESULT Revert();

 private:
  // The shared steps of creating and opening a child element of `type`: mode and name checks,
  // replacement under STGM_CREATE, access. On success gives the element's index and uid.
  HRESULT CreateElement(std::u16string_view name, uint32_t mode, uint8_t type, uint32_t* index, uint64_t* uid);
  HRESULT OpenElement(std::u16string_view name, uint32_t mode, uint8_t type, uint32_t* index, uint64_t* uid);

  std::shared_ptr<detail::CompoundFile> file_;
  uint32_t entry_;
  uint64_t uid_;
  uint32_t mode_;
};

// Creates a compound file at `path` (UTF-16; null creates a uniquely named file in the temporary
// folder). Needs write access in `mode`. Without STGM_CREATE an existing file is
// STG_E_FILEALREADYEXISTS; with it the file is emptied. STGM_DELETEONRELEASE removes the file
// when the last object of it is released.
HRESULT StgCreateDocfile(const char16_t* path, uint32_t mode, StoragePtr* storage);

// Opens an existing compound file. A file that is not a compound file is STG_E_FILEALREADYEXISTS;
// a damaged one STG_E_INVALIDHEADER or STG_E_DOCFILECORRUPT.
HRESULT StgOpenStorage(const char16_t* path, uint32_t mode, StoragePtr* storage);

// S_OK when the file is a compound file, S_FALSE when not, STG_E_FILENOTFOUND when missing.
HRESULT StgIsStorageFile(const char16_t* path);

// The same two over a device of the caller's (a memory buffer, a test's failing device).
HRESULT StgCreateDocfileOnDevice(std::shared_ptr<ByteDevice> device, uint32_t mode,
                                 StoragePtr* storage);
HRESULT StgOpenStorageOnDevice(std::shared_ptr<ByteDevice> device, uint32_t mode,
                               StoragePtr* storage);

}  // namespace platform::storage
