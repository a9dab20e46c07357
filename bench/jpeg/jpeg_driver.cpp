// The JPEG benchmark's driver: decodes a file with the JPEG loader at 1/<factor> as a whole
// process, so that it is timed exactly as djpeg is.
// Usage: bench_jpeg_driver <file> <factor>
#include <cstdio>
#include <cstdlib>

#include "jpeg_interface.h"
#include "utf.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <file> <factor>\n", argv[0]);
    return 2;
  }
  hvf_ui::CJpegInterface jpeg;
  return jpeg.Open(platform::text::U16(argv[1])) && jpeg.loadImage(std::atoi(argv[2]), nullptr) ? 0 : 1;
}
