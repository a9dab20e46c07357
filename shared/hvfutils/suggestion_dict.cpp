/*
 * Indexes words by hashed prefixes and ranks them by use to complete typed text. AddWord appends
 * codes to the arrays in prefixIndex, where element k serves prefixes of k + 1 units, and
 * GetSuggestions reads those arrays from the front. Changing a count does not move codes in the
 * index, so Rebuild or ReorderWord must follow before suggestions reflect it. After LoadWords,
 * Rebuild is the step that ranks the arrays and fills the top list.
 */
#include "suggestion_dict.h"

#include <algorithm>
#include <cctype>

#include "qvs_log.h"

namespace {

// Serves both as the length of the sorted head of an index array and as the cap of the top list.
constexpr size_t kTopWordLimit = 5;
constexpr unsigned kLastSegmentStart = 15;  // segment starts must fit in 4 bits
constexpr uint16_t kMaxCount = 65535;

uint16_t SegmentStart(uint16_t code) { return code >> 12; }
// Start 3 and id 5 give 0x3005. Id 4096 is masked to 0 and so shares its code with the first word.
uint16_t MakeCode(size_t start, size_t id) { return static_cast<uint16_t>((start << 12) | (id & 0xFFF)); }

// The C run time's towlower in the "C" locale: only A-Z are lowered.
char16_t LowerAscii(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

}  // namespace

uint16_t HashPrefix16(std::u16string_view text) {
  uint16_t h = 0x9DC5;
  // The product is cut to 16 bits before the XOR. Both "a" and "A" give 0x5D7E.
  for (char16_t c : text) h = static_cast<uint16_t>(static_cast<uint16_t>(h * 403u) ^ LowerAscii(c));
  return h;
}

// These hashes go into the saved records, so a change to the formula would cut stored ranks off
// from their words.
uint32_t HashWord32(std::u16string_view word) {
  uint32_t seed = 0;
  for (char16_t u : word) seed ^= static_cast<uint32_t>(u) + 0x9E3779B9u + (seed << 6) + (seed >> 2);
  return seed;
}

bool IsWordSeparator(char16_t unit) {
  // The "C" locale's isgraph: the printable ASCII characters other than the space.
  return unit <= 255 && !(unit >= 0x21 && unit <= 0x7E);
}

bool SuggestionDict::IsBetterCode(uint16_t a, uint16_t b) const {
  // Position outweighs use: an unused word matched at its start ranks before a word used 100 times
  // but matched at unit 4.
  if (SegmentStart(a) != SegmentStart(b)) return SegmentStart(a) < SegmentStart(b);
  const WordEntry& wa = WordOfCode(a);
  const WordEntry& wb = WordOfCode(b);
  if (wa.count != wb.count) return wa.count > wb.count;
  return wa.word < wb.word;
}

const std::vector<uint16_t>* SuggestionDict::CodesForPrefix(std::u16string_view prefix) const {
  if (prefix.empty() || prefix.size() > prefixIndex.size()) return nullptr;
  const auto& map = prefixIndex[prefix.size() - 1];
  const auto it = map.find(HashPrefix16(prefix));
  return it == map.end() ? nullptr : &it->second;
}

bool SuggestionDict::Contains(std::u16string_view word) const {
  const std::vector<uint16_t>* codes = CodesForPrefix(word);
  if (!codes) return false;
  // The length test rules out longer words that share the prefix: with only "roads" indexed,
  // "road" finds a code but is not contained.
  return std::any_of(codes->begin(), codes->end(),
                     [&](uint16_t code) { return WordOfCode(code).word.size() == word.size(); });
}

uint16_t SuggestionDict::AddWord(std::u16string_view word) {
  if (word.empty() || words.size() >= kMaxCount) DbgChk(__FILE__, __LINE__, "");
  const size_t id = words.size();
  words.push_back(WordEntry{std::u16string(word), 0});
  const size_t n = word.size();
  if (prefixIndex.size() < n) prefixIndex.resize(n);
  size_t s = 0, k = 0;
  bool tooLong = false;
  // `s` is the start of the current sub-word and `k` the offset in it. "oak st" indexes "o", "oa"
  // and "oak" with start 0, then "s" and "st" with start 4.
  while (s + k < n) {
    if (s >= kLastSegmentStart) {
      tooLong = true;
      break;
    }
    if (IsWordSeparator(word[s + k])) {
      s = s + k + 1;
      k = 0;
      continue;
    }
    prefixIndex[k][HashPrefix16(word.substr(s, k + 1))].push_back(MakeCode(s, id));
    ++k;
  }
  // A sub-word that starts too late to be indexed: the whole word is still found at full length.
  if (tooLong) prefixIndex[n - 1][HashPrefix16(word)].push_back(MakeCode(0, id));
  return static_cast<uint16_t>(id);
}

void SuggestionDict::LoadWords(const std::vector<UsageRecord>& records, std::u16string_view text) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(u'\n', start);
    if (end == std::u16string_view::npos) end = text.size();
    // Empty lines are skipped and a last line needs no newline: "oak\n\nelm" adds two words. The
    // mask keeps the id in the form of a code with start 0.
    if (end > start) wordOrder.push_back(AddWord(text.substr(start, end - start)) & 0xFFF);
    start = end + 1;
  }
  // Must follow the loop, since records are matched against words already added.
  ApplyUsage(records, false);
}

