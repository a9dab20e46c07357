// Nothing lost when a commit is cut off, and damaged files give errors, never crashes or hangs.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>

#include "file_system.h"
#include "storage.h"
#include "test_util.h"
#include "fault_file_system.h"
#include "testsupport.h"

namespace storage_test {
namespace {

using testsupport::TempDir;
using Tree = std::map<std::u16string, std::string>;

// A short description of a tree for failure messages.
std::string Describe(const Tree& tree) {
  // Each entry reads name=size:hash, with the hash cut to at most five digits, so two streams of
  // equal length but different bytes still look different in the message.
  std::string out;
  for (const auto& [name, data] : tree) {
    out += platform::text::U8(name) + "=" + std::to_string(data.size()) + ":" +
           std::to_string(std::hash<std::string>{}(data) % 100000) + " ";
  }
  return out;
}

// Reads every stream below a storage into path -> content; the first failure ends the walk.
HRESULT Walk(Storage& storage, const std::u16string& prefix, Tree* tree) {
  // The walk goes depth first. A storage is recorded under its path with a trailing slash and
  // empty content, so an empty storage still counts when two trees are compared, and it can't be
  // confused with a stream of the same name.
  std::vector<StatStg> elements;
  HRESULT hr = storage.EnumElements(&elements);
  if (Failed(hr)) return hr;
  for (const StatStg& e : elements) {
    if (e.type == STGTY_STORAGE) {
      StoragePtr child;
      // A failure to open or walk the child is held in hr and returned only after the storage
      // itself has been put into the tree.
      hr = storage.OpenStorage(e.name, kChildRead, &child);
      if (Succeeded(hr)) hr = Walk(*child, prefix + e.name + u"/", tree);
      (*tree)[prefix + e.name + u"/"] = "";
    } else {
      std::string data = ReadStream(storage, e.name);
      // ReadStream reports a failure as text such as "<error 80030002>" in place of the content.
      // The original code is dropped here, and each unreadable stream counts as a corrupt file.
      if (data.rfind("<error ", 0) == 0) return STG_E_DOCFILECORRUPT;
      (*tree)[prefix + e.name] = data;
    }
    if (Failed(hr)) return hr;
  }
  return S_OK;
}

// The bytes go into a new MemoryDevice, so the result depends on them alone and not on state left
// in the storage that wrote them. After a failure the tree keeps what was found up to that point.
HRESULT OpenAndWalk(const std::string& bytes, Tree* tree) {
  StoragePtr root;
  HRESULT hr = StgOpenStorageOnDevice(std::make_shared<MemoryDevice>(bytes), STGM_READ, &root);
  if (Failed(hr)) return hr;
  return Walk(*root, u"", tree);
}

// A memory device that stops like a killed process at its Nth write (or size change): that
// write lands only in part and nothing after it lands at all. Syncs count as writes too.
class CrashingDevice : public MemoryDevice {
 public:
  // crash_at counts from zero: 0 makes the first write fail, and -1 gives a device that runs
  // through, because the counter starts below zero and only moves further away from it.
  CrashingDevice(std::string bytes, long crash_at) : MemoryDevice(std::move(bytes)), left_(crash_at) {}
  HRESULT WriteAt(uint64_t offset, const void* data, size_t size) override {
    if (Crash()) {
      // A torn write: the first half of a data write lands. The header is one 512-byte sector,
      // which the disk writes whole or not at all.
      if (offset != 0 && size > 1) MemoryDevice::WriteAt(offset, data, size / 2);
      // The caller sees a write error while half of the data may be on the device. The next calls
      // fail as well, because Crash() stays true from here on.
      return STG_E_WRITEFAULT;
    }
    // Crash() has already counted this write, so the stored number starts at one: a header that is
    // the twelfth operation gives 12. If the header is written several times, the last write is
    // the one kept.
    if (offset == 0) header_write_ = count_;
    return MemoryDevice::WriteAt(offset, data, size);
  }
  HRESULT SetSize(uint64_t size) override { return Crash() ? STG_E_WRITEFAULT : MemoryDevice::SetSize(size); }
  HRESULT Sync() override { return Crash() ? STG_E_WRITEFAULT : S_OK; }
  long count() const { return count_; }
  long header_write() const { return header_write_; }

