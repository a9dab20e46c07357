/*
 * Checks the suggestion dictionary from its hashes up to its file format. Words enter through
 * AddWord, UseWord or LoadWords, and each of their sub-words is indexed by prefix under a 16-bit
 * code. Uses raise a count, Rebuild orders the codes and the top words by it, and GetSuggestions
 * picks from these lists and returns the picks sorted by text. SaveWords reduces counts to ranks,
 * which LoadWords takes back as counts, so a reloaded dictionary keeps the order of usage but not
 * the numbers.
 */
#include "suggestion_dict.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>

#include "fault_file_system.h"
#include "file_system.h"
#include "suggestion_file.h"
#include "testsupport.h"

namespace {

using Words = std::vector<std::u16string>;

// Each query also checks that the returned number matches the size of the list.
Words Suggest(const SuggestionDict& dict, std::u16string_view prefix, int max) {
  Words out;
  const int n = dict.GetSuggestions(prefix, out, max);
  EXPECT_EQ(n, static_cast<int>(out.size()));
  return out;
}

void Use(SuggestionDict& dict, std::u16string_view word, int times) {
  for (int i = 0; i < times; ++i) dict.UseWord(word);
}

TEST(SuggestionHashes, KnownValues) {
  // The empty prefix gives the hash's start value. For "a", 0x9DC5 * 403 leaves 0x5D1F in the low
  // 16 bits, and XOR with 0x61 gives 0x5D7E.
  EXPECT_EQ(HashPrefix16(u""), 0x9DC5);
  // h = (0x9DC5 * 403 mod 2^16) ^ 'a'
  EXPECT_EQ(HashPrefix16(u"a"), static_cast<uint16_t>((0x9DC5u * 403u) & 0xFFFF) ^ u'a');
  EXPECT_EQ(HashPrefix16(u"HeLLo"), HashPrefix16(u"hello"));
  EXPECT_NE(HashPrefix16(u"\u00C4"), HashPrefix16(u"\u00E4"));  // only A-Z are lowered
  EXPECT_EQ(HashWord32(u""), 0u);
  EXPECT_EQ(HashWord32(u"a"), 0x61u + 0x9E3779B9u);
  // The word hash keeps case apart, whereas the prefix hash above folds A-Z.
  EXPECT_NE(HashWord32(u"Hello"), HashWord32(u"hello"));
}

TEST(SuggestionHashes, Separators) {
  EXPECT_TRUE(IsWordSeparator(u' '));
  EXPECT_TRUE(IsWordSeparator(u'\t'));
  EXPECT_TRUE(IsWordSeparator(0x7F));
  // U+00E9 counts as a separator although it is a letter, while U+0100 does not.
  EXPECT_TRUE(IsWordSeparator(0xE9));
  EXPECT_FALSE(IsWordSeparator(u'-'));
  EXPECT_FALSE(IsWordSeparator(0x100));
  EXPECT_FALSE(IsWordSeparator(u'z'));
}

TEST(SuggestionDict, ContainsIgnoresCaseAndNeedsFullLength) {
  SuggestionDict dict;
  dict.AddWord(u"Hello");
  EXPECT_TRUE(dict.Contains(u"HELLO"));
  EXPECT_TRUE(dict.Contains(u"hello"));
  // Help shares its first three letters with Hello, and Hell is a true prefix of it; neither is
  // enough, since the whole word has to match.
  EXPECT_FALSE(dict.Contains(u"Help"));
  EXPECT_FALSE(dict.Contains(u"Hell"));
  EXPECT_FALSE(dict.Contains(u""));
  EXPECT_FALSE(dict.Contains(u"Hellooo"));
}

TEST(SuggestionDict, PhraseIndexesEachSubWord) {
  SuggestionDict dict;
  dict.AddWord(u"New York");
  for (auto prefix : {u"N", u"Ne", u"New"}) {
    const auto* codes = dict.CodesForPrefix(prefix);
    ASSERT_NE(codes, nullptr);
    EXPECT_EQ(*codes, std::vector<uint16_t>{0});
  }
  for (auto prefix : {u"Y", u"Yo", u"Yor", u"York"}) {
    const auto* codes = dict.CodesForPrefix(prefix);
    ASSERT_NE(codes, nullptr);
    // A code holds the word's index in its low 12 bits and the sub-word's start in the top 4. York
    // starts at offset 4 of word 0, so its code is 4 << 12, or 16384.
    EXPECT_EQ(*codes, std::vector<uint16_t>{4 << 12});
  }
  EXPECT_FALSE(dict.Contains(u"New York"));
  // Contains does not find a phrase whose sub-words are both indexed, so using it adds a second
  // entry instead of counting the first.
  dict.UseWord(u"New York");
  EXPECT_EQ(dict.Words().size(), 2u);
}

TEST(SuggestionDict, LateSubWordMakesWholeWordFindable) {
  SuggestionDict dict;
  // Four bits hold starts up to 15, so the sub-word at 16 gets no code. Only the first sub-word is
  // indexed, and the whole text can then be found as one word.
  const std::u16string word = u"abcdefghijklmno pq";  // second sub-word starts at 16
  dict.AddWord(word);
  EXPECT_TRUE(dict.Contains(word));
  EXPECT_EQ(dict.CodesForPrefix(u"p"), nullptr);
}

TEST(SuggestionDict, SuggestionsByPrefixThenTopWords) {
  SuggestionDict dict;
  for (auto w : {u"New York", u"yoke", u"young", u"yodel", u"apple"}) dict.UseWord(w);
  // Prefix yo: the phrase (its second sub-word) and the yo-words, sorted by text.
  EXPECT_EQ(Suggest(dict, u"yo", 5), (Words{u"New York", u"yodel", u"yoke", u"young"}));
  EXPECT_EQ(Suggest(dict, u"yo", 2).size(), 2u);
  EXPECT_EQ(Suggest(dict, u"yo", 0).size(), 0u);
  // No match: the top words, unrelated to the prefix (none while nothing was used twice).
  Use(dict, u"apple", 3);
  Use(dict, u"yodel", 2);
  // Only apple and yodel were used again after being added; the other words have no count and do
  // not appear among the top words.
  EXPECT_EQ(Suggest(dict, u"zz", 4), (Words{u"apple", u"yodel"}));
  // Empty prefix: the top words, sorted by text, at most maxCount.
  EXPECT_EQ(Suggest(dict, u"", 1).size(), 1u);
  EXPECT_EQ(Suggest(dict, u"", 4), (Words{u"apple", u"yodel"}));
}

TEST(SuggestionDict, RebuildRanksBySegmentCountAndText) {
  SuggestionDict dict;
  for (auto w : {u"tac", u"tab", u"taz", u"tan", u"tap", u"tar", u"big tax"}) dict.UseWord(w);
  // The counts are now 3 for tar and 2 for taz, while the other words tie and fall back to text
  // order.
  Use(dict, u"tar", 3);
  Use(dict, u"taz", 2);
  dict.Rebuild();
  // Segment start first (the phrase's "tax" starts at 4), then count, then text.
  const auto* codes = dict.CodesForPrefix(u"ta");
  ASSERT_NE(codes, nullptr);
  Words best;
  for (size_t i = 0; i < 5; ++i) best.push_back(dict.Words()[(*codes)[i] & 0xFFF].word);
  EXPECT_EQ(best, (Words{u"tar", u"taz", u"tab", u"tac", u"tan"}));
  // Seven codes share the prefix. The sixth, tap, starts at 0 like the fifth and stays; only the
  // phrase's tax, starting at 4, is dropped.
  EXPECT_EQ(codes->size(), 6u) << "codes starting later than the fifth are pruned";
  // The best five are picked first and sorted by text afterwards, so tap is missing although it
  // would sort before tar.
  EXPECT_EQ(Suggest(dict, u"ta", 5), (Words{u"tab", u"tac", u"tan", u"tar", u"taz"}));
  // Top words: used words only, best first.
  ASSERT_GE(dict.TopWords().size(), 2u);
  EXPECT_EQ(dict.Words()[dict.TopWords()[0] & 0xFFF].word, u"tar");
  EXPECT_EQ(dict.Words()[dict.TopWords()[1] & 0xFFF].word, u"taz");
}

TEST(SuggestionDict, CountStopsAt65535) {
  SuggestionDict dict;
  dict.AddWord(u"x");
  // One use more than 16 bits can count: a wrapping counter would end at 0.
  Use(dict, u"x", 65536);
  EXPECT_EQ(dict.Words()[0].count, 65535);
  dict.ResetUsage();
  EXPECT_EQ(dict.Words()[0].count, 0);
}

TEST(SuggestionDict, SaveAndLoadKeepOrderOfUsage) {
  SuggestionDict dict;
  for (auto w : {u"zero", u"two", u"five"}) dict.UseWord(w);
  Use(dict, u"two", 2);
  Use(dict, u"five", 5);
  std::vector<UsageRecord> records;
  const std::u16string text = dict.SaveWords(records);
  // "zero" was used only once, on the call that added it, and gets no record. The records run from
  // least to most used, with ranks counting up from 1.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].hash, HashWord32(u"two"));
  EXPECT_EQ(records[0].rank, 1);
  EXPECT_EQ(records[1].hash, HashWord32(u"five"));
  EXPECT_EQ(records[1].rank, 2);
  EXPECT_EQ(text, u"five\ntwo\nzero\n");  // most used first

  SuggestionDict back;
  back.LoadWords(records, text);
  ASSERT_EQ(back.Words().size(), 3u);
  for (const WordEntry& e : back.Words()) {
    // After loading, the count holds the saved rank: five returns with 2, not 5.
    const int expected = e.word == u"five" ? 2 : e.word == u"two" ? 1 : 0;
    EXPECT_EQ(e.count, expected) << std::string(e.word.begin(), e.word.end());
  }
}

TEST(SuggestionFile, AWriteThatFailsOnPurposeLeavesTheOldFileWhole) {
  testsupport::TempDir dir;
  const std::string path = (dir / "words.hsd").string();
  SuggestionDict dict;
  Use(dict, u"alignment", 3);
  ASSERT_TRUE(SaveSuggestionFile(dict, path));
  const std::string old = testsupport::ReadFile(path);
  // Each phrase takes 10 bytes with its newline, so even the 26 different ones need 260 bytes,
  // more than the largest room tried below.
  for (int i = 0; i < 500; ++i) dict.UseWord(u"station " + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)));
  // No room stops the first byte, 10 bytes end just after the 8-byte header, and 100 end further
  // into the data.
  for (int room : {0, 10, 100}) {
    SCOPED_TRACE(room);
    testsupport::FaultFileSystem full;
    full.SetDiskRoom(static_cast<size_t>(room));
    platform::files::ScopedFileSystem seam(full);
    EXPECT_FALSE(SaveSuggestionFile(dict, path));
  }
  EXPECT_EQ(testsupport::ReadFile(path), old);
  // Only the old file may be in the folder, so each failed attempt must have removed its temporary
  // file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), std::filesystem::directory_iterator()), 1);
  SuggestionDict back;
  EXPECT_TRUE(LoadSuggestionFile(back, path));
  EXPECT_EQ(back.Words().size(), 1u);
}

