// A word list that completes what a user types on a touch screen.
//
// The dictionary remembers words, counts how often each was used and answers which known words
// begin with the letters typed so far. Every prefix of every sub-word (the parts of a word between
// separator characters) is indexed by a 16-bit hash, so a lookup is one hash probe; collisions are
// accepted rather than resolved by comparing texts.
//
// A code (16 bits) names one occurrence of a prefix: bits 12-15 hold the position in the word
// where the sub-word that carries the prefix starts (0-14), bits 0-11 the word id. The index, the
// word order and the top list keep 12 bits of an id, so one dictionary serves at most 4096 words;
// later words alias the first ones there.
//
// Not thread-safe: one dictionary belongs to one control on the user-interface thread.
#pragma once

#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// One element of the saved ranking: the hash of a word (HashWord32) and its rank, 1 for the
// least used group that was saved.
struct UsageRecord {
  uint32_t hash = 0;
  uint16_t rank = 0;
};

// One known word and how often it was used.
struct WordEntry {
  std::u16string word;
  uint16_t count = 0;
};

// Case-insensitive 16-bit hash of a prefix: h = 0x9DC5; h = (h * 403 mod 2^16) XOR lower(c) for
// each unit, where only A-Z are lowered.
uint16_t HashPrefix16(std::u16string_view text);
// Case-sensitive 32-bit hash of a word: boost's hash combination over the UTF-16 units, in 32 bits.
uint32_t HashWord32(std::u16string_view word);
// True for the units that cut a word into sub-words: units up to 255 that are not printable
// characters of the "C" locale (space, controls, 127-255).
bool IsWordSeparator(char16_t unit);

// The operations the dialog kit and the field program reach a dictionary through.
class SuggestionDictBase {
 public:
  virtual bool Contains(std::u16string_view word) const = 0;
  virtual uint16_t AddWord(std::u16string_view word) = 0;
  virtual void LoadWords(const std::vector<UsageRecord>& records, std::u16string_view text) = 0;
  virtual std::u16string SaveWords(std::vector<UsageRecord>& records) const = 0;
  virtual void ApplyUsage(const std::vector<UsageRecord>& records, bool reorder) = 0;
  virtual void Rebuild() = 0;
  virtual void UseWord(std::u16string_view word) = 0;
  virtual void ReorderWord(std::u16string_view word) = 0;
  virtual int GetSuggestions(std::u16string_view prefix, std::vector<std::u16string>& out, int maxCount) const = 0;
  virtual void ResetUsage() = 0;
  virtual ~SuggestionDictBase() = default;
};

class SuggestionDict : public SuggestionDictBase {
 public:
  SuggestionDict() = default;
  ~SuggestionDict() override = default;

  // True when some code indexed for the word's length and hash belongs to a word of that length
  // (no text comparison: case-insensitive, and hash twins of one length match). False for an
  // empty word or one longer than the longest word added.
  bool Contains(std::u16string_view word) const override;
  // Appends the word with count 0 and indexes it; returns its id. Does not look for the word
  // first. An empty word, or a dictionary of 65535 words or more, is a failed check (the word is
  // added all the same). New codes go to the end of their arrays: they take part in the ranking
  // after Rebuild or ReorderWord.
  uint16_t AddWord(std::u16string_view word) override;
  // Adds every non-empty "\n"-separated line of `text` (a CR stays part of its word) to the
  // dictionary and to the word order, then applies the records without re-ranking.
  void LoadWords(const std::vector<UsageRecord>& records, std::u16string_view text) override;
  // The words of the word order, each followed by "\n"; `records` receives the ranking: word ids
  // grouped by count, the least used group dropped, the others ranked 1, 2, ... upwards.
  std::u16string SaveWords(std::vector<UsageRecord>& records) const override;
  // Gives the first word (by id) of each record's hash the record's rank as its count; with
  // `reorder`, re-ranks that word's prefixes and updates the top words.
  void ApplyUsage(const std::vector<UsageRecord>& records, bool reorder) override;
  // Ranks and prunes every index array and recomputes the top words.
  void Rebuild() override;
  // Records one use of a word (the count stops at 65535), adding it when it is not known.
  void UseWord(std::u16string_view word) override;
  // Re-ranks, without pruning, the index arrays that hold the word's prefixes.
  void ReorderWord(std::u16string_view word) override;
  // Fills `out` with at most `maxCount` words: those of the prefix's first codes sorted by text,
  // then, when room is left, top words not yet listed (whatever their prefix), sorted by text.
  // Returns the size of `out`.
  int GetSuggestions(std::u16string_view prefix, std::vector<std::u16string>& out, int maxCount) const override;
  // Sets every count to 0; nothing is re-ranked.
  void ResetUsage() override;

  // Read access for the owner and tests.
  const std::deque<WordEntry>& Words() const { return words; }
  const std::vector<uint16_t>& TopWords() const { return topWords; }
  // The codes indexed for a prefix (null when none).
  const std::vector<uint16_t>* CodesForPrefix(std::u16string_view prefix) const;

 private:
  // Code a ranks before code b: smaller segment start; then the larger count; then the word
  // text in ordinal order.
  bool IsBetterCode(uint16_t a, uint16_t b) const;
  const WordEntry& WordOfCode(uint16_t code) const { return words[code & 0xFFF]; }
  void RankArray(std::vector<uint16_t>& codes, bool prune) const;
  void UpdateTopWords(uint16_t code);

  std::deque<WordEntry> words;
  std::list<uint16_t> wordOrder;
  std::deque<std::map<uint16_t, std::vector<uint16_t>>> prefixIndex;
  std::vector<uint16_t> topWords;
};
