// A suggestion dictionary of 100,000 words: words added per second and prefix queries per second.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "suggestion_dict.h"

namespace {

constexpr int kWords = 100000;

// Survey-like words and phrases of 3 to 14 letters, some with a second sub-word.
std::vector<std::u16string> MakeWords() {
  std::mt19937 random(42);
  std::uniform_int_distribution<int> length(3, 14);
  std::uniform_int_distribution<int> letter(0, 25);
  std::uniform_int_distribution<int> phrase(0, 9);
  std::vector<std::u16string> words;
  words.reserve(kWords);
  for (int i = 0; i < kWords; ++i) {
    std::u16string word;
    const int n = length(random);
    for (int k = 0; k < n; ++k) word.push_back(static_cast<char16_t>(u'a' + letter(random)));
    if (phrase(random) == 0) word += u" stn";
    words.push_back(word);
  }
  return words;
}

const std::vector<std::u16string>& Words() {
  static const std::vector<std::u16string> words = MakeWords();
  return words;
}

// Adding the first n words. From the 65,535th word on every addition also writes a failed check
// to the log (and puts it on disk), which the 100,000-word run shows.
void BM_AddWords(benchmark::State& state) {
  const auto count = static_cast<size_t>(state.range(0));
  for (auto _ : state) {
    SuggestionDict dict;
    for (size_t i = 0; i < count; ++i) dict.AddWord(Words()[i]);
    benchmark::DoNotOptimize(dict.Words().size());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(count));
}
BENCHMARK(BM_AddWords)->Arg(4096)->Arg(65000)->Arg(kWords)->Unit(benchmark::kMillisecond);

// Ranking and pruning the whole index once the words are in.
void BM_Rebuild(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    SuggestionDict dict;
    for (const auto& word : Words()) dict.AddWord(word);
    state.ResumeTiming();
    dict.Rebuild();
  }
}
BENCHMARK(BM_Rebuild)->Unit(benchmark::kMillisecond);

void BM_PrefixQueries(benchmark::State& state) {
  SuggestionDict dict;
  for (const auto& word : Words()) dict.AddWord(word);
  for (int i = 0; i < 2000; ++i) dict.UseWord(Words()[i * 7]);
  dict.Rebuild();
  std::vector<std::u16string> prefixes;
  for (int i = 0; i < 4096; ++i) {
    const auto& word = Words()[(i * 131) % kWords];
    prefixes.push_back(word.substr(0, 1 + i % 4));
  }
  std::vector<std::u16string> out;
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(dict.GetSuggestions(prefixes[i++ & 4095], out, 4));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PrefixQueries);

}  // namespace

BENCHMARK_MAIN();
