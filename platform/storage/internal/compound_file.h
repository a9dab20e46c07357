// The compound-file engine behind Storage and Stream: the allocation tables, the directory and
// the stream data of one file, kept in memory (tables and directory) and on the device (data).
//
// Transacted files never overwrite a sector that the committed file still references: such a
// sector is copied to a new one before it is written ("protected" sectors), and freed sectors
// stay unused until the next commit. Commit then writes the directory, mini FAT, FAT and DIFAT
// into new sectors, syncs, writes the header and syncs again.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "byte_device.h"
#include "storage_types.h"

namespace platform::storage::detail {

inline constexpr uint32_t kMaxRegSect = 0xFFFFFFFA;
inline constexpr uint32_t kDifSect = 0xFFFFFFFC;
inline constexpr uint32_t kFatSect = 0xFFFFFFFD;
inline constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
inline constexpr uint32_t kFreeSect = 0xFFFFFFFF;
inline constexpr uint32_t kNoStream = 0xFFFFFFFF;
inline constexpr uint32_t kMiniSectorSize = 64;
inline constexpr uint64_t kMiniStreamCutoff = 4096;
inline constexpr size_t kMaxNameUnits = 31;

enum EntryType : uint8_t { kTypeEmpty = 0, kTypeStorage = 1, kTypeStream = 2, kTypeRoot = 5 };

struct DirEntry {
  std::u16string name;
  uint8_t type = kTypeEmpty;
  uint8_t color = 1;  // 0 red, 1 black
  uint32_t left = kNoStream;
  uint32_t right = kNoStream;
  uint32_t child = kNoStream;
  Clsid clsid{};
  uint32_t state_bits = 0;
  FileTime created = 0;
  FileTime modified = 0;
  uint32_t start = kEndOfChain;
  uint64_t size = 0;
  // In memory only: the parent storage, the children sorted by CompareNames, and an id that a
  // handle compares to find out whether the entry is still the one it opened.
  uint32_t parent = kNoStream;
  std::vector<uint32_t> children;
  uint64_t uid = 0;
};

// Orders names as the format does: shorter first, then unit by unit after upper-casing.
int CompareNames(std::u16string_view a, std::u16string_view b);
// 1 to 31 units, none of / \ : !
bool IsValidName(std::u16string_view name);
// The current time as a FILETIME.
FileTime Now();

class CompoundFile {
 public:
  // Writes a new, empty compound file (version 3) onto the device.
  static HRESULT Create(std::shared_ptr<ByteDevice> device, bool transacted,
                        std::shared_ptr<CompoundFile>* file);
  // Reads the file on the device; every table and the directory tree are checked.
  static HRESULT Open(std::shared_ptr<ByteDevice> device, bool writable, bool transacted,
                      std::shared_ptr<CompoundFile>* file);
  // Direct files are flushed; uncommitted transacted changes are dropped.
  ~CompoundFile();

  CompoundFile(const CompoundFile&) = delete;
  CompoundFile& operator=(const CompoundFile&) = delete;

  // Every member below expects this mutex to be held.
  std::mutex& mutex() { return mutex_; }
  bool writable() const { return writable_; }
  bool transacted() const { return transacted_; }
  std::u16string DeviceName() const { return device_->Name(); }

  // The entry when `uid` still names it (any uid for the root), else null.
  DirEntry* Entry(uint32_t index, uint64_t uid);
  DirEntry& At(uint32_t index) { return dir_[index]; }

  // Finds a child of a storage by name; kNoStream when absent.
  uint32_t Find(uint32_t storage, std::u16string_view name) const;
  // Adds an empty stream or storage under `storage` (the name must be valid and free).
  HRESULT Add(uint32_t storage, std::u16string_view name, uint8_t type, uint32_t* index);
  // Removes an element and all below it, freeing its sectors.
  HRESULT Remove(uint32_t index);
  HRESULT Rename(uint32_t index, std::u16string_view new_name);
  void Touch(uint32_t storage);

  HRESULT ReadStream(uint32_t index, uint64_t position, void* buffer, size_t size, size_t* read);
  HRESULT WriteStream(uint32_t index, uint64_t position, const void* data, size_t size);
  HRESULT ResizeStream(uint32_t index, uint64_t size);

