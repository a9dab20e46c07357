// One open file of a system-operations object (HalAccess).
#pragma once

#include <cstdint>

#include "HalAccess.h"
#include "InstTypes.h"

class HalFile {
 public:
  HalFile() = default;
  HalFile(const HalFile&) = delete;
  HalFile& operator=(const HalFile&) = delete;
  ~HalFile() { Close(); }

  bool IsOpen() const { return m_handle != kHalNoHandle; }
  // Each first closes a file already open; true when a handle came back.
  bool Open(const Ref<HalAccess>& hal, uint32_t flags, const CQvsStringW& path);
  bool OpenForRead(const Ref<HalAccess>& hal, const CQvsStringW& path);
  bool Create(const Ref<HalAccess>& hal, const CQvsStringW& path);
  // Bytes read or written; 0 when closed.
  int32_t Read(void* buffer, uint32_t count);
  int32_t Write(const void* buffer, uint32_t count);
  bool Seek(int origin, int64_t offset, uint64_t* position);
  bool SeekToEnd() { return Seek(2, 0, nullptr); }
  // The size of the open file, low 32 bits; 0 when closed.
  uint32_t GetSize();
  // True when nothing was open; else the close result.
  bool Close();

 private:
  bool Take(const Ref<HalAccess>& hal, HalHandle handle);

  HalHandle m_handle = kHalNoHandle;
  Ref<HalAccess> m_hal;
};
