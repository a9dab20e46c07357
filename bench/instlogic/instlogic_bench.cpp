// The installer's heavy paths against outside tools, each side run as a whole process, the two
// alternating, the result the median of the paired time ratios (ours / theirs):
// - decoding a 136 MiB LZMA-alone stream against `xz -d --format=lzma`;
// - a silent install of a 200 MB package of 300 files against `xz -d | tar -x` of the same files.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "InstallerConfiguration.h"
#include "ResourceArchive.h"
#include "TestPackage.h"
#include "process.h"
#include "testsupport.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::u16string U(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// Runs a program to its end; its wall time in seconds (negative when it failed).
double TimeProcess(const std::vector<std::string>& argv, const std::vector<std::pair<std::u16string, std::u16string>>& env = {},
                   const fs::path& stdoutFile = {}) {
  std::vector<std::u16string> args;
  for (const auto& a : argv) args.push_back(U(a));
  platform::process::StartOptions options;
  options.environment = env;
  if (!stdoutFile.empty()) options.std_out = platform::process::StdStream::File(stdoutFile);
  const auto start = Clock::now();
  platform::process::Process p;
  if (platform::process::StartProcess(args, options, &p) != 0) return -1;
  p.Wait(platform::process::kInfinite);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  uint32_t code = 1;
  p.GetExitCode(&code);
  return code == 0 ? seconds : -1;
}

// Survey-like text: compresses about as well as real program data.
void FillText(std::string& s, size_t size, std::mt19937& random) {
  static const char* words[] = {"station ", "offset ", "chainage ", "level ", "bearing ", "0.125 ", "17.5 ",
                                "\n",       "drain ",  "manhole ",  "-3.25 ", "grade ",   "<pt/> ", "x"};
  s.clear();
  s.reserve(size + 16);
  while (s.size() < size) {
    s += words[random() % 14];
    if (random() % 5 == 0) s += std::to_string(random() % 100000);
  }
  s.resize(size);
}

struct Paired {
  std::vector<double> ours, theirs, ratios;
  void Report(benchmark::State& state) {
    if (ratios.empty()) {
      state.SkipWithError("a run failed");
      return;
    }
    auto median = [](std::vector<double> v) {
      std::sort(v.begin(), v.end());
      return v[v.size() / 2];
    };
    state.counters["ours_s"] = median(ours);
    state.counters["tool_s"] = median(theirs);
    state.counters["ratio_median"] = median(ratios);
  }
};

