// Decoding a 12-megapixel photo at full size and at 1/8 with the JPEG loader, against djpeg
// (libjpeg-turbo-progs) decoding the same file with the same settings (fast integer DCT,
// the same scale, BMP output to /dev/null) in the same run. djpeg's time includes starting
// its process.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <random>
#include <string>
#include <vector>

#include "jpeg_interface.h"
#include "utf.h"

extern char** environ;

namespace {

constexpr int kWidth = 4000, kHeight = 3000;

// A photo-like picture: smooth gradients with noise, so that the entropy coder has work.
const std::string& PhotoPath() {
  static const std::string path = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string p = std::string(tmp && *tmp ? tmp : "/tmp") + "/bench_jpeg_" + std::to_string(getpid()) + ".jpg";
    std::FILE* file = std::fopen(p.c_str(), "wb");
    if (!file) std::abort();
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
    std::mt19937 random(42);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        int noise = static_cast<int>(random() % 24);
        row[x * 3] = static_cast<unsigned char>((x * 255 / kWidth + noise) & 0xFF);
        row[x * 3 + 1] = static_cast<unsigned char>((y * 255 / kHeight + noise) & 0xFF);
        row[x * 3 + 2] = static_cast<unsigned char>(((x + y) * 255 / (kWidth + kHeight) + noise) & 0xFF);
      }
      JSAMPROW rows[1] = {row.data()};
      jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fclose(file);
    std::atexit([] { std::remove(PhotoPath().c_str()); });
    return p;
  }();
  return path;
}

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
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_LoaderDecode)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Djpeg(benchmark::State& state) {
  const std::string scale = "1/" + std::to_string(state.range(0));
  const std::string& path = PhotoPath();
  std::vector<std::string> args = {"djpeg", "-dct", "fast", "-scale", scale, "-bmp", "-outfile", "/dev/null", path};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto _ : state) {
    pid_t pid;
    if (posix_spawnp(&pid, "djpeg", nullptr, nullptr, argv.data(), environ) != 0) {
      state.SkipWithError("djpeg not found (libjpeg-turbo-progs)");
      break;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("djpeg failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kWidth * kHeight);
}
BENCHMARK(BM_Djpeg)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
