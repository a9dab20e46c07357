// Packs and unpacks a 200 MB folder of 300 files of mixed content with our zip classes and with
// Info-ZIP's zip -6 and unzip, and packs it with tar and pigz -6 (parallel deflate, as ours), all
// as whole processes (ours through bench_zip_driver), in alternating pairs, and prints the median
// of the paired time ratios (ours / theirs).
// Usage: bench_zip [pairs]   (default 5)
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "paired_compare.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 300;
constexpr uint64_t kTotalBytes = 200ull << 20;

// A 64-bit linear congruential generator; the arithmetic wraps modulo 2^64 by design. The shift
// keeps the upper 31 bits because the low bits of such a generator repeat with short periods.
struct Lcg {
  uint64_t state;
  uint32_t Next() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state >> 33);
  }
};

// Text like a survey export: compressible, but not trivially.
void FillText(std::string& out, size_t size, Lcg& rng) {
  static const char* const kCodes[] = {"TOPO", "KERB", "FENCE", "TREE", "MH", "LIP", "CL", "EDGE"};
  char line[128];
  // Appends whole lines until the size is reached; the resize below then cuts the last one, so the
  // size is exact even if the text ends in mid-line.
  while (out.size() < size) {
    const int n = std::snprintf(line, sizeof line, "%u,%.3f,%.3f,%.3f,%s,%s\n", rng.Next() % 100000,
                                500000.0 + rng.Next() % 1000000 / 1000.0, 6200000.0 + rng.Next() % 1000000 / 1000.0,
                                100.0 + rng.Next() % 50000 / 1000.0, kCodes[rng.Next() % 8],
                                (rng.Next() % 4 == 0) ? "checked" : "");
    out.append(line, static_cast<size_t>(n));
  }
  out.resize(size);
}

void FillRandom(std::string& out, size_t size, Lcg& rng) {
  out.resize(size);
  // Writes four bytes at a time. With a string that was empty before, up to three bytes at the end
  // keep the zero that resize gave them.
  for (size_t i = 0; i + 4 <= size; i += 4) {
    const uint32_t v = rng.Next();
    std::memcpy(&out[i], &v, 4);
  }
}

// 300 files, 200 MB: half text, 30 % random, 20 % zeros by count, sizes skewed so that a few
// files are large and most are small.
void MakeData(const fs::path& folder) {
  Lcg rng{20261217};
  std::vector<double> weights(kFiles);
  double sum = 0;
  for (double& w : weights) {
    // u lies between 0.0001 and 1, so no weight is zero. Cubing it makes the skew: a u of 0.5
    // weighs 0.125, an eighth of the largest possible weight.
    const double u = (rng.Next() % 10000 + 1) / 10000.0;
    w = u * u * u;
    sum += w;
  }
  std::string content;
  for (int i = 0; i < kFiles; ++i) {
    // Each file gets its share of the total, rounded down, so the sum can miss the total by about
    // a byte per file.
    const size_t size = static_cast<size_t>(weights[i] / sum * static_cast<double>(kTotalBytes));
    const int kind = i % 10;  // 0-4 text, 5-7 random, 8-9 zeros
    content.clear();
    const char* ext = ".csv";
    if (kind < 5) {
      FillText(content, size, rng);
    } else if (kind < 8) {
      FillRandom(content, size, rng);
      ext = ".jpg";
    } else {
      content.assign(size, '\0');
      ext = ".bin";
    }
    // Seven folders and a cycle of ten kinds share no factor, so each folder receives text, random
    // and zero files.
    const fs::path sub = folder / ("part" + std::to_string(i % 7));
    fs::create_directories(sub);
    // The temporary stream is closed at the end of the statement, so the file is written out
    // before packing starts.
    std::ofstream(sub / ("file" + std::to_string(i) + ext), std::ios::binary)
        .write(content.data(), static_cast<std::streamsize>(content.size()));
  }
}

}  // namespace

