// A byte device over a growable buffer.
#include <algorithm>
#include <cstring>

#include "byte_device.h"

namespace platform::storage {

// Serves reads and writes from one byte vector, whose size is the device's size. A read at or past
// the end succeeds with zero bytes, and one crossing the end is cut short.
HRESULT MemoryDevice::ReadAt(uint64_t offset, void* buffer, size_t size, size_t* read) {
  *read = 0;
  if (offset >= bytes_.size()) return S_OK;
  const size_t n = static_cast<size_t>(std::min<uint64_t>(size, bytes_.size() - offset));
  std::memcpy(buffer, bytes_.data() + offset, n);
  *read = n;
  return S_OK;
}

HRESULT MemoryDevice::WriteAt(uint64_t offset, const void* data, size_t size) {
  if (offset + size > bytes_.max_size()) return STG_E_MEDIUMFULL;
  // A write past the end grows the buffer first, and resize fills the gap with zeros.
  if (offset + size > bytes_.size()) bytes_.resize(static_cast<size_t>(offset + size));
  std::memcpy(bytes_.data() + offset, data, size);
  return S_OK;
}

HRESULT MemoryDevice::GetSize(uint64_t* size) {
  *size = bytes_.size();
  return S_OK;
}

HRESULT MemoryDevice::SetSize(uint64_t size) {
  if (size > bytes_.max_size()) return STG_E_MEDIUMFULL;
  bytes_.resize(static_cast<size_t>(size));
  return S_OK;
}

}  // namespace platform::storage