std::u16string SuggestionDict::SaveWords(std::vector<UsageRecord>& records) const {
  records.clear();
  std::map<uint16_t, std::vector<size_t>> groups;  // count -> ids, ascending
  for (size_t id = 0; id < words.size(); ++id) groups[words[id].count].push_back(id);
  // The map is sorted by count, so this drops the lowest group. Counts 0, 3, 3 and 9 save rank 1
  // for both words with 3 and rank 2 for the one with 9.
  if (!groups.empty()) groups.erase(groups.begin());
  uint16_t rank = 0;
  for (const auto& [count, ids] : groups) {
    ++rank;
    for (size_t id : ids) records.push_back(UsageRecord{HashWord32(words[id].word), rank});
  }
  std::u16string text;
  // Written in list order, which LoadWords restores by appending.
  for (uint16_t id : wordOrder) {
    text += words[id].word;
    text += u'\n';
  }
  return text;
}

void SuggestionDict::ApplyUsage(const std::vector<UsageRecord>& records, bool reorder) {
  std::map<uint32_t, uint16_t> ranks;
  // When a hash occurs twice, the later record wins.
  for (const UsageRecord& r : records) ranks[r.hash] = r.rank;
  for (size_t id = 0; id < words.size() && !ranks.empty(); ++id) {
    const auto it = ranks.find(HashWord32(words[id].word));
    if (it == ranks.end()) continue;
    if (words[id].count != it->second) {
      words[id].count = it->second;
      if (reorder) {
        ReorderWord(words[id].word);
        UpdateTopWords(MakeCode(0, id));
      }
    }
    ranks.erase(it);  // only the first word with this hash takes the rank
  }
}

void SuggestionDict::RankArray(std::vector<uint16_t>& codes, bool prune) const {
  if (codes.size() < 2) return;
  const size_t head = std::min(codes.size(), kTopWordLimit);
  const auto better = [this](uint16_t a, uint16_t b) { return IsBetterCode(a, b); };
  // Only the first five codes end up in order; those behind them are in no particular order.
  std::partial_sort(codes.begin(), codes.begin() + head, codes.end(), better);
  if (prune && codes.size() > kTopWordLimit) {
    // Codes behind the head start no earlier than the fifth, so pruning keeps just those that
    // start level with it. A code with start 0 is therefore never pruned, while a pruned one
    // cannot be brought back by ReorderWord.
    const uint16_t limit = SegmentStart(codes[kTopWordLimit - 1]);
    codes.erase(std::remove_if(codes.begin() + kTopWordLimit, codes.end(),
                               [&](uint16_t code) { return SegmentStart(code) > limit; }),
                codes.end());
    codes.shrink_to_fit();
  }
}

void SuggestionDict::Rebuild() {
  for (auto& map : prefixIndex)
    for (auto& [hash, codes] : map) RankArray(codes, true);
  topWords.clear();
  if (prefixIndex.empty()) return;
  // One-letter prefixes are enough here, since each indexed sub-word has a code under its first
  // letter.
  for (const auto& [hash, codes] : prefixIndex[0]) {
    for (size_t i = 0; i < codes.size() && i < kTopWordLimit; ++i) {
      // The first unused word ends this array's turn, so only words with a count are collected.
      if (WordOfCode(codes[i]).count == 0) break;
      topWords.push_back(codes[i]);
    }
  }
  if (topWords.size() < 2) return;
  RankArray(topWords, false);
  // Only codes that start level with the best one stay: starts 0, 0 and 4 keep two.
  const uint16_t firstStart = SegmentStart(topWords[0]);
  size_t keep = 0;
  while (keep < topWords.size() && keep < kTopWordLimit && SegmentStart(topWords[keep]) <= firstStart) ++keep;
  topWords.resize(keep);
}

