/*
 * Checks which files ReadTrustedFile accepts, using real files in a temporary folder with set
 * modes, links and owners. One good file is read first and then reused as the target of the links.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "TrustedFile.h"
#include "testsupport.h"

namespace instlogic {
namespace {

namespace fs = std::filesystem;

TEST(TrustedFileTest, OnlyAFileNobodyElseCouldWriteIsRead) {
  testsupport::TempDir dir;
  const fs::path good = dir / "good.xml";
  // The mode is set explicitly after writing, so the process umask cannot change the outcome.
  testsupport::WriteFile(good, "settings");
  ::chmod(good.c_str(), 0644);
  std::vector<uint8_t> bytes;
  std::string reason;
  ASSERT_EQ(ReadTrustedFile(good.string(), &bytes, &reason), kTrusted);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "settings");
  EXPECT_EQ(ReadTrustedFile((dir / "missing.xml").string(), &bytes, &reason), kTrustMissing);

  const fs::path writable = dir / "writable.xml";
  testsupport::WriteFile(writable, "x");
  ::chmod(writable.c_str(), 0664);
  EXPECT_EQ(ReadTrustedFile(writable.string(), &bytes, &reason), kUntrusted);
  EXPECT_EQ(reason, "others may write it");
  // A refused file must leave no bytes behind, even though the same vector held content earlier.
  EXPECT_TRUE(bytes.empty());

  fs::create_symlink(good, dir / "link.xml");
  EXPECT_EQ(ReadTrustedFile((dir / "link.xml").string(), &bytes, &reason), kUntrusted);
  // This gives good.xml itself a second link, so its accepted read has to come before.
  fs::create_hard_link(good, dir / "hard.xml");
  EXPECT_EQ(ReadTrustedFile((dir / "hard.xml").string(), &bytes, &reason), kUntrusted);
  EXPECT_EQ(ReadTrustedFile(dir.path().string(), &bytes, &reason), kUntrusted);

  // Giving a file to another user normally needs root, so other runs skip this case.
  if (::geteuid() == 0) {
    const fs::path foreign = dir / "foreign.xml";
    testsupport::WriteFile(foreign, "x");
    ::chmod(foreign.c_str(), 0644);
    ASSERT_EQ(::chown(foreign.c_str(), 65534, 65534), 0);
    EXPECT_EQ(ReadTrustedFile(foreign.string(), &bytes, &reason), kUntrusted);
    EXPECT_EQ(reason, "it belongs to another user");
    EXPECT_TRUE(IsOwnedByAnotherUser(foreign.string()));
  }
  EXPECT_FALSE(IsOwnedByAnotherUser(good.string()));
  // A missing file counts as not foreign.
  EXPECT_FALSE(IsOwnedByAnotherUser((dir / "missing.xml").string()));
}

}  // namespace
}  // namespace instlogic