 private:
  // With crash_at 2, left_ goes 2, 1, 0: the first two calls pass, the third finds 0 and crashes.
  // Later calls return before the increment, so count_ stays at 3, the operation that failed.
  bool Crash() {
    if (crashed_) return true;
    ++count_;
    if (left_-- == 0) crashed_ = true;
    return crashed_;
  }
  long left_;
  long count_ = 0;
  long header_write_ = -1;
  bool crashed_ = false;
};

// Builds the committed file that the tests start from. "big" and "doomed" are over the 4096-byte
// limit of the mini stream and get sectors of their own, while "small" and "Version" live in the
// mini stream, so later changes and damage can reach both kinds of storage.
std::string BaseFile() {
  auto device = std::make_shared<MemoryDevice>();
  StoragePtr root, sub;
  EXPECT_EQ(StgCreateDocfileOnDevice(device, STGM_CREATE | STGM_TRANSACTED | kRootWrite, &root), S_OK);
  EXPECT_EQ(root->CreateStorage(u"sub", kChild, &sub), S_OK);
  EXPECT_EQ(WriteStream(*sub, u"big", Pattern(20000, 1)), S_OK);
  EXPECT_EQ(WriteStream(*sub, u"small", Pattern(300, 2)), S_OK);
  EXPECT_EQ(WriteStream(*root, u"doomed", Pattern(9000, 3)), S_OK);
  EXPECT_EQ(WriteStream(*root, u"Version", "v1"), S_OK);
  // The root is transacted, so without this commit none of the elements above would be in the
  // returned bytes.
  EXPECT_EQ(root->Commit(STGC_DEFAULT), S_OK);
  root.reset();
  sub.reset();
  return device->bytes();
}

// The changes of one save: overwrite inside committed streams (big and mini), remove, add.
// Returns false as soon as a call fails.
bool ApplyChanges(Storage& root) {
  StoragePtr sub;
  StreamPtr big, small;
  if (Failed(root.OpenStorage(u"sub", kChild, &sub))) return false;
  if (Failed(sub->OpenStream(u"big", kChild, &big))) return false;
  // The patch covers bytes 5000 to 10999. With 512-byte sectors it begins inside the tenth sector
  // of the stream and ends inside the twenty-second, so both of these must mix old and new bytes.
  if (Failed(big->Seek(5000, STREAM_SEEK_SET, nullptr))) return false;
  const std::string patch = Pattern(6000, 4);
  if (Failed(big->Write(patch.data(), static_cast<uint32_t>(patch.size()), nullptr))) return false;
  if (Failed(sub->OpenStream(u"small", kChild, &small))) return false;
  if (Failed(small->Write("SMALL", 5, nullptr))) return false;
  if (Failed(root.DestroyElement(u"doomed"))) return false;
  // This stream needs 98 sectors while "doomed" had only 18, so the save can't get by with the
  // space of the removed stream.
  if (Failed(WriteStream(root, u"added", Pattern(50000, 5)))) return false;
  if (Failed(WriteStream(*sub, u"added small", Pattern(200, 6)))) return false;
  if (Failed(WriteStream(root, u"Version", "v2"))) return false;
  // STGC_ONLYIFCURRENT refuses the commit if someone else has committed in the meantime. These
  // tests have a single writer, so a failure here comes from the device.
  return Succeeded(root.Commit(STGC_ONLYIFCURRENT));
}

// The save is repeated once for each possible crash point, and each time the file must open and
// hold either the complete old tree or the complete new one. A mixture of the two fails the
// comparison with both.
TEST(Robustness, CommitCutOffAtAnyWriteKeepsThePreviousContent) {
  const std::string base = BaseFile();
  Tree before, after;
  ASSERT_EQ(OpenAndWalk(base, &before), S_OK);

  // One full run to learn how many writes a save takes and what it yields.
  long total = 0;
  {
    auto device = std::make_shared<CrashingDevice>(base, -1);
    StoragePtr root;
    ASSERT_EQ(StgOpenStorageOnDevice(device, STGM_TRANSACTED | kRootWrite, &root), S_OK);
    ASSERT_TRUE(ApplyChanges(*root));
    // The storage is released before the count is read, so operations made on release are included
    // in the total.
    root.reset();
    total = device->count();
    ASSERT_EQ(OpenAndWalk(device->bytes(), &after), S_OK);
  }
  // If both trees were equal, the loop below couldn't tell a lost save from a finished one.
  ASSERT_NE(before, after);
  ASSERT_GT(total, 5);

  int kept_old = 0, got_new = 0;
  // The operations have the indexes 0 to total - 1, so the last round, with crash_at equal to
  // total, runs without a crash and must yield the new tree.
  for (long crash_at = 0; crash_at <= total; ++crash_at) {
    auto device = std::make_shared<CrashingDevice>(base, crash_at);
    StoragePtr root;
    ASSERT_EQ(StgOpenStorageOnDevice(device, STGM_TRANSACTED | kRootWrite, &root), S_OK);
    const bool reported_success = ApplyChanges(*root);
    // Releasing the storage must not repair or damage anything: after a crash the device refuses
    // whatever the release still tries to write.
    root.reset();
    Tree found;
    ASSERT_EQ(OpenAndWalk(device->bytes(), &found), S_OK) << "crash at write " << crash_at;
    if (found == before) {
      ++kept_old;
      EXPECT_FALSE(reported_success) << "a save that did not land reported success, crash at " << crash_at;
    } else {
      // The reported result isn't checked here. A commit can fail after its header has landed, for
      // instance at the sync that follows, and then the new content is in place although the
      // caller got an error.
      ++got_new;
      EXPECT_TRUE(found == after) << "crash at write " << crash_at << ": " << Describe(found);
    }
  }
  // Both outcomes must occur, otherwise the crash points didn't lie on both sides of the moment
  // when the new state takes effect.
  EXPECT_GT(kept_old, 0);
  EXPECT_GT(got_new, 0);
}

// A device over a real file that kills its own process at the Nth write.
class KillingDevice : public ByteDevice {
 public:
  // kill_at counts from zero like crash_at in CrashingDevice, so numbers measured with that device
  // can be used here. The wrapped device does the real reading and writing.
  KillingDevice(std::shared_ptr<ByteDevice> inner, long kill_at) : inner_(std::move(inner)), left_(kill_at) {}
  HRESULT ReadAt(uint64_t o, void* b, size_t s, size_t* r) override { return inner_->ReadAt(o, b, s, r); }
  // Counts writes, size changes and syncs as CrashingDevice does.
  HRESULT WriteAt(uint64_t o, const void* d, size_t s) override {
    // The tick comes before the write, so the operation that kills the process doesn't land at
    // all, not even in half as in CrashingDevice.
    Tick();
    return inner_->WriteAt(o, d, s);
  }
  HRESULT GetSize(uint64_t* s) override { return inner_->GetSize(s); }
  HRESULT SetSize(uint64_t s) override {
    Tick();
    return inner_->SetSize(s);
  }
  HRESULT Sync() override {
    Tick();
    return inner_->Sync();
  }

