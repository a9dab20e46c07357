// The installer archive: the entries' stored bytes, a directory of named entries and a 48-byte
// trailer, appended to the installer executable or kept in "setup.hjires" beside it.
//
// Trailer (little-endian): u32 magic 0x1CA9999E, u32 entry count, u64 data start (absolute
// offset; entry offsets count from here), u64 data size, u64 directory offset (absolute), u64
// directory size, u32 checksum (the installer's Adler-32 over the directory and trailer bytes
// 0..39), u32 magic again.
// Directory record: u16 name length, UTF-16LE name, u32 kind (0 stored, 1 LZMA-alone, 2 zlib),
// u64 offset, u64 stored size, u64 content size, u32 checksum of the stored bytes.
#pragma once

#include <cstdint>
#include <vector>

#include "ArchiveEntrySink.h"
#include "HalAccess.h"
#include "InstTypes.h"

namespace instlogic {

inline constexpr uint32_t kArchiveMagic = 0x1CA9999Eu;
inline constexpr uint32_t kArchiveTrailerSize = 48;

enum ArchiveEntryKind : uint32_t { kEntryStored = 0, kEntryLzma = 1, kEntryZlib = 2 };

// Result codes of opening and verifying.
enum ArchiveResult : int {
  kArchiveOk = 0,
  kArchiveCannotOpen = 100,
  kArchiveNoEntry = 200,
  kArchiveChecksum = 201,
  kArchiveDamaged = 202,
};

struct ArchiveTrailer {
  uint32_t magic = 0;
  uint32_t entryCount = 0;
  uint64_t dataStart = 0;
  uint64_t dataSize = 0;
  uint64_t directoryOffset = 0;
  uint64_t directorySize = 0;
  uint32_t checksum = 0;
  uint32_t magic2 = 0;
};

struct ArchiveDirectoryRecord {
  CQvsStringW name;
  uint32_t kind = 0;
  uint64_t offset = 0;
  uint64_t storedSize = 0;
  uint64_t contentSize = 0;
  uint32_t checksum = 0;
};

class ResourceArchive {
 public:
  explicit ResourceArchive(Ref<HalAccess> hal) : m_hal(std::move(hal)) {}
  ~ResourceArchive() { Close(); }
  ResourceArchive(const ResourceArchive&) = delete;
  ResourceArchive& operator=(const ResourceArchive&) = delete;

  // Opens and validates one archive file; true at once when already open. On failure the file is
  // closed again and `*code` says why (100, 201, 202).
  bool Open(const CQvsStringW& path, int* code);
  // "setup.hjires" beside the running program, then the program itself.
  bool OpenDefault(int* code);
  bool IsOpen() const { return m_open; }
  const CQvsStringW& GetPath() const { return m_path; }

  int GetEntryCount() const { return static_cast<int>(m_records.size()); }
  const ArchiveDirectoryRecord& GetEntry(int index) const { return m_records.at(static_cast<size_t>(index)); }
  // The first record whose name equals `name` exactly (case counts); -1 when none or closed.
  int FindEntry(const CQvsStringW& name) const;

  // Decodes the named entry by its kind into the sink; false when not found or when the decoder
  // or the sink failed.
  bool ReadEntry(const CQvsStringW& name, ArchiveEntrySink& sink);
  bool ReadEntryToBuffer(const CQvsStringW& name, std::vector<uint8_t>* bytes);
  // The stored bytes unchanged, with the record's content size and kind.
  bool ReadEntryStored(const CQvsStringW& name, ArchiveEntrySink& sink, uint64_t* contentSize, uint32_t* kind);
  bool ReadEntryStoredToBuffer(const CQvsStringW& name, std::vector<uint8_t>* bytes, uint64_t* contentSize, uint32_t* kind);
  // Recomputes the entry's checksum over its stored bytes: 200 not found, 201 differs.
  bool VerifyEntry(const CQvsStringW& name, int* code);

 private:
  void Close();
  bool LocateTrailer();
  bool LocateSignedTrailer();
  bool ReadDirectory();
  bool ReadAt(uint64_t offset, void* buffer, uint32_t count);
  bool SeekTo(uint64_t offset);

  Ref<HalAccess> m_hal;
  CQvsStringW m_path;
  bool m_open = false;
  ArchiveTrailer m_trailer;
  HalHandle m_handle = kHalNoHandle;
  std::vector<ArchiveDirectoryRecord> m_records;
};

// The running program's own file (the executable, not the library this code sits in).
CQvsStringW GetRunningProgramPath();

// The checksum the archive's writer and reader agree on for an entry's stored bytes. An empty
// entry carries 0x00010000 from the writer and 0 from the range checksum; both are accepted.
bool EntryChecksumMatches(uint32_t stored, uint32_t computed, uint64_t storedSize);

}  // namespace instlogic