// Makes the data once, then runs the comparisons in an order that matters: the pack tasks leave
// the two zip archives behind that the unpack tasks read. A failed run ends the program with 1,
// and the scratch folder goes when main returns.
int main(int argc, char** argv) {
  using benchsupport::RunProgram;
  using benchsupport::Side;
  const int pairs = benchsupport::PairsFromArgs(argc, argv, 5);
  const benchsupport::ScratchFolder base("bench-zip");
  const fs::path data = base / "data";
  std::printf("making %d files, %llu MB of mixed content in %s\n", kFiles,
              static_cast<unsigned long long>(kTotalBytes >> 20), data.c_str());
  MakeData(data);

  const std::string driver = BENCH_ZIP_DRIVER;
  const fs::path ours = base / "ours.zip";
  const fs::path theirs = base / "theirs.zip";
  const fs::path tarball = base / "theirs.tar.gz";
  const fs::path out = base / "out";
  // remove_all accepts a folder that does not exist, so this also works before the first unpack.
  auto clear_out = [&] { fs::remove_all(out); };

  const Side pack_ours{"bench_zip_driver pack",
                       [&] {
                         return RunProgram({driver, "pack", ours.string(), base.path().string(), "data"}) == 0;
                       },
                       [&] { fs::remove(ours); }};
  const Side pack_theirs{"zip -6 -r",
                         [&] {
                           // zip updates an archive that already exists, so the prepare step
                           // removes the previous one and each run packs from nothing. The
                           // relative name "data" is found through the working folder.
                           return RunProgram({"zip", "-6", "-r", "-q", theirs.string(), "data"}, base.path()) == 0;
                         },
                         [&] { fs::remove(theirs); }};
  const Side pack_pigz{"tar | pigz -6",
                       [&] {
                         // tar starts the compressor itself and splits the option's value at the
                         // space, so the pipe needs no shell.
                         return RunProgram({"tar", "--use-compress-program=pigz -6", "-cf", tarball.string(), "data"},
                                           base.path()) == 0;
                       },
                       [&] { fs::remove(tarball); }};
  // The run function holds its own copy of the archive path because it is called later, from
  // ComparePaired. driver and out are captured by reference and live until main ends.
  auto unpack_ours = [&](const fs::path& archive) {
    return Side{"bench_zip_driver unpack",
                [&, archive] {
                  return RunProgram({driver, "unpack", archive.string(), out.string()}) == 0;
                },
                clear_out};
  };
  auto unpack_theirs = [&](const fs::path& archive) {
    return Side{"unzip -o",
                [&, archive] {
                  return RunProgram({"unzip", "-q", "-o", archive.string(), "-d", out.string()}) == 0;
                },
                clear_out};
  };

  // The uncompressed size, 200, is the basis of the MB/s figures for unpacking too.
  const double mb = static_cast<double>(kTotalBytes) / (1 << 20);
  struct Task {
    const char* name;
    Side ours, theirs;
  };
  // Both tasks with pack_ours write the same archive, so the unpack tasks and the size line below
  // use the one from the second task's last run.
  const Task tasks[] = {
      {"pack the folder", pack_ours, pack_theirs},
      {"pack the folder, vs pigz", pack_ours, pack_pigz},
      {"unpack zip's archive", unpack_ours(theirs), unpack_theirs(theirs)},
      {"unpack our archive", unpack_ours(ours), unpack_theirs(ours)},
  };
  benchsupport::PrintHeader();
  for (const Task& task : tasks) {
    benchsupport::PairedResult result;
    if (!benchsupport::ComparePaired(task.ours, task.theirs, pairs, &result)) return 1;
    benchsupport::PrintPaired(task.name, task.ours, task.theirs, result, mb);
  }
  std::printf("archive sizes: ours %.2f MB, zip's %.2f MB (ours / zip's %.4f), pigz's tar.gz %.2f MB\n",
              static_cast<double>(fs::file_size(ours)) / (1 << 20), static_cast<double>(fs::file_size(theirs)) / (1 << 20),
              static_cast<double>(fs::file_size(ours)) / static_cast<double>(fs::file_size(theirs)),
              static_cast<double>(fs::file_size(tarball)) / (1 << 20));
  return 0;
}
