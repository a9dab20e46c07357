/*
 * Keeps a file handle together with a reference to the object that opened it, so that reads,
 * writes and the close go to that same object.
 */
#include "HalFile.h"

// The members change only for a valid handle, so after a failed open the object stays closed.
bool HalFile::Take(const Ref<HalAccess>& hal, HalHandle handle) {
  if (handle == kHalNoHandle) return false;
  m_hal = hal;
  m_handle = handle;
  return true;
}

bool HalFile::Open(const Ref<HalAccess>& hal, uint32_t flags, const CQvsStringW& path) {
  Close();
  return hal && Take(hal, hal->OpenFileWithFlags(path, flags, nullptr));
}

bool HalFile::OpenForRead(const Ref<HalAccess>& hal, const CQvsStringW& path) {
  Close();
  return hal && Take(hal, hal->OpenFile(path));
}

bool HalFile::Create(const Ref<HalAccess>& hal, const CQvsStringW& path) {
  Close();
  return hal && Take(hal, hal->CreateFile(path));
}

int32_t HalFile::Read(void* buffer, uint32_t count) { return IsOpen() ? m_hal->ReadFile(m_handle, buffer, count) : 0; }

int32_t HalFile::Write(const void* buffer, uint32_t count) {
  return IsOpen() ? m_hal->WriteFile(m_handle, buffer, count) : 0;
}

bool HalFile::Seek(int origin, int64_t offset, uint64_t* position) {
  if (!IsOpen()) return false;
  // The offset travels as two 32-bit halves; -1 becomes 0xFFFFFFFF in both, which keeps its sign
  // when they are rejoined.
  const uint64_t bits = static_cast<uint64_t>(offset);
  return m_hal->SeekFile(m_handle, origin, static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32), position);
}

uint32_t HalFile::GetSize() {
  HalFileInformation info;
  if (!IsOpen() || !m_hal->GetFileInfo(m_handle, &info)) return 0;
  return static_cast<uint32_t>(info.size);
}

bool HalFile::Close() {
  if (!IsOpen()) return true;
  const bool closed = m_hal->CloseFile(m_handle);
  // Cleared even when closing failed, so the destructor does not close the handle twice.
  m_handle = kHalNoHandle;
  m_hal.reset();
  return closed;
}
