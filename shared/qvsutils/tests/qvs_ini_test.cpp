// The ini format: what the reader accepts, what the writer writes, that every written file reads
// back (with our reader and with python's configparser), and that a write never damages a file.
#include "qvs_ini.h"

#include <cerrno>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "file_system.h"
#include "fault_file_system.h"
#include "qvs_test_text.h"
#include "testsupport.h"
#include "utf.h"

namespace {

namespace fs = std::filesystem;
using qvs_text::CQvsStringW;
using namespace std::string_literals;

using testsupport::P;
using testsupport::S;
using testsupport::W;

// "section/key=value" lines of the whole map, in map order.
std::string Dump(const CQvsIniFile& ini) {
  // Sections without keys leave no line here, so the result cannot show them. Each section's own
  // name is also checked against the key it is stored under.
  std::string out;
  for (const auto& [name, section] : ini) {
    EXPECT_EQ(S(name), S(section.name));
    for (const auto& [key, value] : section.values) out += S(name) + "/" + S(key) + "=" + S(value) + "\n";
  }
  return out;
}

struct ParseCase {
  std::string text;
  bool ok;
  const char* dump;  // the map afterwards
};

TEST(QvsIniRead, TheStrictFormat) {
  // A line splits at its first "=", so a==b gives the value "=b", and spaces on either side of it
  // are kept. A blank line ends the section, which is why c=3 lands in the nameless one, and a
  // repeated header adds to the section of that name. Keys differ by case, and the last of two
  // equal keys wins. A NUL ends the text, so the broken line after it does no harm.
  const ParseCase cases[] = {
      {"key = value\r\n", true, "/key = value\n"},
      {"[Settings]\r\na==b\nc=\rd=x#;[y\n", true, "Settings/a==b\nSettings/c=\nSettings/d=x#;[y\n"},
      {"[ Settings ]   \r\nk=v\r\n", true, " Settings /k=v\n"},
      {"[a]b]\nk=v\n", true, "a]b/k=v\n"},
      {"a=1\n[S]\nb=2\n   \nc=3\n[S]\nd=4\n", true, "/a=1\n/c=3\nS/b=2\nS/d=4\n"},
      {"[S]\nKey=1\nkey=2\nkey=3\n", true, "S/Key=1\nS/key=3\n"},
      {"# only\n; comments\n/ here\n", true, ""},
      {"[S]\nk=v\n\0[T]\nbroken\n"s, true, "S/k=v\n"},
      {"[S]\nok=1\n  ;indented comment\nlater=2\n", false, "S/ok=1\n"},
      {"[S]\n  key=1\n", false, ""},
      {"[]\nk=v\n", false, ""},
      {"[S] x\n", false, ""},
      {"[S\n", false, ""},
      {"[S]\nno equals sign\n", false, ""},
      {"[S]\n-dash=1\n", false, ""},
      {"\t\n[S]\nk=v\n", true, "S/k=v\n"},
  };
  testsupport::TempDir dir;
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.text);
    testsupport::WriteFile(dir / "t.ini", c.text);
    CQvsIniFile ini;
    // This entry must be gone from each result, because even a read that fails in the middle
    // replaces the map with what it had parsed so far.
    ini.SetValue(W(u"old"), W(u"k"), W(u"v"));
    // The odd starting value shows that the encoding is set only when the whole file was accepted.
    int encoding = -7;
    EXPECT_EQ(qvs_fs::ReadIniFile(P(dir / "t.ini").c_str(), ini, encoding), c.ok);
    EXPECT_EQ(Dump(ini), c.dump);
    EXPECT_EQ(encoding, c.ok ? 1 : -7);
  }
}

