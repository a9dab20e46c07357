// Decoding a 12-megapixel photo at full size and at 1/8 with the JPEG loader, in-process.
// The comparison with djpeg is bench_jpeg_compare.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "jpeg_interface.h"
#include "paired_compare.h"
#include "test_photo.h"
#include "utf.h"

namespace {

// Both statics are set up on the first call only, so the photo is written once and shared by the
// runs at either factor. The folder is declared first because the initializer of the path writes
// into it. A failed write aborts the process.
const std::string& PhotoPath() {
  static const benchsupport::ScratchFolder folder("bench-jpeg");
  static const std::string path = [] {
    const std::string p = (folder / "photo.jpg").string();
    if (!bench_jpeg::WriteTestPhoto(p)) std::abort();
    return p;
  }();
  return path;
}

// A new loader is made in each iteration, so opening the file is timed along with decoding.
void BM_LoaderDecode(benchmark::State& state) {
  const int factor = static_cast<int>(state.range(0));
  const std::u16string path = platform::text::U16(PhotoPath());
  for (auto _ : state) {
    hvf_ui::CJpegInterface jpeg;
    if (!jpeg.Open(path) || !jpeg.loadImage(factor, nullptr)) {
      state.SkipWithError("decoding failed");
      break;
    }
    benchmark::DoNotOptimize(jpeg.GetDibBits());
  }
  // Items are pixels of the source photo, 12,000,000 per iteration at either factor, although 1/8
  // yields only about 500 x 375.
  state.SetItemsProcessed(state.iterations() * bench_jpeg::kWidth * bench_jpeg::kHeight);
}
BENCHMARK(BM_LoaderDecode)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
