/*
 * Checks how downloaded payloads are kept, found again and dropped, against real files in
 * temporary folders. An item's name, version and digest form a cache file name, and that name ties
 * an item to its payload. Storing moves a download under that name, offering matches items to
 * names, and opening computes the digest afresh. The desktop cache is tested for odd names, disk
 * space and pruning, the device cache for its size limit and usage list. Files present beforehand
 * are written before a cache object is built on the folder.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "DeviceDownloadCache.h"
#include "DownloadCache.h"
#include "InstalledLog.h"
#include "DownloadedPayload.h"
#include "PackageDescription.h"
#include "RunDownloadCache.h"
#include "HalAccessLocal.h"
#include "PathHelpers.h"
#include "testsupport.h"
#include "utf.h"

namespace instlogic {
namespace {

namespace fs = std::filesystem;

CQvsStringW W(const std::string& text) { return CQvsStringW(platform::text::Utf8ToUtf16(text)); }

// Hashes with the sha1sum tool, so the expected digest does not come from the program's own SHA-1
// code. The tool prints 40 lower-case hex digits and then the file name; the digits are cut off
// and raised to upper case, the form the tests put into cache names.
std::string Digest(const std::string& bytes) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "f", bytes);
  const auto run = testsupport::RunTool({"sha1sum", (dir / "f").string()});
  std::string hex = run.output.substr(0, 40);
  for (char& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return hex;
}

// Builds an item with just the fields the cache looks at. Digests such as forty times 'C' are
// well-formed but match no content used here, which will do for tests that go by name and never
// open the payload.
Ref<Feature> Item(const std::string& name, const std::string& version, const std::string& digest, uint64_t size = 0) {
  auto f = std::make_shared<Feature>();
  f->SetName(W(name));
  f->SetVersion(W(version));
  f->SetDigest(W(digest));
  f->SetCompressedSize(size);
  return f;
}

// Follows one payload from download to cache to checked opening, then tries names that could lead
// out of the folder.
TEST(DownloadCacheTest, CachedPayloadsAreUsedOnlyWhenTheirDigestHoldsNow) {
  testsupport::TempDir dir;
  auto hal = std::make_shared<HalAccessWin32>();
  const std::string payload = "payload bytes";
  const std::string digest = Digest(payload);
  const Ref<Feature> item = Item("Core", "1.0", digest);
  const CQvsStringW name = CachePayloadName(*item);
  EXPECT_EQ(platform::text::Utf16ToUtf8(name.View()), "Core_1.0_" + digest + ".lzma");

  // Files of the payload form are found by the scan; others are not.
  fs::create_directories(dir / "Packages");
  // Forty digest characters make this a payload name. The next file has 39 and usage.txt has
  // another form, so the scan must count exactly one.
  testsupport::WriteFile(dir / "Packages" / ("Old_0.9_" + std::string(40, 'A') + ".lzma"), "old");
  testsupport::WriteFile(dir / "Packages" / ("Short_1_" + std::string(39, 'A') + ".lzma"), "x");
  testsupport::WriteFile(dir / "Packages/usage.txt", "x");
  DesktopDownloadCache cache(hal, W((dir / "Packages").string()));
  ASSERT_EQ(cache.GetCachedPayloads().size(), 1u);

  // A download moves in and is used through the checked descriptor.
  testsupport::WriteFile(dir / "download.tmp", payload);
  // The returned path tells where the file lies now, which need not be the cache folder; callers
  // have to go on with it rather than with the path they passed in.
  const CQvsStringW stored = cache.StoreDownload(W((dir / "download.tmp").string()), *item);
  EXPECT_EQ(stored, JoinPath(cache.GetFolder(), name));
  DigestCheckedFile file;
  ASSERT_TRUE(OpenCachedPayload(cache, *item, &file));
  // Changed after it was cached: no longer used.
  testsupport::WriteFile(dir / "Packages" / platform::text::Utf16ToUtf8(name.View()), "tampered");
  DigestCheckedFile again;
  // The name still carries the old digest, so only hashing the content on this opening can reveal
  // the change.
  EXPECT_FALSE(OpenCachedPayload(cache, *item, &again));

  // Whatever the package names, a stored payload lands directly in the cache folder, or stays
  // where it was downloaded when its name is no plain cache name.
  for (const auto& [itemName, version] :
       std::vector<std::pair<std::string, std::string>>{{"Core", "../../x"}, {"..", "1"}, {"Core", "a\\b"}, {"a/../../b", "1"}}) {
    // The digest is valid in each of these cases, so the outcome depends on the item name and
    // version alone.
    const Ref<Feature> odd = Item(itemName, version, digest);
    testsupport::WriteFile(dir / "odd.tmp", payload);
    const fs::path where = platform::text::Utf16ToUtf8(cache.StoreDownload(W((dir / "odd.tmp").string()), *odd).View());
    // Both outcomes are accepted here: an empty cache name leaves the download in place, any other
    // must end directly under Packages. The check after the loop pins down that a backslash in the
    // version gives an empty name.
    if (CachePayloadName(*odd).IsEmpty()) {
      EXPECT_EQ(where, dir / "odd.tmp") << itemName << " " << version;
    } else {
      EXPECT_EQ(where.parent_path(), dir / "Packages") << itemName << " " << version;
      EXPECT_TRUE(fs::is_regular_file(where));
    }
  }
  EXPECT_TRUE(CachePayloadName(*Item("Core", "a\\b", digest)).IsEmpty());
  testsupport::WriteFile(dir / "bad.tmp", payload);
  // A digest of five characters yields no cache name either.
  EXPECT_TRUE(CachePayloadName(*Item("Core", "1.0", "short")).IsEmpty());

  // Release keeps what lies in the cache and deletes anything else.
  cache.ReleaseDownload(stored);
  // Release decides by location: the stored payload is inside the cache folder and stays, while
  // bad.tmp lies beside it and is deleted.
  EXPECT_TRUE(fs::exists(platform::text::Utf16ToUtf8(stored.View())));
  cache.ReleaseDownload(W((dir / "bad.tmp").string()));
  EXPECT_FALSE(fs::exists(dir / "bad.tmp"));
}

// Measures the real free space of the volume and sizes two items around the reserve the cache must
// leave.
TEST(DownloadCacheTest, SpaceCheckKeepsAHundredMebibytesAndPrunesDroppedPayloads) {
  testsupport::TempDir dir;
  auto hal = std::make_shared<HalAccessWin32>();
  DesktopDownloadCache cache(hal, W((dir / "Packages").string()));
  uint64_t total = 0, free = 0;
  ASSERT_TRUE(hal->GetStoreInformation(cache.GetFolder(), &total, &free));
  // The sizes below are unsigned differences, so the free space has to exceed the reserve or they
  // would wrap to huge values.
  ASSERT_GT(free, kCacheSpareBytes);
  PackageDescription newPackage;
  const Ref<Feature> fits = Item("Fits", "1", std::string(40, 'B'));
  fits->SetRequiredSpace(free - kCacheSpareBytes - (1 << 20));  // room to spare, less what others may take meanwhile
  bool enough = false;
  ASSERT_TRUE(cache.CheckSpace({fits}, {}, newPackage, &enough));
  EXPECT_TRUE(enough);
  const Ref<Feature> tooBig = Item("Big", "1", std::string(40, 'B'));
  // This item would fit on the disk but eat half of the reserve, so the answer must be no. The
  // other half is the margin for space freed by others during the test.
  tooBig->SetRequiredSpace(free - kCacheSpareBytes / 2);
  ASSERT_TRUE(cache.CheckSpace({tooBig}, {}, newPackage, &enough));
  EXPECT_FALSE(enough);

  // A removed item that the new package no longer has loses its cached payload.
  const Ref<Feature> removed = Item("Gone", "1", std::string(40, 'C'));
  // The new package is empty, so the removed item is certainly not part of it. The payload is
  // written after the cache object was built, yet the check must still delete it.
  const fs::path cached = dir / "Packages" / platform::text::Utf16ToUtf8(CachePayloadName(*removed).View());
  testsupport::WriteFile(cached, "old payload");
  ASSERT_TRUE(cache.CheckSpace({}, {removed}, newPackage, &enough));
  EXPECT_FALSE(fs::exists(cached));
}

// Takes a selection through both ends of a run: cached payloads are offered before it, finished
// downloads are kept after it.
TEST(DownloadCacheTest, RunsOfferCachedPayloadsAndKeepTheirDownloads) {
  testsupport::TempDir dir;
  auto hal = std::make_shared<HalAccessWin32>();
  PackageDescription package;
  const Ref<Feature> core = Item("Core", "1.0", std::string(40, 'C'));
  const Ref<Feature> tools = Item("Tools", "2.0", std::string(40, 'D'));
  package.GetFeatureRoot()->AddChild(core);
  package.GetFeatureRoot()->AddChild(tools);
  fs::create_directories(dir / "Packages");
  // Core's payload is cached; a payload of another Tools version is not Tools'.
  testsupport::WriteFile(dir / "Packages" / platform::text::Utf16ToUtf8(CachePayloadName(*core).View()), "core");
  // The digest equals that of Tools, but the rest of the name differs. A match needs the whole
  // name, here Tools_2.0_ and the digest.
  testsupport::WriteFile(dir / "Packages" / ("Feature_Tools_1.0_" + std::string(40, 'D') + ".lzma"), "old tools");
  DesktopDownloadCache cache(hal, W((dir / "Packages").string()));
  FeatureSelection selection;
  // Offering goes by file name: the content "core" does not have the digest in its name and is
  // offered all the same. Content is checked when the payload is opened.
  OfferCachedPayloads(cache, package, selection);
  FeatureSource source;
  ASSERT_TRUE(FindDownloadedPayload(selection, core->GetName(), &source));
  EXPECT_EQ(source.path, JoinPath(cache.GetFolder(), CachePayloadName(*core)));
  EXPECT_FALSE(FindDownloadedPayload(selection, tools->GetName(), &source));

  // A finished download moves into the cache and is used from there.
  testsupport::WriteFile(dir / "tmp0001_tools", "tools");
  selection.Add(tools->GetName(), kSourceLocalLzma, W((dir / "tmp0001_tools").string()), 5);
  // Besides moving the file, this must point the selection at the new place, or the run would look
  // for a temporary file that is gone.
  KeepDownloads(cache, {tools}, selection);
  ASSERT_TRUE(FindDownloadedPayload(selection, tools->GetName(), &source));
  EXPECT_EQ(source.path, JoinPath(cache.GetFolder(), CachePayloadName(*tools)));
  EXPECT_FALSE(fs::exists(dir / "tmp0001_tools"));
  EXPECT_EQ(testsupport::ReadFile(platform::text::Utf16ToUtf8(source.path.View())), "tools");
}

// Fills the folder past the limit and checks which payload goes and how the usage list is
// rewritten.
TEST(DownloadCacheTest, DeviceCacheKeepsThreeHundredMebibytesLeastRecentlyUsedGoingFirst) {
  testsupport::TempDir dir;
  auto hal = std::make_shared<HalAccessWin32>();
  const fs::path folder = dir / "Packages";
  fs::create_directories(folder);
  const auto payload = [&](const std::string& name, uint64_t mebibytes) {
    std::ofstream(folder / name).close();
    fs::resize_file(folder / name, mebibytes << 20);  // sparse: sizes count, not blocks
  };
  // 31 payloads of 10 MiB: one too many. Core is installed, so it stays whatever the list says.
  InstalledLog installed;
  // An installed item is exempt from deletion and moves to the front of the list, although its
  // line comes after the thirty others.
  installed.AddFeature(Item("Core", "1.0", std::string(40, 'C')));
  payload("Core_1.0_" + std::string(40, 'C') + ".lzma", 10);
  std::string usage;
  for (int i = 0; i < 30; ++i) {
    char name[64];
    // The name takes 11 + 40 + 5 = 56 characters and a terminator, which fits the 64 bytes.
    std::snprintf(name, sizeof name, "Item%02d_1.0_%s.lzma", i, std::string(40, 'A').c_str());
    payload(name, 10);
    // The list runs from most to least recently used, so Item29 is the first candidate to go. The
    // blanks before the line break must not keep a line from matching its file.
    usage += std::string(name) + "  \n";
  }
  usage += "Core_1.0_" + std::string(40, 'C') + ".lzma\nGone_1.0_" + std::string(40, 'B') + ".lzma\n";
  payload("Odd_1.0_" + std::string(39, 'A') + ".lzma", 50);  // not a payload name: neither counted nor deleted
  testsupport::WriteFile(folder / "usage.txt", usage);
  DeviceDownloadCache cache(hal, W(folder.string()), &installed);
  cache.Housekeep();
  // 31 times 10 MiB is 310 MiB, so dropping Item29 alone reaches 300. Had the 50 MiB odd file been
  // counted, Item28 would have had to go as well.
  EXPECT_FALSE(fs::exists(folder / ("Item29_1.0_" + std::string(40, 'A') + ".lzma")));
  EXPECT_TRUE(fs::exists(folder / ("Item28_1.0_" + std::string(40, 'A') + ".lzma")));
  EXPECT_TRUE(fs::exists(folder / ("Core_1.0_" + std::string(40, 'C') + ".lzma")));
  EXPECT_TRUE(fs::exists(folder / ("Odd_1.0_" + std::string(39, 'A') + ".lzma")));
  const std::string written = testsupport::ReadFile(folder / "usage.txt");
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(written.rfind("Core_1.0_" + std::string(40, 'C') + ".lzma\nItem00_1.0_", 0), 0u) << written;
  // Core and Item00 to Item28 make 30 lines. Gone has no file in the folder and loses its line.
  EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 30);
  EXPECT_EQ(written.find("Gone_"), std::string::npos);
  // Under the limit nothing more goes.
  cache.Housekeep();
  // What is left is exactly 300 MiB, so a total equal to the limit is still allowed.
  EXPECT_TRUE(fs::exists(folder / ("Item28_1.0_" + std::string(40, 'A') + ".lzma")));
}

}  // namespace
}  // namespace instlogic