TEST(QvsIniRead, EncodingsAndShortFiles) {
  testsupport::TempDir dir;
  struct {
    // Strings with embedded NULs need an explicit length or the s suffix, or they would be cut at
    // the first one. In the first case the bytes 87 65 are 0x6587 in little-endian order, which is
    // E6 96 87 in UTF-8. Without a mark, the ten bytes of k=v with CR and LF are recognized as
    // UTF-16, but the eight bytes with LF alone are not.
    std::string bytes;
    bool ok;
    int encoding;
    std::string dump;
  } cases[] = {
      {std::string("\xFF\xFE[\0S\0]\0\n\0k\0=\0\x87\x65\n\0", 18), true, 2, "S/k=\xE6\x96\x87\n"},
      {"\xEF\xBB\xBF[S]\nk=\xE6\x96\x87\n", true, 3, "S/k=\xE6\x96\x87\n"},
      {"[S]\nk=caf\xE9\n", true, 1, "S/k=caf\xC3\xA9\n"},
      {std::string("k\0=\0v\0\r\0\n\0", 10), true, 2, "/k=v\n"},  // UTF-16 without a mark
      {"k\0=\0v\0\n\0"s, true, 1, "/k\0=\0v\n"s},  // too short to tell: ANSI
      {"k", false, 0, ""},                                          // a key without "="
      {"#", true, 0, ""},                                           // one byte: code 0
      {"\xFE\xFF\0[\0S\0]"s, true, 0, ""},  // UTF-16BE: the rest read as ANSI, and its NUL ends it
  };
  for (const auto& c : cases) {
    testsupport::WriteFile(dir / "e.ini", c.bytes);
    CQvsIniFile ini;
    int encoding = -1;
    SCOPED_TRACE(c.dump);
    EXPECT_EQ(qvs_fs::ReadIniFile(P(dir / "e.ini").c_str(), ini, encoding), c.ok);
    EXPECT_EQ(Dump(ini), c.dump);
    if (c.ok) {
      EXPECT_EQ(encoding, c.encoding);
    }
  }
  // An empty or missing file fails before parsing begins, so the map and the encoding keep their
  // old values. A syntax error, in contrast, clears the old entries.
  testsupport::WriteFile(dir / "zero.ini", "");
  CQvsIniFile ini;
  ini.SetValue(W(u"keep"), W(u"k"), W(u"v"));
  int encoding = -1;
  EXPECT_FALSE(qvs_fs::ReadIniFile(P(dir / "zero.ini").c_str(), ini, encoding));
  EXPECT_FALSE(qvs_fs::ReadIniFile(P(dir / "missing.ini").c_str(), ini, encoding));
  EXPECT_EQ(Dump(ini), "keep/k=v\n");
  EXPECT_EQ(encoding, -1);
}

TEST(QvsIniFile, AccessorsAndRemoval) {
  CQvsIniFile ini;
  CQvsStringW value(u"untouched");
  // A miss leaves the output untouched, so a caller can load it with a default beforehand.
  EXPECT_FALSE(ini.GetValue(W(u"S"), W(u"k"), value));
  EXPECT_EQ(S(value), "untouched");
  EXPECT_EQ(S(ini.GetString(W(u"S"), W(u"k"), W(u"dflt"))), "dflt");
  ini.SetValue(W(u"S"), W(u"k"), W(u"1"));
  ini.SetValue(W(u"S"), W(u"k"), W(u"2"));
  // Section names are case-sensitive, so this makes a second section instead of changing the
  // first.
  ini.SetValue(W(u"s"), W(u"k"), W(u"3"));
  EXPECT_TRUE(ini.GetValue(W(u"S"), W(u"k"), value));
  EXPECT_EQ(S(value), "2");
  EXPECT_EQ(ini.size(), 2u);
  EXPECT_EQ(S(ini.begin()->first), "S");  // "S" sorts before "s"
  ini.RemoveKey(W(u"S"), W(u"other"));
  EXPECT_EQ(ini.size(), 2u);
  // Removing the last key also removes its section, so no empty header is left to be written.
  ini.RemoveKey(W(u"S"), W(u"k"));
  EXPECT_EQ(ini.count(W(u"S")), 0u);
  ini.RemoveKey(W(u"none"), W(u"k"));
}