TEST(SuggestionDict, LoadSplitsAtNewlineOnly) {
  SuggestionDict dict;
  dict.LoadWords({}, u"a\n\nb\n");
  // The empty line between a and b adds no word.
  EXPECT_EQ(dict.Words().size(), 2u);
  SuggestionDict crlf;
  crlf.LoadWords({}, u"a\r\nb");
  ASSERT_EQ(crlf.Words().size(), 2u);
  // A carriage return is not a line end here and stays part of the word.
  EXPECT_EQ(crlf.Words()[0].word, u"a\r");
  // Of two words with one hash only the first takes the rank.
  SuggestionDict twins;
  twins.LoadWords({{HashWord32(u"w"), 3}}, u"w\nw\n");
  EXPECT_EQ(twins.Words()[0].count, 3);
  EXPECT_EQ(twins.Words()[1].count, 0);
}

TEST(SuggestionDict, ApplyUsageWithReorderUpdatesTopWords) {
  SuggestionDict dict;
  dict.LoadWords({}, u"alpha\nbeta\n");
  dict.Rebuild();
  EXPECT_TRUE(dict.TopWords().empty());
  dict.ApplyUsage({{HashWord32(u"beta"), 4}}, true);
  // No Rebuild runs after ApplyUsage, so that call itself has to refresh the top words.
  ASSERT_EQ(dict.TopWords().size(), 1u);
  EXPECT_EQ(dict.Words()[dict.TopWords()[0]].word, u"beta");
}