 private:
  void Tick() {
    // SIGKILL can't be caught, so no destructor and no exit handler gets a chance to finish the
    // file.
    if (left_-- == 0) raise(SIGKILL);
  }
  std::shared_ptr<ByteDevice> inner_;
  long left_;
};

// A dry run in memory finds the number of operations and the place of the header write. Child
// processes then do the same save on a real file and are killed at chosen points, and the parent
// reads what they left behind.
TEST(Robustness, ProcessKilledDuringCommitLeavesTheFileWhole) {
  const std::string base = BaseFile();
  Tree before, after;
  ASSERT_EQ(OpenAndWalk(base, &before), S_OK);
  long total = 0, header_write = 0;
  {
    auto device = std::make_shared<CrashingDevice>(base, -1);
    StoragePtr root;
    ASSERT_EQ(StgOpenStorageOnDevice(device, STGM_TRANSACTED | kRootWrite, &root), S_OK);
    ASSERT_TRUE(ApplyChanges(*root));
    root.reset();
    total = device->count();
    header_write = device->header_write();
    ASSERT_EQ(OpenAndWalk(device->bytes(), &after), S_OK);
  }
  TempDir dir;
  const std::string path = (dir / "job.cfb").string();
  // Kill before the first write, in the middle, right at the header, and after everything.
  for (long kill_at : {0L, total / 2, header_write - 1, header_write, total + 5}) {
    // The previous child may have changed the file, so each round starts again from the same
    // bytes.
    testsupport::WriteFile(path, base);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child leaves only through _exit. A normal return would run the rest of the test a second
    // time and let the TempDir destructor remove the folder that the parent still needs. The codes
    // 3, 4 and 5 tell which step failed.
    if (child == 0) {
      FileOpenOptions options;
      options.write = true;
      options.share = STGM_SHARE_EXCLUSIVE;
      std::shared_ptr<ByteDevice> file;
      if (Failed(OpenFileDevice(path, options, &file))) _exit(3);
      StoragePtr root;
      if (Failed(StgOpenStorageOnDevice(std::make_shared<KillingDevice>(file, kill_at),
                                        STGM_TRANSACTED | kRootWrite, &root))) {
        _exit(4);
      }
      // The storage isn't released before the exit, so the commit alone must have brought the new
      // content into the file.
      _exit(ApplyChanges(*root) ? 0 : 5);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const bool killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    // An exit with 0 is accepted too, since a kill point past the last operation is not reached.
    EXPECT_TRUE(killed || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << kill_at;
    Tree found;
    ASSERT_EQ(OpenAndWalk(testsupport::ReadFile(path), &found), S_OK) << kill_at;
    // The header write is the turning point: whatever was written before it must not show, and
    // once it is done the new tree must be complete.
    if (kill_at < header_write) {
      EXPECT_TRUE(found == before) << kill_at << ": " << Describe(found);
    } else {
      EXPECT_TRUE(found == after) << kill_at << ": " << Describe(found);
    }
  }
}

// A memory device that records its syncs and header writes in order ("S" and "H").
class SyncLogDevice : public MemoryDevice {
 public:
  HRESULT WriteAt(uint64_t offset, const void* data, size_t size) override {
    // Only writes at offset 0 are logged. "SHS" therefore says nothing about how many data writes
    // took place between the syncs.
    if (offset == 0) log_ += "H";
    return MemoryDevice::WriteAt(offset, data, size);
  }
  HRESULT Sync() override {
    log_ += "S";
    return S_OK;
  }
  // Taking the log also empties it, so each check covers only the time since the one before.
  std::string TakeLog() { return std::exchange(log_, {}); }

 private:
  std::string log_;
};

// A new file is synced by its commits only, each one syncing what it wrote before the header and
// the header after it; the empty file that creation writes needs no sync of its own.
TEST(Robustness, ANewFileIsSyncedByItsCommitsOnly) {
  for (const uint32_t mode : {0u, STGM_TRANSACTED}) {
    SCOPED_TRACE(mode ? "transacted" : "direct");
    auto device = std::make_shared<SyncLogDevice>();
    StoragePtr root, sub;
    ASSERT_EQ(StgCreateDocfileOnDevice(device, STGM_CREATE | mode | kRootWrite, &root), S_OK);
    // Creation may write a header, which would show as "H", so the check looks only for a sync.
    EXPECT_EQ(device->TakeLog().find('S'), std::string::npos);
    ASSERT_EQ(root->CreateStorage(u"sub", kChild, &sub), S_OK);
    ASSERT_EQ(WriteStream(*sub, u"big", Pattern(20000, 1)), S_OK);
    ASSERT_EQ(WriteStream(*root, u"small", Pattern(300, 2)), S_OK);
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    // The log also covers the stream writes above, so in both modes these must leave the header
    // alone and must not sync.
    EXPECT_EQ(device->TakeLog(), "SHS");
    ASSERT_EQ(WriteStream(*root, u"later", Pattern(5000, 3)), S_OK);
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
    EXPECT_EQ(device->TakeLog(), "SHS");
    sub.reset();
    root.reset();
    Tree tree;
    ASSERT_EQ(OpenAndWalk(device->bytes(), &tree), S_OK);
    // Indexing the map with a missing name yields an empty string, so a lost stream fails this
    // comparison as well.
    EXPECT_EQ(tree[u"sub/big"], Pattern(20000, 1));
    EXPECT_EQ(tree[u"later"], Pattern(5000, 3));
  }
}

// Opening and CreateStream must succeed although the device refuses each write, so neither may
// depend on one. The first large write in direct mode does reach the device, and its error must
// come back to the caller unchanged.
TEST(Robustness, WriteFailuresAreReported) {
  const std::string base = BaseFile();
  auto device = std::make_shared<CrashingDevice>(base, 0);  // the disk is full from the start
  StoragePtr root;
  ASSERT_EQ(StgOpenStorageOnDevice(device, kRootWrite, &root), S_OK);
  StreamPtr s;
  ASSERT_EQ(root->CreateStream(u"new", kChild, &s), S_OK);
  const std::string data = Pattern(10000, 1);
  EXPECT_EQ(s->Write(data.data(), static_cast<uint32_t>(data.size()), nullptr), STG_E_WRITEFAULT);
  // The commit has to fail on its own account too, so a caller that ignored the result of Write
  // still learns of the loss.
  EXPECT_EQ(root->Commit(STGC_DEFAULT), STG_E_WRITEFAULT);
}

TEST(Robustness, DiskFullDuringASaveIsReportedAndLosesNothing) {
  TempDir dir;
  const std::string path = (dir / "full.cfb").string();
  testsupport::WriteFile(path, BaseFile());
  Tree before;
  ASSERT_EQ(OpenAndWalk(testsupport::ReadFile(path), &before), S_OK);
  bool saw_full = false;
  {
    testsupport::FaultFileSystem disk;
    disk.SetDiskRoom(30000);
    // The fault file system is in force for this block only. The storage and the stream are
    // declared after it, so they are destroyed while it is still installed.
    platform::files::ScopedFileSystem scoped(disk);
    StoragePtr root;
    ASSERT_EQ(StgOpenStorage(P(path).c_str(), STGM_TRANSACTED | kRootWrite, &root), S_OK);
    StreamPtr stream;
    ASSERT_EQ(root->CreateStream(u"big", kChild, &stream), S_OK);
    const std::string data = Pattern(100000, 1);
    const HRESULT write = stream->Write(data.data(), static_cast<uint32_t>(data.size()), nullptr);
    // The commit is tried even though the write has failed. Whatever it returns, the file must
    // keep its old content, which is compared after the block.
    const HRESULT commit = root->Commit(STGC_DEFAULT);
    saw_full = write == STG_E_MEDIUMFULL;
    EXPECT_TRUE(Failed(commit) || Failed(write));
  }
  EXPECT_TRUE(saw_full);
  Tree after;
  ASSERT_EQ(OpenAndWalk(testsupport::ReadFile(path), &after), S_OK);
  EXPECT_TRUE(after == before) << Describe(after);
}

// ---- damaged files ----

uint32_t Get32(const std::string& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}
void Put32(std::string& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }
void Put64(std::string& b, size_t at, uint64_t v) { std::memcpy(b.data() + at, &v, 8); }
// The header takes the first 512 bytes, so sector 0 starts at 512 and sector 3 at 2048.
size_t SectorAt(uint32_t sector) { return (size_t{sector} + 1) * 512; }
// Offset of the FAT entry of a sector (all test files fit in their first FAT sector).
size_t FatEntry(const std::string& b, uint32_t sector) { return SectorAt(Get32(b, 76)) + 4 * sector; }
// Offset of the directory entry with that (ASCII) name.
size_t EntryOf(const std::string& b, const std::string& name) {
  // Directory entries are 128 bytes long and sectors start at multiples of 512, so steps of 128
  // meet each entry. The length at offset 64 is in bytes and includes the terminator: "big" gives
  // (3 + 1) * 2 = 8. Type 1 at offset 66 is a storage, 2 a stream.
  for (size_t at = 512; at + 128 <= b.size(); at += 128) {
    if (static_cast<uint8_t>(b[at + 64]) != (name.size() + 1) * 2 || (b[at + 66] != 1 && b[at + 66] != 2)) continue;
    std::string n;
    for (size_t k = 0; k < name.size(); ++k) n.push_back(b[at + 2 * k]);
    if (n == name) return at;
  }
  ADD_FAILURE() << "no entry " << name;
  return 0;
}

TEST(Robustness, DamagedFilesGiveErrors) {
  // Root: "sub" storage with "big" (20000) and "small" (300), "doomed" (9000), "Version".
  const std::string base = BaseFile();
  // The file has fewer than 120 sectors even with the header counted, so sector number 120, used
  // in a case below, lies past its end but still inside the 128 entries of one FAT sector.
  ASSERT_LT(base.size(), 120u * 512);
  const uint32_t big_start = Get32(base, EntryOf(base, "big") + 116);
  const uint32_t dir_start = Get32(base, 48);
  // In a directory entry the damage hits the left sibling at 68, the child at 76, the start sector
  // at 116 and the size at 120. In the header it hits the version at 26, the FAT sector count at
  // 44 and the DIFAT fields at 68 and 72.
  const std::vector<std::pair<const char*, std::function<void(std::string&)>>> cases = {
      {"empty file", [](std::string& b) { b.clear(); }},
      {"cut inside the signature", [](std::string& b) { b.resize(5); }},
      {"cut inside the header", [](std::string& b) { b.resize(300); }},
      {"header only", [](std::string& b) { b.resize(512); }},
      {"cut in half", [](std::string& b) { b.resize(b.size() / 2 / 512 * 512); }},
      {"unknown version", [](std::string& b) { b[26] = 5; }},
      {"FAT chain loops", [&](std::string& b) { Put32(b, FatEntry(b, big_start + 3), big_start); }},
      {"FAT chain runs out of the file", [&](std::string& b) { Put32(b, FatEntry(b, big_start + 3), 120); }},
      {"FAT chain runs out of the table", [&](std::string& b) { Put32(b, FatEntry(b, big_start + 3), 0x7FFFFFF0); }},
      {"stream starts out of range", [](std::string& b) { Put32(b, EntryOf(b, "big") + 116, 0xFFFFFF00); }},
      {"stream size past the end of the file", [](std::string& b) { Put64(b, EntryOf(b, "big") + 120, 20000000); }},
      {"mini stream sector out of range", [](std::string& b) { Put32(b, EntryOf(b, "small") + 116, 100000); }},
      {"directory chain loops", [&](std::string& b) { Put32(b, FatEntry(b, dir_start), dir_start); }},
      {"directory tree loops to the root", [](std::string& b) { Put32(b, EntryOf(b, "doomed") + 68, 0); }},
      {"directory tree loops into a storage", [](std::string& b) {
         // "sub" (entry 1, the first one created) becomes a sibling of its own child.
         Put32(b, EntryOf(b, "big") + 68, 1);
       }},
      {"directory child out of range", [](std::string& b) { Put32(b, EntryOf(b, "sub") + 76, 5000); }},
      {"FAT sector count beyond the file", [](std::string& b) { Put32(b, 44, 100000); }},
      {"DIFAT chain out of range", [](std::string& b) {
         // The header lists at most 109 FAT sectors, so a count of 110 forces the reader to follow
         // the DIFAT chain. The file is enlarged to 200 sectors so that this count isn't rejected
         // merely for exceeding the file.
         Put32(b, 44, 110);
         Put32(b, 68, 0xFFFFFF00);
         Put32(b, 72, 1);
         b.resize(200 * 512);
       }},
  };
  for (const auto& [what, damage] : cases) {
    std::string bytes = base;
    damage(bytes);
    Tree tree;
    // The damage may be noticed on opening or only while the streams are read, so both steps count
    // as one.
    const HRESULT hr = OpenAndWalk(bytes, &tree);
    EXPECT_TRUE(hr == STG_E_DOCFILECORRUPT || hr == STG_E_INVALIDHEADER || hr == STG_E_FILEALREADYEXISTS)
        << what << ": " << std::hex << hr;
  }
}

}  // namespace
}  // namespace storage_test

namespace storage_test {
namespace {

// Damage that leaves the file readable but would let a save hand out a sector that a stream
// still uses: opening it for writing is refused, reading still works.
TEST(Robustness, FilesWithSectorsInUseTwiceOpenOnlyForReading) {
  const std::string base = BaseFile();
  const uint32_t big_start = Get32(base, EntryOf(base, "big") + 116);
  const std::vector<std::pair<const char*, std::function<void(std::string&)>>> cases = {
      {"cut-off file whose mini stream starts in a free sector", [](std::string& b) {
         // This case throws the base file away and uses a stored file instead.
         b = testsupport::ReadFile(std::string(HAL_TEST_DATA_DIR) + "/tests/data/root_chain_in_free_sector.cfb");
       }},
      {"two streams share sectors", [&](std::string& b) {
         // The FAT entry of the first sector of "big" names its second one, and "doomed" is made
         // to start there. Its 18 sectors fit into the 39 that remain of the chain, so the chain
         // isn't too short for its size.
         Put32(b, EntryOf(b, "doomed") + 116, Get32(b, FatEntry(b, big_start)));
       }},
      {"two mini streams share mini sectors", [](std::string& b) {
         Put32(b, EntryOf(b, "Version") + 116, Get32(b, EntryOf(b, "small") + 116));
       }},
      {"a stream's chain runs into a free sector", [&](std::string& b) {
         // The inner lookup gives the second sector of "big". Its own FAT entry is then marked
         // free, so the chain arrives at a sector that an allocation could hand out.
         Put32(b, FatEntry(b, Get32(b, FatEntry(b, big_start))), 0xFFFFFFFF);
       }},
  };
  for (const auto& [what, damage] : cases) {
    std::string bytes = base;
    damage(bytes);
    StoragePtr root;
    EXPECT_EQ(StgOpenStorageOnDevice(std::make_shared<MemoryDevice>(bytes), STGM_READ, &root), S_OK) << what;
    // Direct and transacted writing must both refuse the file, since either would allocate
    // sectors.
    for (uint32_t mode : {STGM_TRANSACTED | kRootWrite, kRootWrite}) {
      root.reset();
      EXPECT_EQ(StgOpenStorageOnDevice(std::make_shared<MemoryDevice>(bytes), mode, &root), STG_E_DOCFILECORRUPT)
          << what << " mode " << std::hex << mode;
    }
  }
}

TEST(Robustness, FatSectorThatTheFatCallsFreeIsNotReused) {
  std::string bytes = BaseFile();
  // Offset 76 of the header holds the number of the first FAT sector. Its own entry in the table
  // is set to free, so an allocator that trusted the table alone could put stream data over the
  // FAT.
  Put32(bytes, FatEntry(bytes, Get32(bytes, 76)), 0xFFFFFFFF);
  for (uint32_t mode : {STGM_TRANSACTED | kRootWrite, kRootWrite}) {
    auto device = std::make_shared<MemoryDevice>(bytes);
    {
      StoragePtr root;
      ASSERT_EQ(StgOpenStorageOnDevice(device, mode, &root), S_OK);
      // The save asks for far more than one sector, which gives it reason to take up any sector
      // that looks free.
      ASSERT_TRUE(ApplyChanges(*root));
    }
    Tree tree;
    // Had the FAT been overwritten, the chains would be broken and this walk or the comparisons
    // below would fail.
    ASSERT_EQ(OpenAndWalk(device->bytes(), &tree), S_OK) << std::hex << mode;
    EXPECT_EQ(tree[u"added"], Pattern(50000, 5));
    EXPECT_EQ(tree[u"sub/added small"], Pattern(200, 6));
    EXPECT_EQ(tree[u"Version"], "v2");
  }
}

}  // namespace
}  // namespace storage_test