TEST(QvsIniWrite, LayoutMarksAndRoundTrip) {
  testsupport::TempDir dir;
  CQvsIniFile ini;
  // Sections and keys are added out of order on purpose, since the writer follows the sorted map.
  ini.SetValue(W(u"b"), W(u"z"), W(u"1"));
  ini.SetValue(W(u"b"), W(u"a"), W(u"x=y; #z"));
  ini.SetValue(W(u"B"), W(u"k"), W(u""));
  ini.SetValue(W(u""), W(u"free"), W(u"nameless"));
  ASSERT_TRUE(qvs_fs::WriteIniFile(P(dir / "out.ini").c_str(), ini, 1));
  // The nameless section comes first and has no header. Anywhere later, its keys would be read as
  // part of the section above. A blank line closes each section.
  EXPECT_EQ(testsupport::ReadFile(dir / "out.ini"),
            "free=nameless\r\n\r\n[B]\r\nk=\r\n\r\n[b]\r\na=x=y; #z\r\nz=1\r\n\r\n");

  // Every file written reads back to the same map, in each encoding.
  ini.SetValue(W(u"Gr\u00fc\u00dfe"), W(u"t\u00e4xt"), W(u"\u6587 \u00e9"));
  // Codes 0 and 1 both write ANSI, which reads back as 1. Only 2 and 3 can hold every character
  // used here, so only they must return an equal map.
  for (int encoding : {0, 1, 2, 3}) {
    SCOPED_TRACE(encoding);
    const fs::path file = dir / ("rt" + std::to_string(encoding) + ".ini");
    ASSERT_TRUE(qvs_fs::WriteIniFile(P(file).c_str(), ini, encoding));
    CQvsIniFile back;
    int found = -1;
    ASSERT_TRUE(qvs_fs::ReadIniFile(P(file).c_str(), back, found));
    if (encoding >= 2) {
      EXPECT_EQ(found, encoding);
      EXPECT_EQ(Dump(back), Dump(ini));
    } else {
      EXPECT_EQ(found, 1);  // ANSI: the character outside the code page becomes "?"
      EXPECT_EQ(S(back.GetString(W(u"Gr\u00fc\u00dfe"), W(u"t\u00e4xt"), W(u""))), "? \xC3\xA9");
    }
  }
  // The literal is split because the f would otherwise be taken as another hex digit of \xFE. The
  // eight bytes are the two-byte mark and three UTF-16 letters.
  EXPECT_EQ(testsupport::ReadFile(dir / "rt2.ini").substr(0, 8), std::string("\xFF\xFE" "f\0r\0e\0", 8));

  CQvsIniFile empty;
  // Missing parent folders are made, and an empty map still gets its mark. In ANSI it becomes a
  // file of no bytes, which the reader refuses.
  ASSERT_TRUE(qvs_fs::WriteIniFile(P(dir / "sub" / "dir" / "e2.ini").c_str(), empty, 2));
  EXPECT_EQ(testsupport::ReadFile(dir / "sub" / "dir" / "e2.ini"), "\xFF\xFE");
  ASSERT_TRUE(qvs_fs::WriteIniFile(P(dir / "e1.ini").c_str(), empty, 1));
  EXPECT_EQ(testsupport::ReadFile(dir / "e1.ini"), "");
}

TEST(QvsIniWrite, ReadThenWriteSortsAndDropsComments) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "hand.ini", "; made by hand\n[z]\nb=2\na=1\n[A]\nk=v\n");
  CQvsIniFile ini;
  int encoding = 0;
  ASSERT_TRUE(qvs_fs::ReadIniFile(P(dir / "hand.ini").c_str(), ini, encoding));
  // The file keeps the encoding it was read with. Its comment is lost because the map holds
  // nothing but sections and values.
  ASSERT_TRUE(qvs_fs::WriteIniFile(P(dir / "hand.ini").c_str(), ini, encoding));
  EXPECT_EQ(testsupport::ReadFile(dir / "hand.ini"), "[A]\r\nk=v\r\n\r\n[z]\r\na=1\r\nb=2\r\n\r\n");
}

TEST(QvsIniWrite, RefusesWhatCouldNotBeReadBack) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "keep.ini", "[S]\r\nk=v\r\n");
  // Each entry would come back changed or not at all. The key a=b with value v, for instance,
  // would be read as key a with value b=v, and a line break would split one entry into two lines.
  const struct {
    const char16_t* section;
    const char16_t* key;
    const char16_t* value;
  } bad[] = {
      {u"S", u" indented", u"v"}, {u"S", u"a=b", u"v"},   {u"S", u"", u"v"},       {u"S", u"-k", u"v"},
      {u"S", u"k", u"two\nlines"}, {u"S\r\n", u"k", u"v"}, {u"S", u"k\r", u"v"},
  };
  for (const auto& b : bad) {
    CQvsIniFile ini;
    ini.SetValue(W(b.section), W(b.key), W(b.value));
    EXPECT_FALSE(qvs_fs::WriteIniFile(P(dir / "keep.ini").c_str(), ini, 3)) << S(W(b.key));
    // The refusal has to come before the target is touched, so the old content must still be there
    // in full.
    EXPECT_EQ(testsupport::ReadFile(dir / "keep.ini"), "[S]\r\nk=v\r\n");
  }
}