  // Makes the in-memory state the file's state (see the file comment).
  HRESULT Commit(uint32_t flags);
  // Reloads the committed state, dropping every change.
  HRESULT Revert();
  // Flushes a direct file whose state changed.
  HRESULT FlushIfDirect();

  void MarkDirty() { dirty_ = true; }

 private:
  CompoundFile(std::shared_ptr<ByteDevice> device, bool writable, bool transacted);

  HRESULT Load();
  HRESULT LoadHeader(const uint8_t* header, uint32_t* fat_count, uint32_t* difat_start,
                     uint32_t* difat_count);
  HRESULT LoadTree();
  // For files opened for writing: every sector and mini sector belongs to at most one chain or
  // table, and every stream's chain is whole. Otherwise a sector the damaged FAT calls free
  // could be handed out while a stream still uses it.
  HRESULT CheckAllocation();

  uint64_t SectorOffset(uint32_t sector) const { return (uint64_t{sector} + 1) << shift_; }
  bool IsProtected(uint32_t sector) const {
    return sector < protected_.size() && protected_[sector];
  }
  bool IsMini(uint32_t index) const {
    return index != 0 && dir_[index].size < kMiniStreamCutoff;
  }
  HRESULT ReadRaw(uint64_t offset, void* buffer, size_t size);
  HRESULT WriteRaw(uint64_t offset, const void* data, size_t size);
  HRESULT BuildChain(const std::vector<uint32_t>& table, uint32_t start,
                     std::vector<uint32_t>* chain) const;
  HRESULT EntryChain(uint32_t index, std::vector<uint32_t>** chain);

  HRESULT Allocate(uint32_t* sector);
  void Free(uint32_t sector);
  HRESULT AllocateMini(uint32_t* sector);
  HRESULT SetChainLength(uint32_t index, bool mini, uint64_t size);
  HRESULT FreeChain(uint32_t index);
  HRESULT CopyOnWrite(uint32_t index, std::vector<uint32_t>& chain, size_t position);
  HRESULT ReadBig(uint32_t index, uint64_t position, uint8_t* buffer, size_t size);
  HRESULT WriteBig(uint32_t index, uint64_t position, const uint8_t* data, size_t size);
  HRESULT ReadMini(uint32_t index, uint64_t position, uint8_t* buffer, size_t size);
  HRESULT WriteMini(uint32_t index, uint64_t position, const uint8_t* data, size_t size);
  HRESULT WriteData(uint32_t index, uint64_t position, const uint8_t* data, size_t size);
  HRESULT WriteZeros(uint32_t index, uint64_t position, uint64_t size);
  HRESULT Resize(uint32_t index, uint64_t size, bool zero_fill);

  // Writes the directory, mini FAT, FAT and DIFAT and then the header. With `durable`, everything
  // before the header is synced first and the header after it: a commit lands whole or not at all.
  HRESULT Flush(bool durable = true);
  HRESULT AllocateRun(size_t count, uint32_t mark, std::vector<uint32_t>* sectors);
  uint32_t BuildTree(const std::vector<uint32_t>& children, size_t lo, size_t hi, int depth,
                     int red_depth);
  void SerializeHeader(uint8_t* header) const;

  std::shared_ptr<ByteDevice> device_;
  std::mutex mutex_;
  bool writable_;
  bool transacted_;
  bool dirty_ = false;
  uint16_t major_ = 3;
  unsigned shift_ = 9;
  uint32_t sector_size_ = 512;
  uint64_t file_size_ = 0;
  uint64_t committed_size_ = 0;
  uint32_t transaction_ = 0;
  std::vector<uint32_t> fat_;
  std::vector<uint32_t> minifat_;
  std::vector<DirEntry> dir_;
  std::vector<uint32_t> fat_sectors_;
  std::vector<uint32_t> difat_sectors_;
  uint32_t dir_start_ = kEndOfChain;
  uint32_t minifat_start_ = kEndOfChain;
  std::vector<bool> protected_;
  std::array<uint8_t, 512> disk_header_{};
  uint32_t hint_ = 0;
  uint32_t mini_hint_ = 0;
  size_t free_entry_hint_ = 1;  // no free directory entry lies below this index
  uint64_t next_uid_ = 1;
  std::unordered_map<uint32_t, std::vector<uint32_t>> chains_;
};

}  // namespace platform::storage::detail
