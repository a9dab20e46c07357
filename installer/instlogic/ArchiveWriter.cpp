/*
 * Writes an archive as the data of its entries, then a directory, then a trailer. AddEntry copies
 * a data source through ChecksumWriter, which tracks position and checksum, and keeps a Record
 * that Finish turns into the directory. Positions count from the first byte written here, and
 * m_archiveStart converts them to places in the output file. FileEntrySink works the other way and
 * puts one entry's bytes into a file of its own.
 */
#include "ArchiveWriter.h"

#include <algorithm>
#include <cstring>

#include "ResourceArchive.h"

namespace instlogic {

namespace {

constexpr uint32_t kChunk = 16384;

// Low byte first: 0x1234 in 2 bytes becomes 34 12. Bits above the given width are dropped.
void PutLe(std::vector<uint8_t>& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

// A short read still answers true, so callers must compare *read with the count they asked for, as
// CopyDataSource does.
bool MemoryDataSource::Read(uint32_t count, uint8_t* buffer, uint32_t* read) {
  const size_t n = std::min<size_t>(count, m_bytes.size() - m_position);
  if (n) std::memcpy(buffer, m_bytes.data() + m_position, n);
  m_position += n;
  *read = static_cast<uint32_t>(n);
  return true;
}

FileDataSource::~FileDataSource() {
  if (m_handle != kHalNoHandle) m_hal->CloseFile(m_handle);
}

bool FileDataSource::Open(Ref<HalAccess> hal, const CQvsStringW& path) {
  m_hal = std::move(hal);
  m_handle = m_hal->OpenFile(path);
  if (m_handle == kHalNoHandle) return false;
  uint64_t end = 0;
  // The first seek gives the size, the second goes back so that reading begins at the first byte.
  // On failure the handle stays for the destructor to close.
  if (!m_hal->SeekFile(m_handle, 2, 0, 0, &end) || !m_hal->SeekFile(m_handle, 0, 0, 0, nullptr)) return false;
  m_size = end;
  return true;
}

bool FileDataSource::Read(uint32_t count, uint8_t* buffer, uint32_t* read) {
  uint32_t done = 0;
  while (done < count) {
    const int32_t got = m_hal->ReadFile(m_handle, buffer + done, count - done);
    if (got <= 0) break;
    done += static_cast<uint32_t>(got);
  }
  *read = done;
  return done == count;
}

bool ChecksumWriter::Write(uint32_t count, const uint8_t* data) {
  // A partial write fails before the checksum and position move, so both cover complete blocks
  // only.
  if (m_handle == kHalNoHandle || m_hal->WriteFile(m_handle, data, count) != static_cast<int32_t>(count)) return false;
  m_sum.Update(count, data);
  m_position += count;
  return true;
}

void ChecksumWriter::Close() {
  if (m_handle != kHalNoHandle) m_hal->CloseFile(m_handle);
  m_handle = kHalNoHandle;
}

bool CopyDataSource(ArchiveDataSource& source, ChecksumWriter& writer, int* error) {
  *error = kArchiveWriteError;
  uint8_t buffer[kChunk];
  uint64_t left = source.GetSize();
  while (left) {
    // The minimum is taken in 64 bits before narrowing; a remainder of exactly 4 GiB would
    // otherwise become 0. A source of 40000 bytes goes in pieces of 16384, 16384 and 7232.
    const uint32_t want = static_cast<uint32_t>(std::min<uint64_t>(left, kChunk));
    uint32_t got = 0;
    if (!source.Read(want, buffer, &got) || got != want) return false;
    if (!writer.Write(want, buffer)) return false;
    left -= want;
  }
  *error = 0;
  return true;
}

// m_hal is declared before m_out, so `hal` is copied before it is moved from; swapping the members
// would break this.
ArchiveWriter::ArchiveWriter(Ref<HalAccess> hal, HalHandle output, uint64_t archiveStart)
    : m_hal(hal), m_out(std::move(hal), output), m_archiveStart(archiveStart) {}

ArchiveWriter::~ArchiveWriter() { m_out.Close(); }

bool ArchiveWriter::Put(const void* data, uint32_t count) {
  return m_out.Write(count, static_cast<const uint8_t*>(data));
}

bool ArchiveWriter::AddEntry(const CQvsStringW& name, uint32_t kind, ArchiveDataSource& source, uint64_t contentSize,
                             int* error) {
  // The directory stores the name length in two bytes, so 65535 characters is the limit.
  if (m_closed || name.GetLength() >= 65536) {
    *error = kArchiveWriteError;
    return false;
  }
  const uint64_t offset = m_out.GetPosition();
  const uint64_t packed = source.GetSize();
  m_out.RestartChecksum();
  // A failed copy adds no record, but bytes already written still count in the position, so the
  // offsets of later entries stay right.
  if (!CopyDataSource(source, m_out, error)) return false;
  m_records.push_back(Record{name, kind, offset, packed, contentSize, m_out.FinishChecksum()});
  return true;
}

bool ArchiveWriter::Finish(int* error) {
  *error = kArchiveWriteError;
  if (m_closed) return false;
  // Set before writing, so a Finish that failed cannot be repeated and no entry can follow it.
  m_closed = true;
  // From here the checksum covers the directory and the first 40 bytes of the trailer.
  m_out.RestartChecksum();
  const uint64_t directoryStart = m_out.GetPosition();
  bool ok = true;
  std::vector<uint8_t> bytes;
  // A record takes 34 bytes plus two for each name character: "a.txt" gives 44.
  for (const Record& r : m_records) {
    bytes.clear();
    const int length = r.name.GetLength();
    PutLe(bytes, static_cast<uint64_t>(length), 2);
    for (int i = 0; i < length; ++i) PutLe(bytes, r.name.GetAt(i), 2);
    PutLe(bytes, r.kind, 4);
    PutLe(bytes, r.offset, 8);
    PutLe(bytes, r.packedSize, 8);
    PutLe(bytes, r.unpackedSize, 8);
    PutLe(bytes, r.checksum, 4);
    ok = ok && Put(bytes.data(), static_cast<uint32_t>(bytes.size()));
  }
  bytes.clear();
  PutLe(bytes, kArchiveMagic, 4);
  PutLe(bytes, m_records.size(), 4);
  PutLe(bytes, m_archiveStart, 8);
  PutLe(bytes, directoryStart, 8);
  PutLe(bytes, m_archiveStart + directoryStart, 8);
  // The trailer is not written yet, so the difference is the length of the directory alone.
  PutLe(bytes, m_out.GetPosition() - directoryStart, 8);
  ok = ok && Put(bytes.data(), static_cast<uint32_t>(bytes.size()));
  bytes.clear();
  PutLe(bytes, m_out.FinishChecksum(), 4);
  PutLe(bytes, kArchiveMagic, 4);
  ok = ok && Put(bytes.data(), static_cast<uint32_t>(bytes.size()));
  m_out.Close();
  if (ok) *error = 0;
  return ok;
}

FileEntrySink::~FileEntrySink() {
  if (m_handle != kHalNoHandle) m_hal->CloseFile(m_handle);
}

bool FileEntrySink::Create(Ref<HalAccess> hal, const CQvsStringW& path) {
  m_hal = std::move(hal);
  m_handle = m_hal->CreateFile(path);
  return m_handle != kHalNoHandle;
}

bool FileEntrySink::Write(uint32_t count, const uint8_t* bytes) {
  if (m_handle == kHalNoHandle || m_hal->WriteFile(m_handle, bytes, count) != static_cast<int32_t>(count)) {
    // The failure is remembered, so End answers false even when the caller ignored this result.
    m_failed = true;
    return false;
  }
  return true;
}

bool FileEntrySink::End() {
  if (m_handle == kHalNoHandle) return false;
  const bool closed = m_hal->CloseFile(m_handle);
  m_handle = kHalNoHandle;
  return closed && !m_failed;
}

}  // namespace instlogic
