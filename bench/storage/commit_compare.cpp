// A new compound file of 1,000, 2,000 and 4,000 streams committed by our storage (through
// bench_storage_commit_driver) against `gsf createole` writing the same streams followed by
// `sync` of its file (gsf itself does not make the file durable), all as whole processes, in
// alternating pairs; prints the median of the paired time ratios (ours / theirs) for each size.
//
//   bench_storage_commit_compare [pairs]      (default 7)
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "paired_compare.h"

namespace {

namespace fs = std::filesystem;

// `count` files of 100 bytes to 8 KB (some in the mini stream, most not), 4 KB on average.
bool WriteStreams(const fs::path& folder, int count) {
  fs::create_directories(folder);
  std::string data;
  for (int i = 0; i < count; ++i) {
    const std::size_t size = 100 + (static_cast<std::size_t>(i) * 2654435761u) % 7900;
    data.resize(size);
    for (std::size_t k = 0; k < size; ++k) data[k] = static_cast<char>((k * 31 + i) & 0xFF);
    std::ofstream out(folder / ("s" + std::to_string(i)), std::ios::binary);
    out.write(data.data(), static_cast<std::streamsize>(size));
    if (!out) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  using benchsupport::RunProgram;
  const int pairs = benchsupport::PairsFromArgs(argc, argv, 7);
  const benchsupport::ScratchFolder folder("bench-commit");
  const std::string driver = BENCH_COMMIT_DRIVER;
  const std::string ours_file = (folder / "ours.cfb").string(), theirs_file = (folder / "theirs.ole").string();
  benchsupport::PrintHeader();
  for (const int count : {1000, 2000, 4000}) {
    const fs::path streams = folder / ("streams" + std::to_string(count));
    if (!WriteStreams(streams, count)) {
      std::fprintf(stderr, "cannot write the streams\n");
      return 1;
    }
    const auto remove = [](const std::string& file) {
      return [file] {
        std::error_code ec;
        fs::remove(file, ec);
      };
    };
    const benchsupport::Side ours{"bench_storage_commit_driver",
                                  [&] {
                                    return RunProgram({driver, ours_file, streams.string()}) == 0;
                                  },
                                  remove(ours_file)};
    const benchsupport::Side theirs{"gsf createole + sync",
                                    [&] {
                                      return RunProgram({"gsf", "createole", theirs_file, streams.string()}) == 0 &&
                                             RunProgram({"sync", theirs_file}) == 0;
                                    },
                                    remove(theirs_file)};
    benchsupport::PairedResult result;
    if (!benchsupport::ComparePaired(ours, theirs, pairs, &result)) return 1;
    benchsupport::PrintPaired("commit of " + std::to_string(count) + " streams", ours, theirs, result);
  }
  return 0;
}
