// How much memory the machine has free, for the checks made before large allocations.
#pragma once

#include <cstdint>

namespace hvf_ui {

// Physical memory available to a new allocation, in bytes (MemAvailable of the kernel).
std::uint64_t AvailablePhysicalMemory();
// Memory a new allocation can still be backed by: available physical memory plus free swap.
std::uint64_t AvailableVirtualMemory();

// True when at least `bytes` of physical memory are available. Only advisory: callers log a
// shortage and let the allocation itself decide.
bool IsEnoughFreeMemory(std::uint64_t bytes);

}  // namespace hvf_ui
