// The installer model's heavy paths: SHA-1 of a 500 MB file (against the system's sha1sum on the
// same file, in the same run) and reading a 5 MB package description.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "PackageDescription.h"
#include "Sha1.h"
#include "testsupport.h"

namespace {

constexpr size_t kBigFile = 500u << 20;

// The 500 MB file, written once per run into a private temporary folder.
const std::filesystem::path& BigFile() {
  static testsupport::TempDir dir;
  static const std::filesystem::path file = [] {
    const std::filesystem::path path = dir / "big.bin";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::vector<char> block(1 << 20);
    std::mt19937_64 rng(42);
    for (size_t done = 0; done < kBigFile; done += block.size()) {
      for (size_t i = 0; i < block.size(); i += 8) {
        const uint64_t v = rng();
        std::memcpy(block.data() + i, &v, 8);
      }
      std::fwrite(block.data(), 1, block.size(), f);
    }
    std::fclose(f);
    return path;
  }();
  return file;
}

void BM_Sha1File500MB(benchmark::State& state) {
  const auto& path = BigFile();
  std::vector<uint8_t> buffer(1 << 20);
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    Sha1 sha;
    ssize_t n;
    while ((n = ::read(fd, buffer.data(), buffer.size())) > 0) sha.Update(static_cast<uint32_t>(n), buffer.data());
    ::close(fd);
    benchmark::DoNotOptimize(sha.FinalHex(20));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBigFile));
}
BENCHMARK(BM_Sha1File500MB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_Sha1sumTool500MB(benchmark::State& state) {
  const auto& path = BigFile();
  for (auto _ : state) {
    const auto result = testsupport::RunTool({"sha1sum", path.string()});
    if (result.exit_code != 0) state.SkipWithError("sha1sum failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBigFile));
}
BENCHMARK(BM_Sha1sumTool500MB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// A package description of about 5 MB: features with folders, files, shortcuts and registry.
std::vector<uint8_t> MakePackage() {
  std::string doc = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<data>\n <Version>3</Version>\n"
                    " <ProgramName>Halcyra Survey</ProgramName>\n <ProgramVersion>4.1.2</ProgramVersion>\n"
                    " <Feature Name=\"Feature\" Prompt=\"\" FullInst=\"Yes\" ReqSpace=\"0\" Digest=\"\" Version=\"\">\n";
  for (int f = 0; doc.size() < (5u << 20); ++f) {
    const std::string name = "Module" + std::to_string(f);
    doc += "  <Feature Name=\"" + name + "\" Prompt=\"Module &amp; tools " + std::to_string(f) +
           "\" FullInst=\"Yes\" ReqSpace=\"1048576\" compressed-size=\"4096\" Digest=\"0123456789ABCDEF\" Version=\"4.1.2\""
           " Desc=\"A module of the survey program\" Presel=\"Default\" Mode=\"Collapsed\">\n"
           "   <Folder Name=\"TARGETDIR\" Flags=\"0\">\n";
    for (int i = 0; i < 40; ++i) {
      doc += "    <File Name=\"file" + std::to_string(i) + ".dll\" Flags=\"8\" OrigPath=\"C:\\build\\" + name + "\\file" +
             std::to_string(i) + ".dll\"/>\n";
    }
    doc += "   </Folder>\n   <Shortcut Name=\"" + name + "\" LinkPos=\"MenuPrograms\" LinkedTo=\"&lt;TARGETDIR&gt;\\x.exe\"/>\n"
           "   <Registry><HKEY_LOCAL_MACHINE><Key Name=\"SOFTWARE\" Flag=\"Automatic\"><Key Name=\"" + name +
           "\" Flag=\"Persistent\"><Value Name=\"Path\" Format=\"String\" Data=\"&lt;TARGETDIR&gt;\"/></Key></Key>"
           "</HKEY_LOCAL_MACHINE></Registry>\n  </Feature>\n";
  }
  doc += " </Feature>\n</data>\n";
  return std::vector<uint8_t>(doc.begin(), doc.end());
}

void BM_LoadPackageDescription5MB(benchmark::State& state) {
  const std::vector<uint8_t> bytes = MakePackage();
  for (auto _ : state) {
    PackageDescription package;
    if (!package.Load(bytes)) state.SkipWithError("package did not load");
    benchmark::DoNotOptimize(package.GetFeatureRoot()->GetChildCount());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_LoadPackageDescription5MB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