void BM_DecodeLzmaAlone136MiB(benchmark::State& state) {
  if (!testsupport::HaveTool("xz")) {
    state.SkipWithError("xz missing");
    return;
  }
  testsupport::TempDir dir;
  {
    std::mt19937 random(1);
    std::string text;
    FillText(text, 136u << 20, random);
    testsupport::WriteFile(dir / "data", text);
  }
  // The stream made by xz itself (unknown size, end marker), so both sides read the same bytes.
  if (testsupport::RunTool({"xz", "--format=lzma", "-6", "-k", "-T1", (dir / "data").string()}).exit_code != 0) {
    state.SkipWithError("xz could not encode");
    return;
  }
  const std::string input = (dir / "data.lzma").string();
  Paired paired;
  for (auto _ : state) {
    const double ours = TimeProcess({LZMA_DECODE_TOOL, input, (dir / "ours.out").string()});
    const double theirs = TimeProcess({"xz", "-d", "-c", "--format=lzma", input}, {}, dir / "xz.out");
    if (ours < 0 || theirs < 0) continue;
    paired.ours.push_back(ours);
    paired.theirs.push_back(theirs);
    paired.ratios.push_back(ours / theirs);
  }
  state.counters["stream_MiB"] = static_cast<double>(fs::file_size(input)) / (1 << 20);
  paired.Report(state);
}
BENCHMARK(BM_DecodeLzmaAlone136MiB)->Iterations(7)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SilentInstall200MB300Files(benchmark::State& state) {
  if (!testsupport::HaveTool("xz") || !testsupport::HaveTool("tar")) {
    state.SkipWithError("xz or tar missing");
    return;
  }
  testsupport::TempDir dir;
  // 300 files of 200 MB in all, in 15 folders, written once for tar and once as our payload.
  std::mt19937 random(2);
  std::vector<testpackage::Node> folders;
  const size_t total = 200u * 1000 * 1000;
  fs::create_directories(dir / "src");
  for (int f = 0; f < 15; ++f) {
    std::vector<testpackage::Node> files;
    const std::string folder = "folder" + std::to_string(f);
    fs::create_directories(dir / "src" / folder);
    for (int i = 0; i < 20; ++i) {
      std::string text;
      FillText(text, total / 300 / 2 + random() % (total / 300), random);
      const std::string name = "file" + std::to_string(i) + ".dat";
      testsupport::WriteFile(dir / "src" / folder / name, text);
      files.push_back(testpackage::File(U(name), std::move(text)));
    }
    folders.push_back(testpackage::Folder(U(folder), std::move(files)));
  }
  uint64_t size = 0;
  std::vector<uint8_t> payload = testpackage::BuildPayload({testpackage::Folder(u"<TARGETDIR>", std::move(folders))}, &size);
  folders.clear();
  const std::string xml = testpackage::PackageXml("Bench", {"Core"});
  InstallerConfiguration configuration;
  configuration.targetPlatformMask = 48;
  std::vector<uint8_t> info;
  WriteInstallerConfiguration(configuration, &info);
  const std::vector<uint8_t> stream = testpackage::EncodeLzmaAlone(payload, true, 1);
  payload.clear();
  payload.shrink_to_fit();
  testpackage::WriteArchive(dir / "package.hjires",
                            {{u"Data", instlogic::kEntryStored, std::vector<uint8_t>(xml.begin(), xml.end()), xml.size()},
                             {u"InstallerInfo", instlogic::kEntryStored, info, info.size()},
                             {u"Feature/Core", instlogic::kEntryLzma, stream, size}});
  // The same files as a tar stream compressed by xz with the same settings (preset 1 with the
  // archive's 16 MiB dictionary: the dictionary size alone changes the decoding speed).
  testsupport::RunTool({"sh", "-c", "tar -c -C \"$1\" . | xz --format=lzma --lzma1=preset=1,dict=16MiB -T1 > \"$2\"", "sh",
                        (dir / "src").string(),
                        (dir / "files.tar.lzma").string()});
  fs::remove_all(dir / "src");

  const fs::path root = dir / "sandbox";
  const std::vector<std::pair<std::u16string, std::u16string>> env = {
      {u"HALCYRA_SYSTEM_ROOT", U((root / "system").string())}, {u"HOME", U((root / "home").string())},
      {u"XDG_CONFIG_HOME", U((root / "config").string())},     {u"XDG_DATA_HOME", U((root / "data").string())},
      {u"XDG_STATE_HOME", U((root / "state").string())},       {u"XDG_CACHE_HOME", U((root / "cache").string())}};
  Paired paired;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(root);
    fs::remove_all(dir / "untar");
    for (const char* sub : {"system", "home", "config", "data", "state", "cache"}) fs::create_directories(root / sub);
    fs::create_directories(dir / "untar");
    state.ResumeTiming();
    const double ours = TimeProcess({INSTALLER_PROGRAM, "silent_mode", "use_full_installer", (dir / "package.hjires").string()},
                                    env, dir / "installer.out");
    const double theirs = TimeProcess({"sh", "-c", "xz -d -c --format=lzma \"$1\" | tar -x -C \"$2\"", "sh",
                                       (dir / "files.tar.lzma").string(), (dir / "untar").string()});
    if (ours < 0 || theirs < 0) continue;
    paired.ours.push_back(ours);
    paired.theirs.push_back(theirs);
    paired.ratios.push_back(ours / theirs);
  }
  state.counters["package_MiB"] = static_cast<double>(fs::file_size(dir / "package.hjires")) / (1 << 20);
  paired.Report(state);
}
BENCHMARK(BM_SilentInstall200MB300Files)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
