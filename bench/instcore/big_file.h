// The 500 MB file of random bytes that the SHA-1 benchmarks read.
#pragma once

#include <cstddef>
#include <string>

namespace bench_instcore {

inline constexpr size_t kBigFile = 500u << 20;

// Writes the file to `path`; false when it cannot be written whole.
bool WriteBigFile(const std::string& path);

}  // namespace bench_instcore
