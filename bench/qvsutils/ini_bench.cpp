// Reading and writing an ini file of 10,000 keys (100 sections of 100 keys), in UTF-8 and UTF-16.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "paths.h"
#include "qvs_ini.h"
#include "utf.h"

namespace {

using qvs_text::CQvsStringW;

// A private folder for the files, removed at exit.
const std::string& BenchFolder() {
  // Never destroyed: the exit handler below still needs it.
  static const std::string& folder = *new std::string([] {
    // mkdtemp replaces the six X characters in place, so afterwards the pattern holds the real
    // path of the folder.
    std::string pattern = platform::paths::TempFolder().path + "/ini-bench-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    std::atexit([] { std::filesystem::remove_all(BenchFolder()); });
    return pattern;
  }());
  return folder;
}

// Builds the same content on each call. Key 5 of section 2, for example, gets the number 205 and
// the fraction 205 / 7 = 29.285714.
CQvsIniFile MakeIni() {
  CQvsIniFile ini;
  CQvsStringW section, key, value;
  for (int s = 0; s < 100; ++s) {
    section.Format(u"Section %03d", s);
    for (int k = 0; k < 100; ++k) {
      key.Format(u"Key%03d_%03d", s, k);
      value.Format(u"value %d with some text, %f", s * 100 + k, (s * 100 + k) / 7.0);
      ini.SetValue(section, key, value);
    }
  }
  return ini;
}

// The encoding number is part of the name, so the runs for different encodings don't overwrite
// each other's file.
std::u16string FilePath(int encoding) {
  return platform::text::U16(BenchFolder() + "/bench" + std::to_string(encoding) + ".ini");
}

void BM_WriteIni(benchmark::State& state) {
  const int encoding = static_cast<int>(state.range(0));
  const CQvsIniFile ini = MakeIni();
  const std::u16string path = FilePath(encoding);
  for (auto _ : state) {
    if (!qvs_fs::WriteIniFile(path.c_str(), ini, encoding)) state.SkipWithError("write failed");
  }
  state.SetItemsProcessed(state.iterations() * 10000);
  // The size is read after the loop, when the file exists. Each iteration writes the same content,
  // so one size holds for all of them.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(std::filesystem::file_size(BenchFolder() + "/bench" + std::to_string(encoding) + ".ini")));
}

// Writes its own input before the timed loop, so it also works when the write benchmark is
// filtered out.
void BM_ReadIni(benchmark::State& state) {
  const int encoding = static_cast<int>(state.range(0));
  const std::u16string path = FilePath(encoding);
  if (!qvs_fs::WriteIniFile(path.c_str(), MakeIni(), encoding)) {
    state.SkipWithError("write failed");
    return;
  }
  for (auto _ : state) {
    // A fresh object per iteration keeps keys from an earlier read from hiding a failed one. The
    // expected size of 100 is the number of sections, not of keys.
    CQvsIniFile ini;
    int found = 0;
    if (!qvs_fs::ReadIniFile(path.c_str(), ini, found) || ini.size() != 100) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(ini);
  }
  state.SetItemsProcessed(state.iterations() * 10000);
}

// The arguments are the encoding numbers handed to WriteIniFile.
BENCHMARK(BM_WriteIni)->Arg(3)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadIni)->Arg(3)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
