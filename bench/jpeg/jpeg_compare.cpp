// Decoding a 12-megapixel photo at full size and at 1/8: the JPEG loader (through
// bench_jpeg_driver) against djpeg (libjpeg-turbo-progs) with the same settings (fast integer
// DCT, the same scale, output discarded), both as whole processes, in alternating pairs; prints
// the median of the paired time ratios (ours / theirs).
// Usage: bench_jpeg_compare [pairs]   (default 21)
#include <cstdio>
#include <string>

#include "paired_compare.h"
#include "test_photo.h"

int main(int argc, char** argv) {
  using benchsupport::RunProgram;
  const int pairs = benchsupport::PairsFromArgs(argc, argv, 21);
  const benchsupport::ScratchFolder folder("bench-jpeg");
  const std::string photo = (folder / "photo.jpg").string();
  if (!bench_jpeg::WriteTestPhoto(photo)) {
    std::fprintf(stderr, "cannot write %s\n", photo.c_str());
    return 1;
  }
  const std::string driver = BENCH_JPEG_DRIVER;
  benchsupport::PrintHeader();
  for (int factor : {1, 8}) {
    const std::string scale = "1/" + std::to_string(factor);
    const benchsupport::Side ours{"bench_jpeg_driver",
                                  [&] {
                                    return RunProgram({driver, photo, std::to_string(factor)}) == 0;
                                  },
                                  {}};
    const benchsupport::Side theirs{
        "djpeg -dct fast",
        [&] {
          return RunProgram({"djpeg", "-dct", "fast", "-scale", scale, "-bmp", "-outfile", "/dev/null", photo}) == 0;
        },
        {}};
    benchsupport::PairedResult result;
    if (!benchsupport::ComparePaired(ours, theirs, pairs, &result)) return 1;
    benchsupport::PrintPaired("decode 12 MP at " + scale, ours, theirs, result);
  }
  return 0;
}
