/*
 * Makes the benchmarks' input by computing an RGB picture one row at a time and feeding each row
 * straight to libjpeg, so only 12,000 bytes of pixels are held at once.
 */
#include "test_photo.h"

#include <jpeglib.h>
#include <cstdio>
#include <random>
#include <vector>

namespace bench_jpeg {

bool WriteTestPhoto(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  jpeg_compress_struct info;
  jpeg_error_mgr err;
  info.err = jpeg_std_error(&err);
  jpeg_create_compress(&info);
  jpeg_stdio_dest(&info, file);
  info.image_width = kWidth;
  info.image_height = kHeight;
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 90, TRUE);
  jpeg_start_compress(&info, TRUE);
  std::vector<unsigned char> row(kWidth * 3);
  // The fixed seed gives the same noise, and so the same pixels, on each run.
  std::mt19937 random(42);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      int noise = static_cast<int>(random() % 24);
      // The mask wraps instead of clamping: at x = 3999 the ramp is 254, and noise of 10 makes
      // 264, stored as 8.
      row[x * 3] = static_cast<unsigned char>((x * 255 / kWidth + noise) & 0xFF);
      row[x * 3 + 1] = static_cast<unsigned char>((y * 255 / kHeight + noise) & 0xFF);
      row[x * 3 + 2] = static_cast<unsigned char>(((x + y) * 255 / (kWidth + kHeight) + noise) & 0xFF);
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  jpeg_destroy_compress(&info);
  // Closing flushes what is still buffered, so a full disk may show up only here.
  return std::fclose(file) == 0;
}

}  // namespace bench_jpeg
