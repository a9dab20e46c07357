// The 12-megapixel photo-like JPEG file that the JPEG benchmarks decode.
#pragma once

#include <string>

namespace bench_jpeg {

inline constexpr int kWidth = 4000, kHeight = 3000;

// Writes the photo (quality 90: smooth gradients with noise, so that the entropy coder has work)
// to `path`. False when the file cannot be written.
bool WriteTestPhoto(const std::string& path);

}  // namespace bench_jpeg
