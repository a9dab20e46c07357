// Conversion speed of the UTF-8/UTF-16 codec on ASCII-heavy and on mixed text.
#include <benchmark/benchmark.h>

#include "utf.h"

namespace {

// Repeats one phrase whole until the text reaches 1 MiB, so it can run slightly over but does not
// end inside a multi-byte sequence. The mixed phrase has sequences of two, three and four bytes;
// the last needs a surrogate pair in UTF-16.
std::string MakeText(bool mixed) {
  std::string s;
  while (s.size() < (1 << 20)) s += mixed ? "Stra\xC3\x9F" "e \xE2\x82\xAC 12,5 \xF0\x9F\x98\x80 " : "Station 1200.000 left ";
  return s;
}

void BM_Utf8ToUtf16(benchmark::State& state) {
  const std::string text = MakeText(state.range(0) != 0);
  for (auto _ : state) benchmark::DoNotOptimize(platform::text::Utf8ToUtf16(text));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Utf8ToUtf16)->Arg(0)->Arg(1);

void BM_Utf16ToUtf8(benchmark::State& state) {
  const std::u16string text = platform::text::Utf8ToUtf16(MakeText(state.range(0) != 0));
  for (auto _ : state) benchmark::DoNotOptimize(platform::text::Utf16ToUtf8(text));
  // A UTF-16 unit counts as two bytes, so both benchmarks report input bytes.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size() * 2));
}
BENCHMARK(BM_Utf16ToUtf8)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
