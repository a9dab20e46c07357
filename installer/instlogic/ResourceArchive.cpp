/*
 * Reads named entries from a resource archive, which is a file of its own or is attached to a
 * program. Open finds the trailer, checks the checksum over directory and trailer, and loads the
 * directory into m_records; the entry methods then look a name up there, seek to its data and pass
 * the stored bytes to a decoder or a plain copy. Lookups fail until Open has succeeded. The
 * methods share one file handle and its position, so each read seeks first.
 */
#include "ResourceArchive.h"

#include <cstring>
#include <filesystem>

#include "Adler32.h"
#include "EntryDecoders.h"
#include "HalFileHelpers.h"
#include "qvs_fs_path.h"

namespace instlogic {

namespace {

// Values are put together byte by byte, low byte first, so the pointer needs no alignment: the
// bytes 4D 5A give 0x5A4D.
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}
uint64_t Le64(const uint8_t* p) { return Le32(p) | (static_cast<uint64_t>(Le32(p + 4)) << 32); }

// Needs 48 readable bytes at p (the last field starts at 44) and does not check the magic values;
// the callers do.
ArchiveTrailer ParseTrailer(const uint8_t* p) {
  ArchiveTrailer t;
  t.magic = Le32(p);
  t.entryCount = Le32(p + 4);
  t.dataStart = Le64(p + 8);
  t.dataSize = Le64(p + 16);
  t.directoryOffset = Le64(p + 24);
  t.directorySize = Le64(p + 32);
  t.checksum = Le32(p + 40);
  t.magic2 = Le32(p + 44);
  return t;
}

// Directory records are read from memory with every read bounded.
class BoundedReader {
 public:
  BoundedReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  bool Take(size_t count, const uint8_t** at) {
    // m_pos never exceeds m_size, so the subtraction cannot wrap, whereas m_pos + count could. A
    // refused read leaves the position unchanged.
    if (count > m_size - m_pos) return false;
    *at = m_data + m_pos;
    m_pos += count;
    return true;
  }
  size_t Position() const { return m_pos; }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_pos = 0;
};

// The largest directory we hold in memory: 65535-unit names times a million entries is far
// beyond any package, and a damaged size field must not make us allocate gigabytes.
constexpr uint64_t kMaxDirectorySize = 256ull << 20;

}  // namespace

CQvsStringW GetRunningProgramPath() {
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? CQvsStringW() : CQvsStringW(exe.string().c_str(), 65001u);
}

// For an entry without stored bytes 0 and 0x00010000 count as the same sum: stored 0 against
// computed 0x00010000 passes with size 0 but fails with size 5.
bool EntryChecksumMatches(uint32_t stored, uint32_t computed, uint64_t storedSize) {
  if (stored == computed) return true;
  return storedSize == 0 && (stored == 0x00010000u || stored == 0) && (computed == 0x00010000u || computed == 0);
}

void ResourceArchive::Close() {
  if (m_handle != kHalNoHandle) m_hal->CloseFile(m_handle);
  m_handle = kHalNoHandle;
  m_open = false;
  m_records.clear();
}

bool ResourceArchive::SeekTo(uint64_t offset) {
  // The offset goes in as low and high halves: 0x123456789 becomes 0x23456789 and 1.
  return m_hal->SeekFile(m_handle, 0, static_cast<uint32_t>(offset), static_cast<uint32_t>(offset >> 32), nullptr);
}

bool ResourceArchive::ReadAt(uint64_t offset, void* buffer, uint32_t count) {
  if (!SeekTo(offset)) return false;
  uint32_t done = 0;
  // A read may deliver less than asked, so it repeats until count is reached; the end of the file
  // before that is a failure.
  while (done < count) {
    const int32_t got = m_hal->ReadFile(m_handle, static_cast<uint8_t*>(buffer) + done, count - done);
    if (got <= 0) return false;
    done += static_cast<uint32_t>(got);
  }
  return true;
}

