// Downloading a 200 MB file from a local HTTP server: ours (through bench_download_driver, plain
// and with the feature package's digest checks) against `curl -o`, all as whole processes in
// alternating pairs; prints the median of the paired time ratios (ours / theirs).
// Usage: bench_download_compare [pairs]   (default 5)
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "LocalHttpServer.h"
#include "Sha1.h"
#include "paired_compare.h"
#include "utf.h"

namespace {

constexpr size_t kFileSize = 200u << 20;

// 200 MB of pseudo-random bytes; its SHA-1 in upper-case hexadecimal in `digest`.
bool WriteFile(const std::string& path, std::string* digest) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::mt19937_64 random(42);
  std::vector<uint64_t> block((1 << 20) / sizeof(uint64_t));
  Sha1 sha;
  bool ok = true;
  for (size_t done = 0; done < kFileSize && ok; done += 1 << 20) {
    for (uint64_t& v : block) v = random();
    sha.Update(1 << 20, block.data());
    ok = std::fwrite(block.data(), 1, 1 << 20, f) == (1u << 20);
  }
  ok = std::fclose(f) == 0 && ok;
  *digest = platform::text::Utf16ToUtf8(sha.FinalHex(20).View());
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  using benchsupport::RunProgram;
  const int pairs = benchsupport::PairsFromArgs(argc, argv, 5);
  const benchsupport::ScratchFolder folder("bench-download");
  std::filesystem::create_directories(folder / "web");
  std::string digest;
  if (!WriteFile((folder / "web" / "big.bin").string(), &digest)) {
    std::fprintf(stderr, "cannot write the file to serve\n");
    return 1;
  }
  instlogic_test::LocalHttpServer server({}, {}, (folder / "web").string());
  if (!server.IsRunning()) {
    std::fprintf(stderr, "the local server did not start\n");
    return 1;
  }
  const std::string url = server.Url("/files/big.bin");
  const std::string out = (folder / "out.bin").string();
  const std::string driver = BENCH_DOWNLOAD_DRIVER;
  const auto remove = [&] { std::filesystem::remove(out); };
  const benchsupport::Side plain{"bench_download_driver", [&] { return RunProgram({driver, url, out}) == 0; }, remove};
  const benchsupport::Side checked{"bench_download_driver (digest)", [&] { return RunProgram({driver, url, out, digest, std::to_string(kFileSize)}) == 0; }, remove};
  const benchsupport::Side curl{"curl -o", [&] { return RunProgram({"curl", "-sf", "-o", out, url}) == 0; }, remove};
  benchsupport::PairedResult a, b;
  if (!benchsupport::ComparePaired(plain, curl, pairs, &a)) return 1;
  if (!benchsupport::ComparePaired(checked, curl, pairs, &b)) return 1;
  benchsupport::PrintHeader();
  benchsupport::PrintPaired("download 200 MB", plain, curl, a, 200);
  benchsupport::PrintPaired("download 200 MB, digest checked", checked, curl, b, 200);
  return 0;
}