TEST(SuggestionFile, RoundTripThroughFile) {
  testsupport::TempDir dir;
  SuggestionDict dict;
  for (auto w : {u"Σταθμός", u"station", u"stake out"}) dict.UseWord(w);
  Use(dict, u"station", 3);
  const std::string path = (dir / "words.hsd").string();
  ASSERT_TRUE(SaveSuggestionFile(dict, path));
  testsupport::SaveArtifact(path);
  SuggestionDict back;
  ASSERT_TRUE(LoadSuggestionFile(back, path));
  EXPECT_EQ(Suggest(back, u"st", 4), (Words{u"stake out", u"station"}));
  // The text is saved most used first, so station comes back at index 0; its three counted uses
  // have become rank 1.
  EXPECT_EQ(back.Words()[0].word, u"station");
  EXPECT_EQ(back.Words()[0].count, 1);
  EXPECT_TRUE(back.Contains(u"Σταθμός"));
  EXPECT_FALSE(back.Contains(u"ΣΤΑΘΜΌΣ"));  // only A-Z are folded
}

TEST(SuggestionFile, RejectsDamagedFiles) {
  std::vector<UsageRecord> records;
  std::u16string text;
  const std::string good = EncodeSuggestionFile({{1, 2}}, u"a\n");
  // The good file goes first and fills both outputs, so finding them empty in the loop shows that
  // a refusal clears them.
  EXPECT_TRUE(DecodeSuggestionFile(good, records, text));
  // The good file has 16 bytes: 8 of header, 6 for one record and 2 of text. Cut to 10, it still
  // promises one record but has 2 bytes left, so none fits. The last case ends in a UTF-8 lead
  // byte with nothing after it.
  const std::string cases[] = {
      "",                                            // empty
      "HSDX" + good.substr(4),                       // wrong magic
      good.substr(0, 10),                            // record cut short
      std::string("HSDW\xFF\xFF\xFF\xFF", 8),        // count beyond the bytes
      good + "\xC3",                                 // broken UTF-8
  };
  for (const std::string& bytes : cases) {
    EXPECT_FALSE(DecodeSuggestionFile(bytes, records, text));
    EXPECT_TRUE(records.empty());
    EXPECT_TRUE(text.empty());
  }
  testsupport::TempDir dir;
  SuggestionDict dict;
  EXPECT_FALSE(LoadSuggestionFile(dict, (dir / "missing").string()));
  testsupport::WriteFile(dir / "bad", "HSDW");
  EXPECT_FALSE(LoadSuggestionFile(dict, (dir / "bad").string()));
  // Neither failed load may leave words behind.
  EXPECT_TRUE(dict.Words().empty());
}

}  // namespace