bool ResourceArchive::Open(const CQvsStringW& path, int* code) {
  // While an archive is open the path is not looked at, so another file needs Close first.
  if (m_open) {
    *code = kArchiveOk;
    return true;
  }
  Close();
  m_path = path;
  // An uninstallation run from the kept copy removes that copy's archive while reading it.
  m_handle = m_hal->OpenFileWithFlags(path, kHalOpenExisting | kHalAccessRead | kHalShareDelete, nullptr);
  if (m_handle == kHalNoHandle) {
    *code = kArchiveCannotOpen;
    return false;
  }
  if (!LocateTrailer()) {
    Close();
    *code = kArchiveDamaged;
    return false;
  }
  // The directory and the trailer up to its checksum field are covered by the checksum.
  const uint64_t end = m_trailer.directoryOffset + m_trailer.directorySize;
  // The size limit and the wrap test come first, so that a damaged field does not start a long
  // read. The sum takes the directory and the 40 bytes after it, so the trailer must follow
  // directly: a directory of 100 bytes gives 140.
  if (m_trailer.directorySize > kMaxDirectorySize || end < m_trailer.directoryOffset ||
      ComputeFileRangeAdler32(*m_hal, m_handle, m_trailer.directoryOffset, m_trailer.directorySize + 40) !=
          m_trailer.checksum) {
    Close();
    *code = kArchiveChecksum;
    return false;
  }
  if (!ReadDirectory()) {
    Close();
    *code = kArchiveDamaged;
    return false;
  }
  m_open = true;
  *code = kArchiveOk;
  return true;
}

bool ResourceArchive::OpenDefault(int* code) {
  const CQvsStringW program = GetRunningProgramPath();
  CQvsStringW sibling;
  qvs_fs::MakeSiblingPath(program.c_str(), u"setup.hjires", sibling);
  // Any failure with the separate file, damage included, leads on to the program itself, and the
  // code is then that of the second attempt.
  if (Open(sibling, code)) return true;
  return Open(program, code);
}

// In a signed program the certificates lie behind the archive, so the trailer is not at the end of
// the file. The PE headers give the certificates' position, and the trailer is searched for just
// before it.
bool ResourceArchive::LocateSignedTrailer() {
  uint8_t dos[64];
  if (!ReadAt(0, dos, sizeof dos) || Le16(dos) != 0x5A4D) return false;
  const uint32_t peOffset = Le32(dos + 60);
  uint8_t pe[24];
  if (!ReadAt(peOffset, pe, sizeof pe) || Le32(pe) != 0x00004550u) return false;
  if (Le16(pe + 4 + 16) == 0) return false;
  uint8_t optional[240];
  if (!ReadAt(peOffset + 24, optional, 2)) return false;
  const uint16_t magic = Le16(optional);
  uint32_t rest = 0;
  uint32_t directories = 0;  // offset of the data directories in the optional header
  // With the 2 bytes already read this makes 224 or 240 bytes, which is the fixed part (96 or 112)
  // plus 16 directories of 8 bytes; the buffer holds exactly the larger form.
  if (magic == 0x10B) {
    rest = 222;
    directories = 96;
  } else if (magic == 0x20B) {
    rest = 238;
    directories = 112;
  } else {
    return false;
  }
  if (!ReadAt(peOffset + 26, optional + 2, rest)) return false;
  const uint32_t rvaCount = Le32(optional + directories - 4);
  // The certificates are directory number 4, so at least five must be present.
  if (rvaCount < 5) return false;
  const uint32_t certificates = Le32(optional + directories + 4 * 8);
  const uint32_t certificatesSize = Le32(optional + directories + 4 * 8 + 4);
  // A size of 0 means no signature; a position below 1024 would make the subtraction below wrap.
  if (certificatesSize == 0 || certificates < 1024) return false;
  uint8_t window[1024];
  if (!ReadAt(certificates - 1024u, window, sizeof window)) return false;
  // Starts at 976, the last place where 48 bytes fit into the window, and goes back byte by byte,
  // so padding before the certificates does no harm and the match nearest to them wins.
  for (int p = 976; p >= 0; --p) {
    if (Le32(window + p) == kArchiveMagic && Le32(window + p + 44) == kArchiveMagic) {
      m_trailer = ParseTrailer(window + p);
      return true;
    }
  }
  return false;
}

bool ResourceArchive::LocateTrailer() {
  if (LocateSignedTrailer()) return true;
  uint64_t size = 0;
  // Seeking to the end yields the file's size; a file shorter than a trailer is refused before the
  // subtraction can wrap.
  if (!m_hal->SeekFile(m_handle, 2, 0, 0, &size) || size < kArchiveTrailerSize) return false;
  uint8_t bytes[kArchiveTrailerSize];
  if (!ReadAt(size - kArchiveTrailerSize, bytes, sizeof bytes)) return false;
  m_trailer = ParseTrailer(bytes);
  return m_trailer.magic == kArchiveMagic && m_trailer.magic2 == kArchiveMagic;
}

