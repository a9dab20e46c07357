/*
 * Reads free memory from the kernel's meminfo table, with sysconf as the fallback, and compares it
 * with a requested size.
 */
#include "memory_status.h"

#include <unistd.h>

#include <fstream>
#include <string>

namespace hvf_ui {
namespace {

// A field of /proc/meminfo in bytes, or -1 when it cannot be read.
std::int64_t MemInfoField(const std::string& name) {
  std::ifstream in("/proc/meminfo");
  std::string key;
  std::int64_t kb;
  std::string unit;
  while (in >> key >> kb) {
    // Drops the rest of the line, so the next read starts at a key. "MemAvailable: 2048 kB" gives
    // 2048 * 1024 = 2097152 bytes.
    std::getline(in, unit);
    if (key == name + ":") return kb * 1024;
  }
  return -1;
}

}  // namespace

std::uint64_t AvailablePhysicalMemory() {
  std::int64_t available = MemInfoField("MemAvailable");
  if (available >= 0) return static_cast<std::uint64_t>(available);
  long pages = sysconf(_SC_AVPHYS_PAGES);
  long pageSize = sysconf(_SC_PAGESIZE);
  // Returns 0 when neither source answers.
  return pages > 0 && pageSize > 0 ? static_cast<std::uint64_t>(pages) * pageSize : 0;
}

std::uint64_t AvailableVirtualMemory() {
  std::int64_t swap = MemInfoField("SwapFree");
  return AvailablePhysicalMemory() + (swap > 0 ? static_cast<std::uint64_t>(swap) : 0);
}

bool IsEnoughFreeMemory(std::uint64_t bytes) { return AvailablePhysicalMemory() >= bytes; }

}  // namespace hvf_ui
