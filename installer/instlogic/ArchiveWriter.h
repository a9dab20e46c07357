// Writing the installer archive entry by entry (the format ResourceArchive reads), the data
// sources it copies from, and the sink that writes one entry into one file.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Adler32.h"
#include "ArchiveEntrySink.h"
#include "HalAccess.h"
#include "InstTypes.h"

namespace instlogic {

inline constexpr int kArchiveWriteError = 101;

class ArchiveDataSource {
 public:
  virtual ~ArchiveDataSource() = default;
  virtual uint64_t GetSize() const = 0;
  // True when exactly `count` bytes were read (a memory source gives at most the rest).
  virtual bool Read(uint32_t count, uint8_t* buffer, uint32_t* read) = 0;
};

class MemoryDataSource : public ArchiveDataSource {
 public:
  explicit MemoryDataSource(const std::vector<uint8_t>& bytes) : m_bytes(bytes) {}
  uint64_t GetSize() const override { return m_bytes.size(); }
  bool Read(uint32_t count, uint8_t* buffer, uint32_t* read) override;

 private:
  const std::vector<uint8_t>& m_bytes;
  size_t m_position = 0;
};

class FileDataSource : public ArchiveDataSource {
 public:
  ~FileDataSource() override;
  bool Open(Ref<HalAccess> hal, const CQvsStringW& path);
  uint64_t GetSize() const override { return m_size; }
  bool Read(uint32_t count, uint8_t* buffer, uint32_t* read) override;

 private:
  Ref<HalAccess> m_hal;
  HalHandle m_handle = kHalNoHandle;
  uint64_t m_size = 0;
};

// Writes through to a file and keeps the running checksum and the position.
class ChecksumWriter {
 public:
  ChecksumWriter(Ref<HalAccess> hal, HalHandle handle) : m_hal(std::move(hal)), m_handle(handle) {}
  bool Write(uint32_t count, const uint8_t* data);
  void Close();
  void RestartChecksum() { m_sum.Reset(); }
  uint32_t FinishChecksum() { return m_sum.Finish(); }
  uint64_t GetPosition() const { return m_position; }

 private:
  Ref<HalAccess> m_hal;
  HalHandle m_handle;
  Adler32 m_sum;
  uint64_t m_position = 0;
};

// Copies the whole source into the writer in chunks of at most 16384 bytes; *error is 0 or 101.
bool CopyDataSource(ArchiveDataSource& source, ChecksumWriter& writer, int* error);

class ArchiveWriter {
 public:
  // Takes over the open output file; the archive starts at `archiveStart` in it (after a
  // program image, or 0 for "setup.hjires").
  ArchiveWriter(Ref<HalAccess> hal, HalHandle output, uint64_t archiveStart);
  ~ArchiveWriter();
  ArchiveWriter(const ArchiveWriter&) = delete;
  ArchiveWriter& operator=(const ArchiveWriter&) = delete;

  // `kind` says how the source's bytes are encoded (they are stored as given).
  bool AddEntry(const CQvsStringW& name, uint32_t kind, ArchiveDataSource& source, uint64_t contentSize, int* error);
  // Writes the directory and the trailer and closes the output; *error is 0 or 101.
  bool Finish(int* error);

 private:
  struct Record {
    CQvsStringW name;
    uint32_t kind;
    uint64_t offset;
    uint64_t packedSize;
    uint64_t unpackedSize;
    uint32_t checksum;
  };
  bool Put(const void* data, uint32_t count);

  Ref<HalAccess> m_hal;
  ChecksumWriter m_out;
  uint64_t m_archiveStart;
  std::vector<Record> m_records;
  bool m_closed = false;
};

// One archive entry into one new file.
class FileEntrySink : public ArchiveEntrySink {
 public:
  ~FileEntrySink() override;
  bool Create(Ref<HalAccess> hal, const CQvsStringW& path);
  void Begin(uint64_t) override {}
  bool Write(uint32_t count, const uint8_t* bytes) override;
  // Closes the file; true when every block was written and the close succeeded.
  bool End() override;

 private:
  Ref<HalAccess> m_hal;
  HalHandle m_handle = kHalNoHandle;
  bool m_failed = false;
};

}  // namespace instlogic