bool ResourceArchive::ReadDirectory() {
  m_records.clear();
  // Open has already limited the size to 256 MiB, so the casts lose nothing.
  std::vector<uint8_t> bytes(static_cast<size_t>(m_trailer.directorySize));
  if (!bytes.empty() && !ReadAt(m_trailer.directoryOffset, bytes.data(), static_cast<uint32_t>(bytes.size()))) {
    return false;
  }
  BoundedReader reader(bytes.data(), bytes.size());
  // A record is a 2-byte name length, the name in 2-byte units and 32 fixed bytes: a name of 5
  // units takes 44. Too high a count fails in Take.
  for (uint32_t i = 0; i < m_trailer.entryCount; ++i) {
    const uint8_t* at = nullptr;
    if (!reader.Take(2, &at)) return false;
    const uint16_t length = Le16(at);
    ArchiveDirectoryRecord record;
    if (!reader.Take(2u * length, &at)) return false;
    std::u16string name(length, u'\0');
    for (uint16_t c = 0; c < length; ++c) name[c] = Le16(at + 2 * c);
    record.name = CQvsStringW(name.c_str(), static_cast<int>(name.size()));
    if (!reader.Take(32, &at)) {
      m_records.clear();
      return false;
    }
    record.kind = Le32(at);
    record.offset = Le64(at + 4);
    record.storedSize = Le64(at + 12);
    record.contentSize = Le64(at + 20);
    record.checksum = Le32(at + 28);
    m_records.push_back(std::move(record));
  }
  // Bytes left over mean that count and directory disagree, and the whole directory is refused.
  if (reader.Position() != bytes.size()) {
    m_records.clear();
    return false;
  }
  return true;
}

int ResourceArchive::FindEntry(const CQvsStringW& name) const {
  if (!m_open) return -1;
  // With duplicate names the first record wins.
  for (size_t i = 0; i < m_records.size(); ++i) {
    if (m_records[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

bool ResourceArchive::ReadEntry(const CQvsStringW& name, ArchiveEntrySink& sink) {
  const int index = FindEntry(name);
  if (index < 0) return false;
  const ArchiveDirectoryRecord& r = m_records[static_cast<size_t>(index)];
  // Offsets count from the start of the data area: dataStart 1000 and offset 200 read from 1200.
  // The decoders continue from this position.
  if (!SeekTo(m_trailer.dataStart + r.offset)) return false;
  switch (r.kind) {
    case kEntryLzma: return LzmaDecompressArchiveRange(*m_hal, m_handle, r.storedSize, sink);
    case kEntryZlib: return InflateRange(*m_hal, m_handle, r.storedSize, r.contentSize, sink);
    default: return CopyStoredRange(*m_hal, m_handle, r.storedSize, sink);
  }
}

bool ResourceArchive::ReadEntryToBuffer(const CQvsStringW& name, std::vector<uint8_t>* bytes) {
  ByteVectorSink sink(*bytes);
  return ReadEntry(name, sink);
}

// Delivers the bytes as stored, without decoding; the size and kind tell the caller how to decode
// them and are set even if the copy then fails.
bool ResourceArchive::ReadEntryStored(const CQvsStringW& name, ArchiveEntrySink& sink, uint64_t* contentSize,
                                      uint32_t* kind) {
  const int index = FindEntry(name);
  if (index < 0) return false;
  const ArchiveDirectoryRecord& r = m_records[static_cast<size_t>(index)];
  *contentSize = r.contentSize;
  *kind = r.kind;
  return SeekTo(m_trailer.dataStart + r.offset) && CopyStoredRange(*m_hal, m_handle, r.storedSize, sink);
}

bool ResourceArchive::ReadEntryStoredToBuffer(const CQvsStringW& name, std::vector<uint8_t>* bytes,
                                              uint64_t* contentSize, uint32_t* kind) {
  ByteVectorSink sink(*bytes);
  return ReadEntryStored(name, sink, contentSize, kind);
}

bool ResourceArchive::VerifyEntry(const CQvsStringW& name, int* code) {
  const int index = FindEntry(name);
  if (index < 0) {
    *code = kArchiveNoEntry;
    return false;
  }
  const ArchiveDirectoryRecord& r = m_records[static_cast<size_t>(index)];
  // The checksum covers the stored bytes, so an entry is checked without being decompressed.
  const uint32_t sum = ComputeFileRangeAdler32(*m_hal, m_handle, m_trailer.dataStart + r.offset, r.storedSize);
  if (!EntryChecksumMatches(r.checksum, sum, r.storedSize)) {
    *code = kArchiveChecksum;
    return false;
  }
  *code = kArchiveOk;
  return true;
}

}  // namespace instlogic
