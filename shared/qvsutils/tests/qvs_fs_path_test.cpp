// Path text: names, titles, folders, extensions, joining, splitting and shortening for display.
#include "qvs_fs_path.h"

#include <gtest/gtest.h>

#include <string>

#include "utf.h"
#include "qvs_test_text.h"

namespace {

using qvs_text::CQvsStringW;
using platform::text::U8;

using testsupport::S;
using testsupport::W;

// The expected parts are narrow text compared with converted results, and an empty string stands
// for a missing part. The extension has no leading dot here, unlike the views compared further
// down, which keep it.
struct NameCase {
  const char16_t* path;
  const char* name;
  const char* title;
  const char* extension;
  const char* folder;
  const char* folderWithSeparator;
};

TEST(QvsFsPath, NamesTitlesExtensionsAndFolders) {
  // A known pair such as .RVD.ZIP or .shp.zip counts as one extension, in either case, while
  // x.tar.gz gives up only gz. A dot in a folder name is not an extension, and neither is the
  // leading dot of .hidden. For a file directly under the root the folder is empty, so only the
  // form with its separator tells it from a bare file name.
  const NameCase cases[] = {
      {u"C:\\jobs\\site.RVD.ZIP", "site.RVD.ZIP", "site", "RVD.ZIP", "C:\\jobs", "C:\\jobs\\"},
      {u"C:/jobs/map.shp.zip", "map.shp.zip", "map", "shp.zip", "C:/jobs", "C:/jobs/"},
      {u"C:\\data\\x.tar.gz", "x.tar.gz", "x.tar", "gz", "C:\\data", "C:\\data\\"},
      {u"C:\\jobs.old\\readme", "readme", "readme", "", "C:\\jobs.old", "C:\\jobs.old\\"},
      {u"C:\\jobs\\.hidden", ".hidden", ".hidden", "", "C:\\jobs", "C:\\jobs\\"},
      {u"file.txt", "file.txt", "file", "txt", "", ""},
      {u"\\file.txt", "file.txt", "file", "txt", "", "\\"},
      {u"name.", "name.", "name", "", "", ""},
      {u"", "", "", "", "", ""},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(U8(c.path));
    const CQvsStringW path(c.path);
    EXPECT_EQ(S(qvs_fs::GetFileName(path)), c.name);
    EXPECT_EQ(S(qvs_fs::GetFileTitle(path)), c.title);
    EXPECT_EQ(S(qvs_fs::GetExtension(path)), c.extension);
    EXPECT_EQ(S(qvs_fs::GetFolder(path)), c.folder);
    EXPECT_EQ(S(qvs_fs::GetFolderWithSeparator(path)), c.folderWithSeparator);
  }
  EXPECT_EQ(qvs_fs::FindExtension(W(u"C:\\jobs\\site.RVD.ZIP")), 12);
  // Without an extension the result is the length of the path, 18, and not -1, so the text up to
  // the index is the whole path.
  EXPECT_EQ(qvs_fs::FindExtension(W(u"C:\\jobs.old\\readme")), 18);
  EXPECT_EQ(qvs_fs::FindLastPathSeparator(W(u"")), -1);
  // Both kinds of separator count, so the later backslash at 3 wins over the slash at 1.
  EXPECT_EQ(qvs_fs::FindLastPathSeparator(W(u"a/b\\c")), 3);
  EXPECT_EQ(qvs_fs::GetNameStart(W(u"abc")), 0);
  EXPECT_TRUE(qvs_fs::IsPathSeparator(u"/"));
  EXPECT_FALSE(qvs_fs::IsPathSeparator(nullptr));
  EXPECT_EQ(qvs_text::TextLength(nullptr), 0);
}

TEST(QvsFsPath, TrailingSeparatorsAndWindowsForm) {
  // The added separator is a backslash even where the path uses slashes. One that is already there
  // is kept in either form, and an empty path stays empty, which keeps it from turning into the
  // root.
  EXPECT_EQ(S(qvs_fs::AddTrailingSeparator(W(u"C:/data"))), "C:/data\\");
  EXPECT_EQ(S(qvs_fs::AddTrailingSeparator(W(u"C:/data/"))), "C:/data/");
  EXPECT_EQ(S(qvs_fs::AddTrailingSeparator(W(u""))), "");
  EXPECT_EQ(S(qvs_fs::RemoveTrailingSeparator(W(u"C:/data/"))), "C:/data");
  EXPECT_EQ(S(qvs_fs::RemoveTrailingSeparator(W(u"C:/data"))), "C:/data");
  // A lone separator is kept, because removing it would turn the root into an empty path.
  EXPECT_EQ(S(qvs_fs::RemoveTrailingSeparator(W(u"/"))), "/");
  // Each slash is replaced one for one, so a doubled separator stays doubled and the length does
  // not change.
  EXPECT_EQ(S(ToWindowsPath(W(u"C:/a//b/"))), "C:\\a\\\\b\\");
  EXPECT_EQ(S(ToWindowsPath(W(u""))), "");
}

TEST(QvsFsPath, MakeSplitAndSiblingPaths) {
  CQvsStringW out;
  // The folder already ends in a separator, so none is added before the name, and the dot missing
  // from txt is supplied. The ".ini" in the next call brings its own dot and gets no second one.
  qvs_fs::MakePath(out, u"C:", u"\\data/", u"x", u"txt");
  EXPECT_EQ(S(out), "C:\\data\\x.txt");
  qvs_fs::MakePath(out, nullptr, u"//server/share", u"f", u".ini");
  EXPECT_EQ(S(out), "\\server\\share\\f.ini");
  qvs_fs::MakePath(out, nullptr, nullptr, u"name", u"");
  EXPECT_EQ(S(out), "name");

  CQvsStringW drive, folder, name, extension;
  // The folder comes back with slashes and with both its outer separators, and the extension keeps
  // its dot, so the four parts joined in order give C:/data/x.tar.gz.
  qvs_fs::SplitPath(W(u"C:\\data\\x.tar.gz"), drive, folder, name, extension);
  EXPECT_EQ(S(drive), "C:");
  EXPECT_EQ(S(folder), "/data/");
  EXPECT_EQ(S(name), "x.tar");
  EXPECT_EQ(S(extension), ".gz");
  // The same four strings are used again, so the drive and extension left from the first call must
  // be emptied and not just skipped.
  qvs_fs::SplitPath(W(u"/home/ann.d/readme"), drive, folder, name, extension);
  EXPECT_EQ(S(drive), "");
  EXPECT_EQ(S(folder), "/home/ann.d/");
  EXPECT_EQ(S(name), "readme");
  EXPECT_EQ(S(extension), "");

  // The name after the last separator is exchanged and the result has backslashes throughout. With
  // no folder to borrow, the new name stands alone.
  qvs_fs::MakeSiblingPath(u"/home/ann/jobs/a.rvp", u"b.ini", out);
  EXPECT_EQ(S(out), "\\home\\ann\\jobs\\b.ini");
  qvs_fs::MakeSiblingPath(u"", u"b.ini", out);
  EXPECT_EQ(S(out), "b.ini");
}

// Ten pixels a character.
class FixedWidth : public IQvsTextExtent {
 public:
  explicit FixedWidth(int clientWidth) : m_clientWidth(clientWidth) {}
  int GetClientWidth() override { return m_clientWidth; }
  int GetTextWidth(const CQvsStringW& text) override { return 10 * text.GetLength(); }

