/*
 * Writes reproducible pseudo-random data in 1 MiB blocks, 500 in all, stopping at the first short
 * write.
 */
#include "big_file.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace bench_instcore {

bool WriteBigFile(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::vector<char> block(1 << 20);
  std::mt19937_64 rng(42);
  bool ok = true;
  for (size_t done = 0; ok && done < kBigFile; done += block.size()) {
    for (size_t i = 0; i < block.size(); i += 8) {
      const uint64_t v = rng();
      std::memcpy(block.data() + i, &v, 8);
    }
    ok = std::fwrite(block.data(), 1, block.size(), f) == block.size();
  }
  // fclose comes first in the test so that the file is closed even when ok is already false.
  return std::fclose(f) == 0 && ok;
}

}  // namespace bench_instcore