TEST(QvsIniWrite, AFileThatFailedToParseIsNeverSavedOver) {
  testsupport::TempDir dir;
  const std::string damaged = "[S]\r\nfirst=1\r\n  broken line\r\nsecond=2\r\n";
  testsupport::WriteFile(dir / "s.ini", damaged);
  CQvsIniFile ini;
  // The failed read leaves this at 3, which is why the file finally written starts with the UTF-8
  // mark.
  int encoding = 3;
  ASSERT_FALSE(qvs_fs::ReadIniFile(P(dir / "s.ini").c_str(), ini, encoding));
  ini.SetValue(W(u"S"), W(u"new"), W(u"x"));
  // The map remembers which file it failed to read. It holds only the part before the broken line,
  // so saving it there would lose second=2. The last write below, made after that memory is
  // cleared, shows this very loss.
  EXPECT_FALSE(qvs_fs::WriteIniFile(P(dir / "s.ini").c_str(), ini, encoding));
  EXPECT_EQ(testsupport::ReadFile(dir / "s.ini"), damaged);
  // Elsewhere it may go; and once the caller lets go of the failed read, here too.
  EXPECT_TRUE(qvs_fs::WriteIniFile(P(dir / "copy.ini").c_str(), ini, encoding));
  ini.ForgetFailedRead();
  EXPECT_TRUE(qvs_fs::WriteIniFile(P(dir / "s.ini").c_str(), ini, encoding));
  EXPECT_EQ(testsupport::ReadFile(dir / "s.ini"), "\xEF\xBB\xBF[S]\r\nfirst=1\r\nnew=x\r\n\r\n");
}

TEST(QvsIniWrite, AFailedWriteLeavesTheOldFileWhole) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "s.ini", "[S]\r\nk=old\r\n");
  CQvsIniFile ini;
  ini.SetValue(W(u"S"), W(u"k"), W(u"new"));
  {
    // The file system with no room is in force only inside this block, so the checks after it see
    // the real disk.
    testsupport::FaultFileSystem full;
    full.SetDiskRoom(0);
    platform::files::ScopedFileSystem scope(full);
    EXPECT_FALSE(qvs_fs::WriteIniFile(P(dir / "s.ini").c_str(), ini, 3));
  }
  EXPECT_EQ(testsupport::ReadFile(dir / "s.ini"), "[S]\r\nk=old\r\n");
  // The one entry is s.ini itself, so the failed write also cleared away any temporary file.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);  // no leftovers
  EXPECT_FALSE(qvs_fs::WriteIniFile(P(dir / "s.ini" / "under-a-file.ini").c_str(), ini, 3));
}

TEST(QvsIniWrite, PythonConfigparserReadsWhatWeWrite) {
  if (!testsupport::HaveTool("/usr/bin/python3")) GTEST_SKIP() << "no /usr/bin/python3";
  testsupport::TempDir dir;
  CQvsIniFile ini;
  ini.SetValue(W(u"Directories"), W(u"User"), W(u"/srv/Halcyra data"));
  ini.SetValue(W(u"Directories"), W(u"Geo"), W(u""));
  ini.SetValue(W(u"Settings"), W(u"KeyboardCapslock"), W(u"1"));
  // The two keys differ only by case. The script sets optionxform to str because configparser
  // lowers key names by default and would then reject the second as a duplicate.
  ini.SetValue(W(u"Settings"), W(u"keyboardcapslock"), W(u"0"));
  ini.SetValue(W(u"Unicode \u6587"), W(u"Gr\u00fc\u00df"), W(u"\u00e9t\u00e9 = summer"));
  static const char kScript[] = R"(
import configparser, sys
path, encoding = sys.argv[1], sys.argv[2]
parser = configparser.ConfigParser(interpolation=None)
parser.optionxform = str
with open(path, encoding=encoding) as f:
    parser.read_file(f)
for section in parser.sections():
    for key, value in parser.items(section):
        print(f"{section}/{key}={value}")
)";
  // Both Python codecs consume the byte order mark. With plain utf-8 it would stick to the first
  // header and spoil it.
  for (const auto& [code, pythonEncoding] : std::map<int, std::string>{{2, "utf-16"}, {3, "utf-8-sig"}}) {
    const fs::path file = dir / ("outside" + std::to_string(code) + ".ini");
    ASSERT_TRUE(qvs_fs::WriteIniFile(P(file).c_str(), ini, code));
    testsupport::SaveArtifact(file);
    const testsupport::ToolResult result =
        testsupport::RunTool({"/usr/bin/python3", "-c", kScript, file.string(), pythonEncoding});
    ASSERT_EQ(result.exit_code, 0) << result.output;
    // The script prints in file order, which is the map's sorted order, so its output can be
    // compared with the dump directly.
    EXPECT_EQ(result.output, Dump(ini)) << code;
  }
}

}  // namespace
