// The installer's own files (XML documents and ini files) saved while the disk fails on purpose:
// the save reports the failure and the old file stays whole, with no temporary file left beside it.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "IniFile.h"
#include "TestText.h"
#include "XmlWriter.h"
#include "fault_file_system.h"
#include "file_system.h"
#include "testsupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::FaultFileSystem;
using testsupport::FsCall;

// One way for the disk to fail; arrange is a plain function pointer, so the lambdas in the table
// must not capture anything.
struct Fault {
  const char* name;
  void (*arrange)(FaultFileSystem&);
};

const Fault kFaults[] = {
    {"disk full after a few bytes", [](FaultFileSystem& f) { f.SetDiskRoom(5); }},
    {"write fails", [](FaultFileSystem& f) { f.FailAfter(FsCall::kWrite, 0, EIO, true); }},
    {"fsync fails", [](FaultFileSystem& f) { f.FailAfter(FsCall::kSync, 0, EIO, true); }},
    {"rename fails", [](FaultFileSystem& f) { f.FailAfter(FsCall::kRename, 0, EROFS, true); }},
};

// Counts the direct entries only; a default-made directory_iterator is the end.
size_t EntriesIn(const fs::path& folder) {
  return static_cast<size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// Each fault gets a folder of its own, so the entry count after one failure is not touched by
// another.
TEST(FailedSave, XmlDocumentKeepsTheOldFile) {
  for (const Fault& fault : kFaults) {
    SCOPED_TRACE(fault.name);
    testsupport::TempDir dir;
    const fs::path path = dir / "registry.xml";
    // The old document is saved on the working file system, before the fault is set up.
    ASSERT_TRUE(SaveXmlDocument(WP(path), Bytes("<?xml version=\"1.0\"?>\n<old/>\n")));
    {
      FaultFileSystem faulty;
      fault.arrange(faulty);
      platform::files::ScopedFileSystem seam(faulty);
      EXPECT_FALSE(SaveXmlDocument(WP(path), Bytes("<?xml version=\"1.0\"?>\n<new>" + std::string(9000, 'n') + "</new>\n")));
    }
    // Read after the seam has gone out of scope, so the check itself no longer runs under the
    // fault.
    EXPECT_EQ(testsupport::ReadFile(path), "<?xml version=\"1.0\"?>\n<old/>\n");
    EXPECT_EQ(EntriesIn(dir.path()), 1u);
  }
}

TEST(FailedSave, IniValueKeepsTheOldFile) {
  const std::string old = "[Main]\r\nName=old\r\n";
  for (const Fault& fault : kFaults) {
    SCOPED_TRACE(fault.name);
    testsupport::TempDir dir;
    const fs::path path = dir / "setup.ini";
    testsupport::WriteFile(path, old);
    // Declared outside the block so that the result outlives the seam and is checked once it is
    // gone.
    platform::WinError error;
    {
      FaultFileSystem faulty;
      fault.arrange(faulty);
      platform::files::ScopedFileSystem seam(faulty);
      error = WriteIniValue(path.string(), u"Main", u"Name", u"a new and longer value");
    }
    EXPECT_NE(error, platform::kErrorSuccess);
    EXPECT_EQ(testsupport::ReadFile(path), old);
    // Only setup.ini itself may be left; a second entry would be a temporary file.
    EXPECT_EQ(EntriesIn(dir.path()), 1u);
  }
}

}  // namespace
