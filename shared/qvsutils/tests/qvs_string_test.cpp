/*
 * Tests the string classes for wide and byte text, whose objects are a single pointer to
 * characters with a counted header in front. Copies share one block until one of them changes, and
 * empty strings share one static block with the count -1. Many checks therefore compare pointers
 * and header fields as well as text. The later tests cover searching, editing, formatting, code
 * pages and the count under several threads.
 */
#include "qvs_string.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "qvs_resources.h"
#include "qvs_test_text.h"

using qvs_text::CQvsStringA;
using qvs_text::CQvsStringData;
using qvs_text::CQvsStringW;

namespace {

// Steps back from the characters to the header directly in front of them. The result holds only
// while the string keeps this block, so it is fetched anew after each change.
const CQvsStringData* Header(const CQvsStringW& s) {
  return reinterpret_cast<const CQvsStringData*>(s.c_str()) - 1;
}

using testsupport::Str;

// A string table for the tests, installed while a test runs.
class TestResources : public IQvsStringResources {
 public:
  // The destructor sets null and not the table installed before, so two of these must not overlap
  // in one test.
  TestResources() { SetQvsStringResources(this); }
  ~TestResources() override { SetQvsStringResources(nullptr); }
  bool FindString(unsigned int id, std::u16string_view* text) override {
    auto it = table.find(id);
    if (it == table.end()) return false;
    *text = it->second;
    return true;
  }
  std::map<unsigned int, std::u16string> table;
};

TEST(QvsString, LayoutIsOnePointerWithHeaderBeforeCharacters) {
  static_assert(sizeof(CQvsStringW) == sizeof(void*));
  CQvsStringW s(u"hello");
  EXPECT_EQ(Header(s)->length, 5);
  EXPECT_EQ(Header(s)->capacity, 5);
  EXPECT_EQ(Header(s)->refs.load(), 1);
  EXPECT_EQ(s.c_str()[5], 0);
  CQvsStringW empty;
  EXPECT_EQ(Header(empty)->refs.load(), -1);
  EXPECT_EQ(empty.c_str()[0], 0);
  EXPECT_EQ(CQvsStringW(nullptr).c_str(), empty.c_str());  // the one shared empty value
  // Wide and byte strings use the very same empty block, hence the casts to a common pointer type.
  EXPECT_EQ(static_cast<const void*>(CQvsStringA("").c_str()), static_cast<const void*>(empty.c_str()));
}

TEST(QvsString, CopiesShareUntilOneChanges) {
  CQvsStringW a(u"abc");
  CQvsStringW b(a);
  EXPECT_EQ(a.c_str(), b.c_str());
  EXPECT_EQ(Header(a)->refs.load(), 2);
  // The block has two owners here, so b must take a copy before it writes. That leaves a as the
  // only owner, with its count back at 1.
  b.SetAt(0, u'X');
  EXPECT_EQ(Str(a), u"abc");
  EXPECT_EQ(Str(b), u"Xbc");
  EXPECT_NE(a.c_str(), b.c_str());
  EXPECT_EQ(Header(a)->refs.load(), 1);

  CQvsStringW c;
  c = a;
  EXPECT_EQ(c.c_str(), a.c_str());
  c += u"d";
  EXPECT_EQ(Str(a), u"abc");
  EXPECT_EQ(Str(c), u"abcd");
  // Every modifier makes the block private first.
  CQvsStringW d(a);
  d.Replace(u'a', u'z');
  d = a;
  d.MakeUpper();
  EXPECT_EQ(Str(d), u"ABC");
  d = a;
  d.Insert(0, u'>');
  EXPECT_EQ(Str(d), u">abc");
  d = a;
  d.Delete(0, 1);
  EXPECT_EQ(Str(d), u"bc");
  d = a;
  // GetBuffer hands out writable memory, so it too has to leave the shared block first.
  // ReleaseBuffer then finds the length again from the NUL.
  d.GetBuffer(10)[0] = u'q';
  d.ReleaseBuffer();
  EXPECT_EQ(Str(d), u"qbc");
  EXPECT_EQ(Str(a), u"abc");
}

TEST(QvsString, AssigningEmptyKeepsSharedEmptyValue) {
  CQvsStringW s(u"text");
  CQvsStringW empty;
  s = empty;
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_EQ(s.c_str(), empty.c_str());
  EXPECT_EQ(Header(empty)->refs.load(), -1);
  // Each of these steps ends with an empty result while s already uses the shared block. They must
  // not count on it or change its length.
  s = u"";
  s.Empty();
  s.ReleaseBuffer(0);
  s += u"";
  EXPECT_EQ(Header(empty)->length, 0);
}

TEST(QvsString, CountedAndResourceConstruction) {
  EXPECT_EQ(Str(CQvsStringW(u"abcdef", 3)), u"abc");
  EXPECT_TRUE(CQvsStringW(u"abc", 0).IsEmpty());

  TestResources res;
  res.table[57] = u"fifty-seven";
  // A pointer with such a small value is taken as a resource id and never read through: 57 is
  // looked up in the table.
  CQvsStringW fromId(reinterpret_cast<const char16_t*>(uintptr_t{57}));
  EXPECT_EQ(Str(fromId), u"fifty-seven");
  CQvsStringW missing(reinterpret_cast<const char16_t*>(uintptr_t{58}));
  EXPECT_TRUE(missing.IsEmpty());
}

TEST(QvsString, LoadStringGrowsForLongTexts) {
  TestResources res;
  const struct {
    unsigned id;
    // A buffer of 256 units returns 255 characters both for a text of that length and for a longer
    // one that was cut. The lengths just below, at and above this edge show that the load goes on
    // until the text is complete.
    size_t length;
  } cases[] = {{1, 10}, {2, 254}, {3, 255}, {4, 256}, {5, 511}, {6, 600}, {7, 5000}};
  for (const auto& c : cases) {
    std::u16string text;
    for (size_t i = 0; i < c.length; ++i) text += static_cast<char16_t>(u'a' + i % 26);
    res.table[c.id] = text;
    CQvsStringW s;
    EXPECT_TRUE(s.LoadString(c.id)) << c.length;
    EXPECT_EQ(Str(s), text) << c.length;
  }
  // A 600-character text is read into a buffer grown to 767 characters.
  CQvsStringW s;
  s.LoadString(6);
  EXPECT_EQ(Header(s)->capacity, 767);
  CQvsStringW none(u"old");
  // A failed load also clears the old text, so a caller that ignores the result does not keep a
  // stale value.
  EXPECT_FALSE(none.LoadString(999));
  EXPECT_TRUE(none.IsEmpty());
  CQvsStringA bytes;
  res.table[8] = u"Gr\u00FC\u00DFe";
  bytes.LoadString(8);
  EXPECT_EQ(std::string(bytes.View()), "Gr\xFC\xDF" "e");  // converted to the ANSI code page
}

TEST(QvsString, BufferAccess) {
  CQvsStringW s(u"ab");
  // GetBuffer only makes room and the length stays 2. ReleaseBuffer without an argument looks for
  // the NUL, so buf[3] = 0 is needed before it.
  char16_t* buf = s.GetBuffer(10);
  EXPECT_GE(Header(s)->capacity, 10);
  EXPECT_EQ(s.GetLength(), 2);
  buf[2] = u'c';
  buf[3] = 0;
  s.ReleaseBuffer();
  EXPECT_EQ(Str(s), u"abc");
  s.GetBufferSetLength(5);
  EXPECT_EQ(s.GetLength(), 5);
  EXPECT_EQ(s.c_str()[5], 0);
  s.SetLength(1);
  EXPECT_EQ(Str(s), u"a");
  s.ReleaseBuffer(0);
  EXPECT_TRUE(s.IsEmpty());
}

TEST(QvsString, CompareAndCompareNoCase) {
  EXPECT_EQ(CQvsStringW(u"a").Compare(u"b"), -1);
  EXPECT_EQ(CQvsStringW(u"b").Compare(u"a"), 1);
  EXPECT_EQ(CQvsStringW(u"a").Compare(u"a"), 0);
  EXPECT_EQ(CQvsStringW(u"a").Compare(u"ab"), -1);
  EXPECT_EQ(CQvsStringW(u"\uFFFF").Compare(u"a"), 1);  // by unsigned unit
  EXPECT_EQ(CQvsStringW(u"ABC").CompareNoCase(u"abc"), 0);
  EXPECT_EQ(CQvsStringW(u"\u00C4RGER").CompareNoCase(u"\u00E4rger"), 0);
  // The result is the difference of the first two lower-case units that differ, not just a sign.
  // Where one text ends first, its NUL takes part, which gives 0 - 'c' below.
  EXPECT_EQ(CQvsStringW(u"abc").CompareNoCase(u"ABD"), u'c' - u'd');
  EXPECT_EQ(CQvsStringW(u"ab").CompareNoCase(u"abc"), -u'c');
  EXPECT_TRUE(CQvsStringW(u"x") == u"x");
}

TEST(QvsString, FindAndReverseFind) {
  CQvsStringW s(u"abcabc");
  EXPECT_EQ(s.Find(u'b'), 1);
  EXPECT_EQ(s.Find(u'b', 2), 4);
  EXPECT_EQ(s.Find(u'b', 6), -1);
  EXPECT_EQ(s.Find(u'z'), -1);
  EXPECT_EQ(s.Find(u"ca"), 2);
  EXPECT_EQ(s.Find(u"abc", 1), 3);
  // A start past the end finds nothing, but the end itself is a valid place for an empty text, so
  // the next search gives 6.
  EXPECT_EQ(s.Find(u"abc", 7), -1);
  EXPECT_EQ(s.Find(u"", 6), 6);
  EXPECT_EQ(s.ReverseFind(u'a'), 3);
  EXPECT_EQ(s.ReverseFind(u'z'), -1);
}

TEST(QvsString, AppendAndConcatenate) {
  CQvsStringW s(u"ab");
  // Source and target are the same block, so the old characters must stay readable until they are
  // copied into the larger one.
  s += s;
  EXPECT_EQ(Str(s), u"abab");
  s += u'!';
  EXPECT_EQ(Header(s)->capacity, 5);  // growth is exact
  s += CQvsStringW();
  EXPECT_EQ(Str(s), u"abab!");
  EXPECT_EQ(Str(CQvsStringW(u"x") + u"y"), u"xy");
  EXPECT_EQ(Str(u"x" + CQvsStringW(u"y")), u"xy");
  EXPECT_EQ(Str(CQvsStringW(u"x") + CQvsStringW(u"y") + u'z'), u"xyz");
  s.Append(s.c_str() + 1, 2);  // from its own characters
  EXPECT_EQ(Str(s), u"abab!ba");
  CQvsStringA a("one");
  a.Append(" two", 4);
  a += CQvsStringA(" three");
  EXPECT_EQ(std::string(a.View()), "one two three");
}

TEST(QvsString, InsertDeleteRemove) {
  CQvsStringW s(u"ace");
  EXPECT_EQ(s.Insert(1, u'b'), 4);
  // Positions are clamped to the text: 99 appends at the end and -5 inserts at the front. The
  // return value is the new length.
  EXPECT_EQ(s.Insert(99, u"fg"), 6);
  EXPECT_EQ(s.Insert(-5, u"<"), 7);
  EXPECT_EQ(s.Insert(3, u""), 7);
  EXPECT_EQ(Str(s), u"<abcefg");
  s.Insert(0, s.c_str() + 1);  // from its own characters
  EXPECT_EQ(Str(s), u"abcefg<abcefg");

  CQvsStringW d(u"abcdef");
  // Unlike Insert, Delete returns the length from before the change: 6, although only "ab"
  // remains. Position -1 is taken as 0 below and removes the a.
  EXPECT_EQ(d.Delete(2, 100), 6);
  EXPECT_EQ(Str(d), u"ab");
  EXPECT_EQ(d.Delete(5, 1), 2);
  EXPECT_EQ(d.Delete(-1, 1), 2);
  EXPECT_EQ(Str(d), u"b");

  CQvsStringW r(u"a-b-c-");
  EXPECT_EQ(r.Remove(u'-'), 3);
  EXPECT_EQ(Str(r), u"abc");
  EXPECT_EQ(r.Remove(u'-'), 0);
}

TEST(QvsString, Replace) {
  // Matches are taken from the left without overlap: in "aaa" the first two become b and the last
  // a has no partner. Inserted text is not searched again, and an empty search text matches
  // nothing.
  struct Case {
    const char16_t* text;
    const char16_t* from;
    const char16_t* to;
    int count;
    const char16_t* result;
  } cases[] = {
      {u"aaa", u"aa", u"b", 1, u"ba"},
      {u"abc", u"", u"x", 0, u"abc"},
      {u"abc", u"z", u"x", 0, u"abc"},
      {u"a.b.c", u".", u"", 2, u"abc"},
      {u"a/b", u"/", u"\\\\", 1, u"a\\\\b"},
      {u"xx", u"x", u"yyy", 2, u"yyyyyy"},
  };
  for (const Case& c : cases) {
    CQvsStringW s(c.text);
    EXPECT_EQ(s.Replace(c.from, c.to), c.count) << std::string(CQvsStringA(c.text, 65001).View());
    EXPECT_EQ(Str(s), c.result);
  }
  CQvsStringW s(u"abca");
  const char16_t* before = s.c_str();
  // Replacing a character by itself counts as no change, so the result is 0 and the block stays
  // the same.
  EXPECT_EQ(s.Replace(u'a', u'a'), 0);
  EXPECT_EQ(s.c_str(), before);
  EXPECT_EQ(s.Replace(u'a', u'x'), 2);
  EXPECT_EQ(Str(s), u"xbcx");
}

TEST(QvsString, TrimAndCase) {
  // U+3000, the ideographic space, counts as white space too.
  CQvsStringW s(u" \t x y \r\n\u3000");
  s.TrimRight();
  EXPECT_EQ(Str(s), u" \t x y");
  s.TrimLeft();
  EXPECT_EQ(Str(s), u"x y");
  CQvsStringW t(u"//path//");
  t.TrimLeft(u'/');
  t.TrimRight(u'/');
  EXPECT_EQ(Str(t), u"path");
  CQvsStringW u(u"Stra\u00DFe \u00E9t\u00E9");
  u.MakeUpper();
  EXPECT_EQ(Str(u), u"STRA\u00DFE \u00C9T\u00C9");  // one unit stays one unit
  u.MakeLower();
  EXPECT_EQ(Str(u), u"stra\u00DFe \u00E9t\u00E9");
}

TEST(QvsString, Substrings) {
  CQvsStringW s(u"abc");
  EXPECT_EQ(Str(s.Mid(10)), u"");
  EXPECT_EQ(Str(s.Left(-1)), u"");
  EXPECT_EQ(Str(s.Left(2)), u"ab");
  EXPECT_EQ(s.Left(3).c_str(), s.c_str());  // the whole string is shared
  EXPECT_EQ(Str(s.Right(2)), u"bc");
  EXPECT_EQ(s.Right(5).c_str(), s.c_str());
  EXPECT_EQ(Str(s.Mid(1)), u"bc");
  EXPECT_EQ(Str(s.Mid(1, 5)), u"bc");
  // A negative start becomes 0 without shortening the count, so two characters come back. A
  // negative count gives an empty string.
  EXPECT_EQ(Str(s.Mid(-1, 2)), u"ab");
  EXPECT_EQ(Str(s.Mid(1, -2)), u"");
  EXPECT_EQ(s.Mid(0, 3).c_str(), s.c_str());
}

TEST(QvsString, Tokenize) {
  CQvsStringW s(u";;a;bc;;d;");
  std::vector<std::u16string> tokens;
  int pos = 0;
  // The loop asks pos and not the token whether it is done: Tokenize sets it to -1 when no token
  // is left. Leading and repeated separators are skipped, so no empty tokens appear.
  for (CQvsStringW t = s.Tokenize(u";", pos); pos != -1; t = s.Tokenize(u";", pos)) tokens.push_back(Str(t));
  EXPECT_EQ(tokens, (std::vector<std::u16string>{u"a", u"bc", u"d"}));
  pos = 0;
  EXPECT_EQ(Str(CQvsStringW(u";;").Tokenize(u";", pos)), u"");
  EXPECT_EQ(pos, -1);
  pos = 1;
  // Without separators the rest of the text is one token, here from position 1. The call after it
  // finds nothing and sets pos to -1.
  EXPECT_EQ(Str(CQvsStringW(u"abc").Tokenize(u"", pos)), u"bc");
  CQvsStringW(u"abc").Tokenize(u"", pos);
  EXPECT_EQ(pos, -1);
}

TEST(QvsString, FormatShortAndLongResults) {
  CQvsStringW s;
  s.Format(u"%d-%ls-%.2f", 42, u"x", 1.5);
  EXPECT_EQ(Str(s), u"42-x-1.50");
  s.Format(u"%s", u"");
  EXPECT_TRUE(s.IsEmpty());

  const std::u16string big(5000, u'q');
  s.Format(u"<%ls>", big.c_str());
  EXPECT_EQ(s.GetLength(), 5002);
  const std::u16string huge(200000, u'z');
  s.Format(u"%ls", huge.c_str());
  EXPECT_EQ(s.GetLength(), 131072);  // cut at the largest buffer
  // Compared inside EXPECT_TRUE, so a failure does not print two texts of 131072 characters.
  EXPECT_TRUE(Str(s) == huge.substr(0, 131072));

  CQvsStringA a;
  a.Format("%s=%d %ls", "n", -3, u"\u00E9");
  EXPECT_EQ(std::string(a.View()), "n=-3 \xE9");
}

TEST(QvsString, CodePageConversions) {
  const char utf8[] = "Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC";
  // 65001 is the Windows number for UTF-8, and 0 below selects the ANSI code page, where the euro
  // sign is the byte 80.
  CQvsStringW w(utf8, 65001);
  EXPECT_EQ(Str(w), u"Gr\u00FC\u00DF \u20AC");
  CQvsStringW fromAnsi("Gr\xFC\xDF \x80", 0);
  EXPECT_EQ(Str(fromAnsi), Str(w));
  CQvsStringA ansi(w.c_str(), 0);
  EXPECT_EQ(std::string(ansi.View()), "Gr\xFC\xDF \x80");
  CQvsStringA u8;
  u8.AssignUtf8(w.c_str());
  EXPECT_EQ(std::string(u8.View()), utf8);
  // Counted bytes, not terminated; invalid bytes become U+FFFD.
  CQvsStringW counted("ab\xFF" "cdef", 4, 65001);
  // The count 4 covers a, b, FF and c. The literal is split because c is a hex digit and would
  // otherwise become part of the escape.
  EXPECT_EQ(Str(counted), u"ab\uFFFDc");
  EXPECT_TRUE(CQvsStringW("abc", 0, 65001).IsEmpty());
  CQvsStringW assigned;
  assigned = "\xE9t\xE9";
  EXPECT_EQ(Str(assigned), u"\u00E9t\u00E9");
  CQvsStringA back;
  back = u"\u4E2D!";
  EXPECT_EQ(std::string(back.View()), "?!");
}

TEST(QvsString, CopiesReleasedOnManyThreads) {
  CQvsStringW shared(u"shared text");
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&shared] {
      for (int i = 0; i < 20000; ++i) {
        CQvsStringW copy(shared);
        // Every seventh copy also writes, so blocks are split off while other threads still share
        // them.
        if (i % 7 == 0) copy += u"!";
      }
    });
  }
  for (auto& th : threads) th.join();
  // A lost update of the count would leave a value other than 1 or free the block too early.
  EXPECT_EQ(Header(shared)->refs.load(), 1);
  EXPECT_EQ(Str(shared), u"shared text");
}

}  // namespace
