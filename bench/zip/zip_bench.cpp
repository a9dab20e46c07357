// Packs and unpacks a 200 MB folder of 300 files of mixed content with our zip classes and with
// Info-ZIP's zip -6 and unzip on the same folder, in one run, and prints the time ratios.
// Usage: bench_zip [repetitions]   (default 3; the best time of each is kept)
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "unzipper.h"
#include "utf.h"
#include "zipper.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 300;
constexpr uint64_t kTotalBytes = 200ull << 20;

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
    const double u = (rng.Next() % 10000 + 1) / 10000.0;
    w = u * u * u;
    sum += w;
  }
  std::string content;
  for (int i = 0; i < kFiles; ++i) {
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
    const fs::path sub = folder / ("part" + std::to_string(i % 7));
    fs::create_directories(sub);
    std::ofstream(sub / ("file" + std::to_string(i) + ext), std::ios::binary)
        .write(content.data(), static_cast<std::streamsize>(content.size()));
  }
}

int Run(const std::vector<std::string>& argv, const fs::path& cwd) {
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(cwd.c_str()) != 0) _exit(127);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

double BestSeconds(int repetitions, const std::function<void()>& before, const std::function<bool()>& work) {
  double best = 1e300;
  for (int r = 0; r < repetitions; ++r) {
    before();
    const auto start = std::chrono::steady_clock::now();
    if (!work()) {
      std::fprintf(stderr, "a run failed\n");
      std::exit(1);
    }
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  return best;
}

std::u16string U16(const fs::path& p) { return platform::text::U16(p.string()); }

}  // namespace

int main(int argc, char** argv) {
  const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const char* tmp = std::getenv("TMPDIR");
  const fs::path base = fs::path(tmp && *tmp ? tmp : "/tmp") / ("bench_zip." + std::to_string(getpid()));
  const fs::path data = base / "data";
  fs::create_directories(base);
  std::printf("making %d files, %llu MB of mixed content in %s\n", kFiles,
              static_cast<unsigned long long>(kTotalBytes >> 20), data.c_str());
  MakeData(data);

  const fs::path ours = base / "ours.zip";
  const fs::path theirs = base / "theirs.zip";
  const fs::path out = base / "out";
  auto clear_out = [&] { fs::remove_all(out); };

  const double pack_ours = BestSeconds(
      repetitions, [&] { fs::remove(ours); },
      [&] {
        jobfile::CZipper zipper(U16(ours).c_str(), U16(base).c_str());
        return zipper.AddFolder(u"data") && zipper.CloseArchive();
      });
  const double pack_theirs = BestSeconds(
      repetitions, [&] { fs::remove(theirs); },
      [&] {
        return Run({"zip", "-6", "-r", "-q", theirs.string(), "data"}, base) == 0;
      });
  const double unpack_ours = BestSeconds(repetitions, clear_out, [&] {
    jobfile::CUnzipper unzipper(U16(ours).c_str());
    return unzipper.ExtractAllInto(U16(out));
  });
  const double unpack_theirs = BestSeconds(repetitions, clear_out, [&] {
    return Run({"unzip", "-q", "-o", theirs.string(), "-d", out.string()}, base) == 0;
  });
  const double unpack_ours_of_theirs = BestSeconds(repetitions, clear_out, [&] {
    jobfile::CUnzipper unzipper(U16(theirs).c_str());
    return unzipper.ExtractAllInto(U16(out));
  });

  const double mb = static_cast<double>(kTotalBytes) / (1 << 20);
  std::printf("\n%-34s %9s %9s %8s\n", "task", "seconds", "MB/s", "ratio");
  std::printf("%-34s %9.3f %9.1f %8s\n", "zip -6 -r", pack_theirs, mb / pack_theirs, "1.00");
  std::printf("%-34s %9.3f %9.1f %8.2f\n", "CZipper::AddFolder", pack_ours, mb / pack_ours, pack_ours / pack_theirs);
  std::printf("%-34s %9.3f %9.1f %8s\n", "unzip (its archive)", unpack_theirs, mb / unpack_theirs, "1.00");
  std::printf("%-34s %9.3f %9.1f %8.2f\n", "CUnzipper::ExtractAllInto (ours)", unpack_ours, mb / unpack_ours,
              unpack_ours / unpack_theirs);
  std::printf("%-34s %9.3f %9.1f %8.2f\n", "CUnzipper::ExtractAllInto (zip's)", unpack_ours_of_theirs,
              mb / unpack_ours_of_theirs, unpack_ours_of_theirs / unpack_theirs);
  std::printf("archive sizes: ours %.1f MB, zip's %.1f MB (best of %d runs each)\n",
              static_cast<double>(fs::file_size(ours)) / (1 << 20),
              static_cast<double>(fs::file_size(theirs)) / (1 << 20), repetitions);
  fs::remove_all(base);
  return 0;
}
