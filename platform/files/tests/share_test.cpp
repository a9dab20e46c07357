// Share modes between holders: in one process, between processes, after a crash, under a race.
#include <sys/stat.h>

#include <atomic>
#include <fstream>
#include <set>
#include <sstream>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "files.h"
#include "holder.h"
#include "testsupport.h"

namespace platform::files {
namespace {

using test_helpers::Holder;

constexpr Access R = kGenericRead;
constexpr Access W = kGenericWrite;
constexpr Access RW = kGenericRead | kGenericWrite;
constexpr Access D = kDelete;
// Asking for attributes alone takes no part in the share check: the table expects success next to
// an exclusive holder in either order.
constexpr Access A = kReadAttributes;
constexpr ShareMode SR = kShareRead;
constexpr ShareMode SW = kShareWrite;
constexpr ShareMode SD = kShareDelete;

// The second open succeeds if each side's access is within the other's share mode. With a first
// holder R sharing SR, a second W sharing SR | SW is refused because SR does not cover W. With R
// sharing SR | SW and then W sharing SR, both directions fit.
struct ShareCase {
  const char* name;
  Access first_access;
  ShareMode first_share;
  Access second_access;
  ShareMode second_share;
  WinError expected;  // of the second open, as Windows answers it
  // Delete-on-close counts as asking for delete: the row that sets it asks only for R, yet is
  // refused by a reader that does not share delete.
  OpenFlags second_flags = 0;
};

// Each row: the first holder keeps the file open while the second tries.
const ShareCase kShareCases[] = {
    {"readers sharing read", R, SR, R, SR, kErrorSuccess},
    {"writer after reader that shares only read", R, SR, W, SR | SW, kErrorSharingViolation},
    {"reader that denies read after reader", R, SR, R, SW, kErrorSharingViolation},
    {"writer sharing read after reader sharing write", R, SR | SW, W, SR, kErrorSuccess},
    {"reader sharing write after writer sharing read", W, SR, R, SW, kErrorSuccess},
    {"second writer when the first does not share write", W, SR, W, SR | SW, kErrorSharingViolation},
    {"two read-write holders sharing both", RW, SR | SW, RW, SR | SW, kErrorSuccess},
    {"reader that does not share write after a writer", RW, SR | SW, R, SR, kErrorSharingViolation},
    {"anything after an exclusive holder", R, kShareNone, R, kShareAll, kErrorSharingViolation},
    {"exclusive after a holder sharing everything", R, kShareAll, R, kShareNone, kErrorSharingViolation},
    {"attributes only after an exclusive holder", RW, kShareNone, A, kShareNone, kErrorSuccess},
    {"exclusive after an attributes-only holder", A, kShareNone, RW, kShareNone, kErrorSuccess},
    {"reader not sharing delete after a deleter", D, SR | SW, R, SR | SW, kErrorSharingViolation},
    {"reader sharing delete after a deleter", D, kShareAll, R, kShareAll, kErrorSuccess},
    {"deleter after a reader not sharing delete", R, SR | SW, D, kShareAll, kErrorSharingViolation},
    {"deleter after a reader sharing delete", R, kShareAll, D, kShareAll, kErrorSuccess},
    {"delete-on-close after a reader not sharing delete", R, SR | SW, R, kShareAll, kErrorSharingViolation,
     kFlagDeleteOnClose},
    {"write-only after a reader sharing write", R, SR | SW, W, kShareAll, kErrorSuccess},
};

class ShareModes : public ::testing::Test {
 protected:
  void SetUp() override { testsupport::WriteFile(path_, "content"); }
  testsupport::TempDir dir_;
  // Must stay below dir_, because members are initialized in the order they are declared and this
  // one uses the folder.
  std::string path_ = (dir_ / "shared.dat").string();
};

// Both handles belong to one process, so this also shows that a process is checked against its own
// handles.
TEST_F(ShareModes, SecondHandleInThisProcess) {
  for (const auto& c : kShareCases) {
    SCOPED_TRACE(c.name);
    OpenResult first = OpenFile(path_, c.first_access, c.first_share, Disposition::kOpenExisting);
    ASSERT_TRUE(first) << first.error;
    OpenResult second = OpenFile(path_, c.second_access, c.second_share, Disposition::kOpenExisting, c.second_flags);
    EXPECT_EQ(second.error, c.expected);
    // An error and a usable file must exclude each other.
    EXPECT_EQ(second.file.IsValid(), c.expected == kErrorSuccess);
    if (second) second.file.Close();
    // A refused or closed second open must leave the content alone, and the next row needs the
    // file to exist for kOpenExisting.
    ASSERT_EQ(testsupport::ReadFile(path_), "content");
  }
}

TEST_F(ShareModes, FirstHolderInAnotherProcess) {
  // One helper process serves all rows, so each row has to end with its Close or the hold would
  // reach into the next.
  Holder holder;
  for (const auto& c : kShareCases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(holder.Open(path_, c.first_access, c.first_share, Disposition::kOpenExisting), kErrorSuccess);
    OpenResult second = OpenFile(path_, c.second_access, c.second_share, Disposition::kOpenExisting, c.second_flags);
    EXPECT_EQ(second.error, c.expected);
    if (second) second.file.Close();
    ASSERT_EQ(holder.Close(), kErrorSuccess);
  }
}

TEST_F(ShareModes, SecondOpenerInAnotherProcess) {
  Holder second;
  for (const auto& c : kShareCases) {
    SCOPED_TRACE(c.name);
    OpenResult first = OpenFile(path_, c.first_access, c.first_share, Disposition::kOpenExisting);
    ASSERT_TRUE(first) << first.error;
    // The roles are turned round: this process holds the file and the helper is the one that gets
    // the answer.
    EXPECT_EQ(second.Open(path_, c.second_access, c.second_share, Disposition::kOpenExisting, c.second_flags),
              c.expected);
    // Close is expected to succeed even in rows where the open was refused and nothing is held.
    ASSERT_EQ(second.Close(), kErrorSuccess);
    // A delete-on-close open that succeeds takes the file away at Close, so it is written again
    // for the next row.
    if (c.second_flags & kFlagDeleteOnClose && c.expected == kErrorSuccess) testsupport::WriteFile(path_, "content");
  }
}

// The kernel's own list of locks shows what a holder publishes, and where: shared OFD locks on
// the "holds" and "denies" bytes at 2^62, far from any data.
TEST_F(ShareModes, PublishedLocksAsTheKernelListsThem) {
  std::ifstream probe("/proc/locks");
  if (!probe) GTEST_SKIP() << "no /proc/locks";
  struct stat st{};
  ASSERT_EQ(stat(path_.c_str(), &st), 0);
  // The kernel prints the file as major:minor:inode. The colon and the space fence the number in,
  // so inode 12 matches neither 312 nor 123.
  const std::string inode = ":" + std::to_string(st.st_ino) + " ";
  auto published = [&] {
    std::set<std::string> bytes;
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
      // Lines with "->" are requests waiting for a lock, not locks that are held.
      if (line.find(inode) == std::string::npos || line.find("->") != std::string::npos) continue;
      std::istringstream in(line);
      std::string number, kind, advisory, type, pid, device;
      unsigned long long start = 0, end = 0;
      in >> number >> kind >> advisory >> type >> pid >> device >> start >> end;
      // The kernel may merge neighbouring locks of one holder into a range, so ranges are split
      // into bytes: 2^62+4 to 2^62+5 gives "+4" and "+5". The limit of 16 keeps a very long range
      // from filling the set.
      for (unsigned long long b = start; b <= end && b - start < 16; ++b)
        bytes.insert(kind + " " + type + " +" + std::to_string(b - (1ULL << 62)));
    }
    return bytes;
  };
  OpenResult reader = OpenFile(path_, R, SR, Disposition::kOpenExisting);
  ASSERT_TRUE(reader);
  // Holds read (+0); denies write (+4) and delete (+5).
  EXPECT_EQ(published(), (std::set<std::string>{"OFDLCK READ +0", "OFDLCK READ +4", "OFDLCK READ +5"}));
  // Kept open, so that any lock it published would appear in the count below.
  OpenResult attributes = OpenFile(path_, A, kShareNone, Disposition::kOpenExisting);
  ASSERT_TRUE(attributes);
  // Refused because the reader shares neither delete nor write, although this opener would share
  // everything.
  OpenResult deleter = OpenFile(path_, D | W, SR | SW | SD, Disposition::kOpenExisting);
  EXPECT_EQ(deleter.error, kErrorSharingViolation);
  EXPECT_EQ(published().size(), 3u) << "neither the attribute holder nor the refused opener publishes";
  reader.file.Close();
  // The attribute holder is still open here, so the empty list also confirms that the three locks
  // were the reader's alone.
  EXPECT_TRUE(published().empty());
}

TEST_F(ShareModes, EveryHolderCounts) {
  OpenResult reader = OpenFile(path_, R, SR | SW, Disposition::kOpenExisting);
  ASSERT_TRUE(reader);
  Holder writer;
  ASSERT_EQ(writer.Open(path_, W, SR | SW, Disposition::kOpenExisting), kErrorSuccess);
  // Shares read with the reader, but not write with the writer in the other process.
  EXPECT_EQ(OpenFile(path_, R, SR, Disposition::kOpenExisting).error, kErrorSharingViolation);
  ASSERT_EQ(writer.Close(), kErrorSuccess);
  // The temporary result closes its file at the end of the statement, so it does not stand in the
  // way of the later opens.
  EXPECT_EQ(OpenFile(path_, R, SR, Disposition::kOpenExisting).error, kErrorSuccess);
  reader.file.Close();
  // An exclusive open works only now that both holders are gone.
  EXPECT_EQ(OpenFile(path_, RW, kShareNone, Disposition::kOpenExisting).error, kErrorSuccess);
}

TEST_F(ShareModes, AFileInUseElsewhereIsNotDeletedMovedOrReplaced) {
  Holder holder;
  ASSERT_EQ(holder.Open(path_, R, SR | SW, Disposition::kOpenExisting), kErrorSuccess);
  // Deleting, moving and replacing each take the name away from the file, so a holder that shares
  // only read and write blocks all three.
  EXPECT_EQ(DeleteFile(path_), kErrorSharingViolation);
  EXPECT_EQ(MoveFile(path_, path_ + ".moved"), kErrorSharingViolation);
  EXPECT_EQ(WriteFileAtomically(path_, "replaced"), kErrorSharingViolation);
  EXPECT_EQ(testsupport::ReadFile(path_), "content");
  // This open takes the place of the helper's earlier one; if the old hold had stayed, the two
  // calls below would still be refused.
  ASSERT_EQ(holder.Open(path_, R, kShareAll, Disposition::kOpenExisting), kErrorSuccess);
  EXPECT_EQ(WriteFileAtomically(path_, "replaced"), kErrorSuccess);
  // The helper still holds the file that was replaced, while the name now belongs to a new one
  // that nobody has open.
  EXPECT_EQ(DeleteFile(path_), kErrorSuccess);
}

TEST_F(ShareModes, ClosingOrDyingReleasesTheFile) {
  {
    OpenResult first = OpenFile(path_, RW, kShareNone, Disposition::kOpenExisting);
    ASSERT_TRUE(first);
    EXPECT_EQ(OpenFile(path_, R, kShareAll, Disposition::kOpenExisting).error, kErrorSharingViolation);
    OpenResult moved = std::move(first);  // the share mode moves with the handle
    // Moving the result must not release the file, even though the object that opened it no longer
    // owns it.
    EXPECT_EQ(OpenFile(path_, R, kShareAll, Disposition::kOpenExisting).error, kErrorSharingViolation);
    EXPECT_EQ(moved.file.Close(), kErrorSuccess);
    EXPECT_EQ(OpenFile(path_, R, kShareAll, Disposition::kOpenExisting).error, kErrorSuccess);
  }
  Holder holder;
  ASSERT_EQ(holder.Open(path_, RW, kShareNone, Disposition::kOpenExisting), kErrorSuccess);
  EXPECT_EQ(OpenFile(path_, R, kShareAll, Disposition::kOpenExisting).error, kErrorSharingViolation);
  // The process gets no chance to close anything, so the release rests on the kernel dropping the
  // locks with its descriptors. The next open does not retry, so they must be gone when Kill
  // returns.
  holder.Kill();
  EXPECT_EQ(OpenFile(path_, R, kShareAll, Disposition::kOpenExisting).error, kErrorSuccess);
}

TEST_F(ShareModes, CreateAlwaysDoesNotTruncateAFileInUse) {
  OpenResult reader = OpenFile(path_, R, SR, Disposition::kOpenExisting);
  ASSERT_TRUE(reader);
  // Asks only for read access, but truncating is a write the holder does not share.
  EXPECT_EQ(OpenFile(path_, R, kShareAll, Disposition::kCreateAlways).error, kErrorSharingViolation);
  EXPECT_EQ(OpenFile(path_, W, kShareAll, Disposition::kTruncateExisting).error, kErrorSharingViolation);
  // The share check has to come before the truncation; the other way round, a refused open would
  // already have emptied the file.
  EXPECT_EQ(testsupport::ReadFile(path_), "content");
}

TEST_F(ShareModes, RacingExclusiveOpenersNeverBothWin) {
  // holders counts the threads inside the hold at this moment, while overlaps and wins only grow.
  std::atomic<int> holders{0};
  std::atomic<int> overlaps{0};
  std::atomic<int> wins{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 100; ++i) {
        OpenResult opened = OpenFile(path_, RW, kShareNone, Disposition::kOpenExisting);
        // A refused try is dropped and not repeated, so the four threads make 400 tries in all.
        if (!opened) continue;
        // fetch_add returns the value before the addition, so anything but 0 means another thread
        // was already holding the file.
        if (holders.fetch_add(1) != 0) overlaps.fetch_add(1);
        wins.fetch_add(1);
        std::this_thread::sleep_for(std::chrono::microseconds(50));  // hold long enough to meet a rival
        // Counted down while the file is still open, as opened closes at the end of the iteration.
        // In the other order a rival could open in between and be taken for an overlap.
        holders.fetch_sub(1);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(overlaps.load(), 0);
  // Without this, a run in which every open was refused would pass with no overlap.
  EXPECT_GT(wins.load(), 0);
}

}  // namespace
}  // namespace platform::files
