// The installer model's heavy paths, in-process: SHA-1 of a 500 MB file and reading a 5 MB package
// description. The comparison with sha1sum is bench_sha1_compare.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "PackageDescription.h"
#include "Sha1.h"
#include "big_file.h"
#include "paired_compare.h"

namespace {

using bench_instcore::kBigFile;

// The 500 MB file, written once per run into a private temporary folder.
const std::string& BigFile() {
  // Must be declared before path, whose initialiser builds on it; being static, the folder object
  // lasts until the process exits.
  static const benchsupport::ScratchFolder folder("bench-instcore");
  static const std::string path = [] {
    const std::string p = (folder / "big.bin").string();
    if (!bench_instcore::WriteBigFile(p)) std::abort();
    return p;
  }();
  return path;
}

// Opening, reading and hashing are timed, but not the making of the file, because BigFile() runs
// before the loop starts.
void BM_Sha1File500MB(benchmark::State& state) {
  const auto& path = BigFile();
  std::vector<uint8_t> buffer(1 << 20);
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    // The hash state builds up over the Update calls, so each pass needs a fresh object.
    Sha1 sha;
    ssize_t n;
    while ((n = ::read(fd, buffer.data(), buffer.size())) > 0) sha.Update(static_cast<uint32_t>(n), buffer.data());
    ::close(fd);
    benchmark::DoNotOptimize(sha.FinalHex(20));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kBigFile));
}
// Real time makes the byte rate include waiting for the disk, which CPU time would leave out.
BENCHMARK(BM_Sha1File500MB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// A package description of about 5 MB: features with folders, files, shortcuts and registry.
std::vector<uint8_t> MakePackage() {
  std::string doc = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<data>\n <Version>3</Version>\n"
                    " <ProgramName>Halcyra Survey</ProgramName>\n <ProgramVersion>4.1.2</ProgramVersion>\n"
                    " <Feature Name=\"Feature\" Prompt=\"\" FullInst=\"Yes\" ReqSpace=\"0\" Digest=\"\" Version=\"\">\n";
  // The size is tested before each module is added, so the text ends a little above 5 MiB
  // (5,242,880 bytes), by less than one module plus the closing tags.
  for (int f = 0; doc.size() < (5u << 20); ++f) {
    const std::string name = "Module" + std::to_string(f);
    doc += "  <Feature Name=\"" + name + "\" Prompt=\"Module &amp; tools " + std::to_string(f) +
           "\" FullInst=\"Yes\" ReqSpace=\"1048576\" compressed-size=\"4096\" Digest=\"0123456789ABCDEF\" Version=\"4.1.2\""
           " Desc=\"A module of the survey program\" Presel=\"Default\" Mode=\"Collapsed\">\n"
           "   <Folder Name=\"TARGETDIR\" Flags=\"0\">\n";
    // With f = 0 and i = 3 this gives file3.dll with the OrigPath C:\build\Module0\file3.dll.
    for (int i = 0; i < 40; ++i) {
      doc += "    <File Name=\"file" + std::to_string(i) + ".dll\" Flags=\"8\" OrigPath=\"C:\\build\\" + name + "\\file" +
             std::to_string(i) + ".dll\"/>\n";
    }
    // The angle brackets round TARGETDIR are escaped because a bare < is not allowed in an XML
    // attribute value.
    doc += "   </Folder>\n   <Shortcut Name=\"" + name + "\" LinkPos=\"MenuPrograms\" LinkedTo=\"&lt;TARGETDIR&gt;\\x.exe\"/>\n"
           "   <Registry><HKEY_LOCAL_MACHINE><Key Name=\"SOFTWARE\" Flag=\"Automatic\"><Key Name=\"" + name +
           "\" Flag=\"Persistent\"><Value Name=\"Path\" Format=\"String\" Data=\"&lt;TARGETDIR&gt;\"/></Key></Key>"
           "</HKEY_LOCAL_MACHINE></Registry>\n  </Feature>\n";
  }
  // Closes the outer Feature opened in the header, which holds all the modules.
  doc += " </Feature>\n</data>\n";
  return std::vector<uint8_t>(doc.begin(), doc.end());
}

// The package text is built once, outside the timing; a new PackageDescription per pass means no
// load starts from an earlier one's contents. Its construction and destruction are timed too.
void BM_LoadPackageDescription5MB(benchmark::State& state) {
  const std::vector<uint8_t> bytes = MakePackage();
  for (auto _ : state) {
    PackageDescription package;
    if (!package.Load(bytes)) state.SkipWithError("package did not load");
    benchmark::DoNotOptimize(package.GetFeatureRoot()->GetChildCount());
  }
  // The rate counts the actual size of the generated text, not the nominal 5 MB.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(BM_LoadPackageDescription5MB)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