void SuggestionDict::UpdateTopWords(uint16_t code) {
  if (topWords.empty()) {
    topWords.push_back(code);
    return;
  }
  const auto better = [this](uint16_t a, uint16_t b) { return IsBetterCode(a, b); };
  // Counts may have changed since the last call, and the search below needs the list in order.
  std::sort(topWords.begin(), topWords.end(), better);
  const auto pos = std::find_if(topWords.begin(), topWords.end(), [&](uint16_t c) { return !IsBetterCode(c, code); });
  if (pos != topWords.end() && (*pos & 0xFFF) == (code & 0xFFF)) return;
  topWords.insert(pos, code);
  // A code worse than five others was inserted last and is cut off again here.
  if (topWords.size() > kTopWordLimit) topWords.resize(kTopWordLimit);
}

void SuggestionDict::UseWord(std::u16string_view word) {
  if (word.empty()) return;
  if (const std::vector<uint16_t>* codes = CodesForPrefix(word)) {
    for (uint16_t code : *codes) {
      WordEntry& entry = words[code & 0xFFF];
      if (entry.word.size() != word.size()) continue;
      // Stops at the limit because a further increment would wrap to 0 and make the most used word
      // look unused.
      if (entry.count < kMaxCount) ++entry.count;
      // The entries are bare ids, which read as codes with start 0, so the comparison comes down
      // to count and then text.
      wordOrder.sort([this](uint16_t a, uint16_t b) { return IsBetterCode(a, b); });
      UpdateTopWords(code);
      return;
    }
  }
  // A new word goes to the front with count 0 and stays there until the next sort.
  wordOrder.push_front(AddWord(word) & 0xFFF);
}

void SuggestionDict::ReorderWord(std::u16string_view word) {
  const size_t n = word.size();
  size_t s = 0, k = 0;
  // Follows the same walk as AddWord, so it arrives at the same prefixes and hashes; the two loops
  // must be changed together.
  while (s + k < n && s < kLastSegmentStart) {
    if (IsWordSeparator(word[s + k])) {
      s = s + k + 1;
      k = 0;
      continue;
    }
    std::vector<uint16_t>* codes = nullptr;
    if (k < prefixIndex.size()) {
      const auto it = prefixIndex[k].find(HashPrefix16(word.substr(s, k + 1)));
      if (it != prefixIndex[k].end()) codes = &it->second;
    }
    if (codes)
      RankArray(*codes, false);
    else
      DbgChk(__FILE__, __LINE__, "");
    ++k;
  }
}

int SuggestionDict::GetSuggestions(std::u16string_view prefix, std::vector<std::u16string>& out, int maxCount) const {
  out.clear();
  const size_t limit = maxCount > 0 ? static_cast<size_t>(maxCount) : 0;
  if (const std::vector<uint16_t>* codes = CodesForPrefix(prefix)) {
    // Takes codes from the front, so the best five come first; a larger limit reaches the unsorted
    // part of the array.
    for (size_t i = 0; i < codes->size() && out.size() < limit; ++i) out.push_back(WordOfCode((*codes)[i]).word);
    if (out.size() >= 2) std::sort(out.begin(), out.end());
  }
  if (out.size() < limit) {
    std::vector<std::u16string> extra;
    for (uint16_t code : topWords) {
      // Counts both lists, so with a limit of 5 and two matches at most three top words are added.
      if (out.size() + extra.size() >= limit) break;
      const std::u16string& w = WordOfCode(code).word;
      // A word can stand in the top list twice (two of its sub-words); it is listed once.
      if (std::find(out.begin(), out.end(), w) == out.end() && std::find(extra.begin(), extra.end(), w) == extra.end())
        extra.push_back(w);
    }
    std::sort(extra.begin(), extra.end());
    out.insert(out.end(), extra.begin(), extra.end());
  }
  return static_cast<int>(out.size());
}

void SuggestionDict::ResetUsage() {
  // The index and top list keep their old order until Rebuild, which then leaves the top list
  // empty because no word has a count.
  for (WordEntry& entry : words) entry.count = 0;
}