 private:
  int m_clientWidth;
};

TEST(QvsFsPath, CompactPathShortensLeadingFoldersFirst) {
  const char16_t* path = u"C:/Users/ann/Documents/Jobs/Site1";
  // The whole path has 33 characters, so it needs 330 pixels and fits in 90% of 400, which is 360.
  // At 350 there are 315 pixels, and dropping Users leaves 31 characters, 310 pixels. At 300 the
  // text that remains needs exactly the 270 available, so an exact fit counts as fitting.
  struct {
    int clientWidth;  // 90% of it is available
    const char* expected;
  } cases[] = {
      {400, "C:\\Users\\ann\\Documents\\Jobs\\Site1"},  // fits
      {350, "C:\\...\\ann\\Documents\\Jobs\\Site1"},
      {300, "C:\\...\\Documents\\Jobs\\Site1"},
      {200, "C:\\...\\Jobs\\Site1"},
      {10, "C:\\...\\Site1"},  // the last component stays, wider or not
  };
  for (const auto& c : cases) {
    FixedWidth window(c.clientWidth);
    EXPECT_EQ(S(qvs_fs::CompactPath(&window, path, true)), c.expected) << c.clientWidth;
  }
  FixedWidth narrow(10);
  // The double backslash in front survives, and server, share and x collapse into a single "...".
  EXPECT_EQ(S(qvs_fs::CompactPath(&narrow, u"\\\\server\\share\\x\\file", true)), "\\\\...\\file");
  // C:\...\file.txt would have the same 15 characters as the full path, and the path comes back as
  // it was.
  EXPECT_EQ(S(qvs_fs::CompactPath(&narrow, u"C:\\a\\b\\file.txt", true)), "C:\\a\\b\\file.txt");
  // A path that already holds "..." is returned unchanged, even though dropping one more folder
  // would make it shorter.
  EXPECT_EQ(S(qvs_fs::CompactPath(&narrow, u"C:\\...\\a\\b", true)), "C:\\...\\a\\b");
}

TEST(QvsFsPath, CompactPathWithoutFileNameAndTrailingSeparator) {
  // A null window is accepted and nothing is measured. In this mode the trailing separator is
  // dropped as well, while the measured path below keeps it when it fits.
  EXPECT_EQ(S(qvs_fs::CompactPath(nullptr, u"C:\\a\\b\\file.txt", false)), "C:\\a\\b");
  EXPECT_EQ(S(qvs_fs::CompactPath(nullptr, u"C:\\a\\b\\", true)), "C:\\a\\b");
  FixedWidth wide(1000);
  EXPECT_EQ(S(qvs_fs::CompactPath(&wide, u"C:/a/b/", true)), "C:\\a\\b\\");
}

TEST(QvsPathText, ViewsJoinsAndComparisons) {
  struct Case {
    std::u16string_view path;
    std::u16string_view name, extension, title, folder;
  };
  // These views cut at the last dot and keep it in the extension, so road.rvd.zip yields .zip and
  // .hidden is all extension with no title. Both results differ from those of GetExtension and
  // GetFileTitle.
  const Case cases[] = {
      {u"C:\\jobs\\road.rvd.zip", u"road.rvd.zip", u".zip", u"road.rvd", u"C:\\jobs"},
      {u"/srv/a.b/readme", u"readme", u"", u"readme", u"/srv/a.b"},
      {u"mixed\\dir/.hidden", u".hidden", u".hidden", u"", u"mixed\\dir"},
      {u"plain", u"plain", u"", u"plain", u""},
      {u"folder/", u"", u"", u"", u"folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.path));
    EXPECT_EQ(qvs_fs::FileNameOf(c.path), c.name);
    EXPECT_EQ(qvs_fs::ExtensionOf(c.path), c.extension);
    EXPECT_EQ(qvs_fs::FileTitleOf(c.path), c.title);
    EXPECT_EQ(qvs_fs::FolderOf(c.path), c.folder);
    // The two pieces must cover the path with no gap or overlap: for C:\jobs\road.rvd.zip that is
    // 16 + 4 = 20.
    EXPECT_EQ(qvs_fs::WithoutExtension(c.path).size() + c.extension.size(), c.path.size());
  }
  // A slash is put in only where neither side has a separator. In the next case the left side's
  // backslash is kept and the right side's slash dropped, and an empty side adds no separator at
  // all.
  EXPECT_EQ(qvs_fs::JoinPath(std::u16string_view(u"a"), u"b"), u"a/b");
  EXPECT_EQ(qvs_fs::JoinPath(std::u16string_view(u"a\\"), u"/b"), u"a\\b");
  EXPECT_EQ(qvs_fs::JoinPath(std::u16string_view(u""), u"b"), u"b");
  EXPECT_EQ(qvs_fs::JoinPath(std::u16string_view(u"a"), u""), u"a");
  EXPECT_EQ(S(qvs_fs::JoinPath(W(u"x\\"), W(u"y"))), "x\\y");
  EXPECT_EQ(qvs_fs::WithTrailingSeparator(u"a"), u"a/");
  EXPECT_EQ(qvs_fs::WithTrailingSeparator(u"a\\"), u"a\\");
  EXPECT_EQ(qvs_fs::WithTrailingSeparator(u""), u"");
  // This one adds a backslash where WithTrailingSeparator adds a slash, so the two cannot be
  // exchanged.
  EXPECT_EQ(S(qvs_fs::AddTrailingSeparator(W(u"a"))), "a\\");
  // One lower-casing table for every comparison without case, beyond ASCII too.
  EXPECT_TRUE(qvs_fs::PathEqualsNoCase(u"C:\\Straße\\ÄRGER.TXT", u"c:/straße/ärger.txt"));
  // Letters are mapped one at a time, so the last capital sigma becomes σ and not the word-final
  // ς.
  EXPECT_TRUE(qvs_fs::PathStartsWithNoCase(u"/Jobs/ΣΤΑΘΜΟΣ/a", u"/jobs/σταθμοσ/"));
  EXPECT_FALSE(qvs_fs::PathStartsWithNoCase(u"/jobs", u"/jobs/"));
  EXPECT_EQ(qvs_text::QvsToLower(u'Σ'), u'σ');
}

TEST(QvsPathText, TheSafeRelativePathWalkHasAPolicyForEachUse) {
  struct Case {
    std::u16string_view path;
    bool archive_entry;  // kArchiveEntryPath
    bool package_path;   // kPackageRelativePath
  };
  // Both policies treat the backslash as a separator and refuse absolute paths, drives and any
  // component that is exactly "..", while ..a and b.. are ordinary names. The archive policy lets
  // through ".", empty components, a later colon and control characters, but not an empty path.
  // The package policy is the reverse on each of these.
  const Case cases[] = {
      {u"a/b.txt", true, true},
      {u"a\\b\\c", true, true},
      {u"", false, true},
      {u"..", false, false},
      {u"a/../b", false, false},
      {u"a\\..\\..\\b", false, false},
      {u"/etc/passwd", false, false},
      {u"\\server\\share", false, false},
      {u"C:\\x", false, false},
      {u"./a", true, false},
      {u"a//b", true, false},
      {u"a/./b", true, false},
      {u"..a/b..", true, true},
      {u"ab:c", true, false},
      {u"tab\there", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(U8(c.path));
    EXPECT_EQ(qvs_fs::IsSafeRelativePath(c.path, qvs_fs::kArchiveEntryPath), c.archive_entry);
    EXPECT_EQ(qvs_fs::IsSafeRelativePath(c.path, qvs_fs::kPackageRelativePath), c.package_path);
  }
  EXPECT_TRUE(qvs_fs::IsSafePathComponent(std::u16string_view(u"name.txt")));
  // A single component may not be empty, a dot name or hold a separator, a colon or a control
  // character.
  for (std::u16string_view bad : {u"", u".", u"..", u"a/b", u"a\\b", u"c:", u"\x7f"}) {
    EXPECT_FALSE(qvs_fs::IsSafePathComponent(bad)) << U8(bad);
  }
}

}  // namespace
