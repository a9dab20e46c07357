// Loading a translation file of 20,000 entries, and one million Xlate look-ups in it.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "paths.h"
#include "qvs_xlate.h"
#include "utf.h"

namespace {

constexpr int kEntries = 20000;

std::u16string English(int i) { return platform::text::U16("Message number " + std::to_string(i) + " of the program"); }

// Writes the file once (UTF-16LE with a byte-order mark) and returns its path.
const std::string& TranslationFile() {
  static const std::string path = [] {
    const auto file = std::filesystem::path(platform::paths::TempFolder().path) / "bench_qvs_xlate.txt";
    std::u16string text = u"\uFEFF";
    for (int i = 0; i < kEntries; ++i) {
      text += u"[" + English(i) + u"][" + platform::text::U16("Meldung Nummer " + std::to_string(i)) + u"]\r\n";
    }
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(text.data()), text.size() * 2);
    return file.string();
  }();
  return path;
}

void BM_LoadTranslateFile(benchmark::State& state) {
  const qvs_text::CQvsStringW path(platform::text::U16(TranslationFile()).c_str());
  for (auto _ : state) {
    if (!LoadTranslateFile(path)) state.SkipWithError("the file did not load");
  }
  UnloadTranslateFile();
}
BENCHMARK(BM_LoadTranslateFile)->Unit(benchmark::kMillisecond);

// One million look-ups per iteration over texts that all have an entry.
void BM_Xlate1MillionHits(benchmark::State& state) {
  LoadTranslateFile(qvs_text::CQvsStringW(platform::text::U16(TranslationFile()).c_str()));
  std::vector<std::u16string> keys;
  for (int i = 0; i < 1000; ++i) keys.push_back(English((i * 7919) % kEntries));
  for (auto _ : state) {
    for (int i = 0; i < 1000000; ++i) benchmark::DoNotOptimize(Xlate(keys[i % keys.size()].c_str()));
  }
  state.SetItemsProcessed(state.iterations() * 1000000);
  UnloadTranslateFile();
}
BENCHMARK(BM_Xlate1MillionHits)->Unit(benchmark::kMillisecond);

// Texts without an entry pay for the scan without regard to case.
void BM_XlateMiss(benchmark::State& state) {
  LoadTranslateFile(qvs_text::CQvsStringW(platform::text::U16(TranslationFile()).c_str()));
  for (auto _ : state) benchmark::DoNotOptimize(Xlate(u"Message number that has no entry"));
  UnloadTranslateFile();
}
BENCHMARK(BM_XlateMiss)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
