// Behaviour of storages and streams: the tree, names, modes, sharing, transactions, copying.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "files.h"
#include "storage.h"
#include "test_util.h"
#include "testsupport.h"

namespace storage_test {
namespace {

using testsupport::TempDir;
namespace fs = std::filesystem;

// The tree is written through one set of handles, released, and read back through new ones, so
// what is checked comes from the file.
TEST(Storage, TreeOfStoragesAndStreamsSurvivesReopening) {
  TempDir dir;
  const std::u16string path = P(dir / "tree.cfb");
  // 100 and 4095 bytes stay below the 4096-byte limit of the mini stream, the second just barely.
  // 70000 bytes take 137 sectors of 512 bytes, more than the 128 entries that one FAT sector can
  // describe.
  const std::string small = Pattern(100, 1), edge = Pattern(4095, 2), big = Pattern(70000, 3);
  {
    StoragePtr root, a, b;
    ASSERT_EQ(StgCreateDocfile(path.c_str(), STGM_CREATE | kRootWrite, &root), S_OK);
    ASSERT_EQ(WriteStream(*root, u"Version", small), S_OK);
    ASSERT_EQ(root->CreateStorage(u"MiscellaneousData", kChild, &a), S_OK);
    ASSERT_EQ(WriteStream(*a, u"Job Details", edge), S_OK);
    ASSERT_EQ(a->CreateStorage(u"Grüße ΔΣ", kChild, &b), S_OK);
    ASSERT_EQ(WriteStream(*b, u"big", big), S_OK);
    ASSERT_EQ(WriteStream(*b, u"empty", ""), S_OK);
    ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
  }
  StoragePtr root, a, b;
  ASSERT_EQ(StgOpenStorage(path.c_str(), STGM_READ | STGM_SHARE_DENY_WRITE, &root), S_OK);
  EXPECT_EQ(ReadStream(*root, u"Version"), small);
  ASSERT_EQ(root->OpenStorage(u"miscellaneousdata", kChildRead, &a), S_OK);  // any case
  EXPECT_EQ(ReadStream(*a, u"Job Details"), edge);
  // Case is folded character by character, so "SS" doesn't match "ß". The next line keeps the "ß"
  // and changes only letters that have a one-to-one counterpart, which does match.
  ASSERT_EQ(a->OpenStorage(u"GRÜSSE ΔΣ", kChildRead, &b), STG_E_FILENOTFOUND);
  ASSERT_EQ(a->OpenStorage(u"GRÜßE δσ", kChildRead, &b), S_OK);
  EXPECT_EQ(ReadStream(*b, u"big"), big);
  EXPECT_EQ(ReadStream(*b, u"empty"), "");

  std::vector<StatStg> elements;
  ASSERT_EQ(b->EnumElements(&elements), S_OK);
  ASSERT_EQ(elements.size(), 2u);
  EXPECT_EQ(elements[0].name, u"big");  // shorter names first
  EXPECT_EQ(elements[0].type, STGTY_STREAM);
  EXPECT_EQ(elements[0].size, big.size());
  StatStg stat;
  ASSERT_EQ(b->Stat(&stat, STATFLAG_DEFAULT), S_OK);
  // Stat returns the spelling used at creation, not the one with which the storage was opened.
  EXPECT_EQ(stat.name, u"Grüße ΔΣ");
  EXPECT_EQ(stat.type, STGTY_STORAGE);
  EXPECT_NE(stat.ctime, 0u);
  ASSERT_EQ(root->Stat(&stat, STATFLAG_DEFAULT), S_OK);
  // The root has no name of its own to show, so it reports the path under which it was opened.
  EXPECT_EQ(stat.name, path);
}

TEST(Storage, NamesAreCheckedAndCreateReplacesOnlyWhenAsked) {
  StoragePtr root;
  ASSERT_EQ(StgCreateDocfileOnDevice(std::make_shared<MemoryDevice>(), STGM_CREATE | kRootWrite, &root), S_OK);
  StreamPtr stream;
  // The name field of a directory entry has 64 bytes, which is 31 UTF-16 units and a terminator. A
  // name of 32 units is therefore refused, and 31 units are accepted below.
  for (const std::u16string& bad : std::vector<std::u16string>{u"", u"a/b", u"a\\b", u"a:b", u"a!b", std::u16string(32, u'x')}) {
    EXPECT_EQ(root->CreateStream(bad, kChild, &stream), STG_E_INVALIDNAME) << platform::text::U8(bad);
  }
  EXPECT_EQ(root->CreateStream(std::u16string(31, u'x'), kChild, &stream), S_OK);
  // A leading control character is allowed, since property set streams such as this one are named
  // that way.
  EXPECT_EQ(root->CreateStream(u"\x05SummaryInformation", kChild, &stream), S_OK);

  ASSERT_EQ(WriteStream(*root, u"Data", "old"), S_OK);
  EXPECT_EQ(root->CreateStream(u"DATA", kChild, &stream), STG_E_FILEALREADYEXISTS);
  StoragePtr sub;
  // Streams and storages share one set of names within their parent, so a storage collides with a
  // stream whose name differs only in case.
  EXPECT_EQ(root->CreateStorage(u"data", kChild, &sub), STG_E_FILEALREADYEXISTS);
  ASSERT_EQ(root->CreateStorage(u"data", STGM_CREATE | kChild, &sub), S_OK);  // replaces the stream
  // ReadStream puts the error code into its text. 80030002 is STG_E_FILENOTFOUND: the name exists,
  // but it now belongs to a storage.
  EXPECT_EQ(ReadStream(*root, u"Data"), "<error 80030002>");
  ASSERT_EQ(WriteStream(*sub, u"inner", "x"), S_OK);
  // Creating over an existing storage with STGM_CREATE drops its children too, so "inner" must be
  // gone from the new one.
  ASSERT_EQ(root->CreateStorage(u"Data", STGM_CREATE | kChild, &sub), S_OK);
  std::vector<StatStg> elements;
  ASSERT_EQ(sub->EnumElements(&elements), S_OK);
  EXPECT_TRUE(elements.empty());
  EXPECT_EQ(root->OpenStream(u"Data", kChild, &stream), STG_E_FILENOTFOUND);  // a storage
}

// One stream handle is used throughout, while the content is checked by name through the root. The
// checks therefore don't move the position of the handle.
TEST(Storage, StreamSeekReadWriteAndSetSizeAcrossTheMiniStreamCutoff) {
  StoragePtr root;
  ASSERT_EQ(StgCreateDocfileOnDevice(std::make_shared<MemoryDevice>(), STGM_CREATE | kRootWrite, &root), S_OK);
  StreamPtr s;
  ASSERT_EQ(root->CreateStream(u"s", kChild, &s), S_OK);
  ASSERT_EQ(s->Write("abc", 3, nullptr), S_OK);
  uint64_t pos = 0;
  // The stream has 3 bytes and the write lands at 10, so bytes 3 to 9 become seven zeros and the
  // size grows to 11.
  ASSERT_EQ(s->Seek(10, STREAM_SEEK_SET, &pos), S_OK);
  ASSERT_EQ(s->Write("z", 1, nullptr), S_OK);
  EXPECT_EQ(ReadStream(*root, u"s"), std::string("abc") + std::string(7, '\0') + "z");
  // From position 11 this would lead to -89. A position before the start is refused.
  EXPECT_EQ(s->Seek(-100, STREAM_SEEK_CUR, &pos), STG_E_INVALIDFUNCTION);
  ASSERT_EQ(s->Seek(-1, STREAM_SEEK_END, &pos), S_OK);
  // The size is 11, so one byte before the end is 10.
  EXPECT_EQ(pos, 10u);

  // Grow past the cut-off (the data moves out of the mini stream), then shrink back.
  const std::string data = Pattern(5000, 9);
  ASSERT_EQ(s->SetSize(0), S_OK);
  // SetSize leaves the position where it was, so without this seek the new data would begin with a
  // gap.
  ASSERT_EQ(s->Seek(0, STREAM_SEEK_SET, nullptr), S_OK);
  // 4000 bytes still fit below the limit of 4096, and the next 1000 cross it. The bytes already
  // written must move along with the stream.
  ASSERT_EQ(s->Write(data.data(), 4000, nullptr), S_OK);
  ASSERT_EQ(s->Write(data.data() + 4000, 1000, nullptr), S_OK);
  EXPECT_EQ(ReadStream(*root, u"s"), data);
  ASSERT_EQ(s->SetSize(100), S_OK);
  EXPECT_EQ(ReadStream(*root, u"s"), data.substr(0, 100));
  // Growing again must show zeros from byte 100 on. The old data up to byte 5000 may still lie in
  // the sectors and must not come back.
  ASSERT_EQ(s->SetSize(9000), S_OK);
  EXPECT_EQ(ReadStream(*root, u"s"), data.substr(0, 100) + std::string(8900, '\0'));
  StatStg stat;
  ASSERT_EQ(s->Stat(&stat, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(stat.size, 9000u);
  EXPECT_TRUE(stat.name.empty());
  ASSERT_EQ(s->Seek(0, STREAM_SEEK_END, nullptr), S_OK);
  char c;
  // The count starts at 7 so that the check for 0 proves that Read has set it. Reading at the end
  // is a success with no bytes, not an error.
  uint32_t got = 7;
  EXPECT_EQ(s->Read(&c, 1, &got), S_OK);
  EXPECT_EQ(got, 0u);
}

// Handles to an element that has been destroyed must fail with STG_E_REVERTED, even when its place
// in the file has gone to something else.
TEST(Storage, DestroyRenameAndStaleHandles) {
  StoragePtr root, sub;
  ASSERT_EQ(StgCreateDocfileOnDevice(std::make_shared<MemoryDevice>(), STGM_CREATE | kRootWrite, &root), S_OK);
  ASSERT_EQ(root->CreateStorage(u"sub", kChild, &sub), S_OK);
  ASSERT_EQ(WriteStream(*sub, u"a", Pattern(9000, 1)), S_OK);
  StreamPtr open_stream;
  ASSERT_EQ(sub->OpenStream(u"a", kChild, &open_stream), S_OK);
  ASSERT_EQ(WriteStream(*root, u"keep", "k"), S_OK);

  // Renaming doesn't replace an existing element, whatever its kind: "keep" is a stream and "sub"
  // a storage.
  EXPECT_EQ(root->RenameElement(u"keep", u"sub"), STG_E_ACCESSDENIED);
  EXPECT_EQ(root->RenameElement(u"nothing", u"x"), STG_E_FILENOTFOUND);
  EXPECT_EQ(root->RenameElement(u"keep", u"a:b"), STG_E_INVALIDNAME);
  ASSERT_EQ(root->RenameElement(u"keep", u"Kept"), S_OK);
  EXPECT_EQ(ReadStream(*root, u"kept"), "k");

  // Destroying a storage takes its whole subtree with it, although handles to the storage and to a
  // stream inside are still open.
  ASSERT_EQ(root->DestroyElement(u"SUB"), S_OK);
  EXPECT_EQ(root->DestroyElement(u"sub"), STG_E_FILENOTFOUND);
  char c;
  EXPECT_EQ(open_stream->Read(&c, 1, nullptr), STG_E_REVERTED);
  StreamPtr s;
  // The storage handle is as stale as the stream handle, so nothing can be created under a parent
  // that no longer exists.
  EXPECT_EQ(sub->CreateStream(u"b", kChild, &s), STG_E_REVERTED);
  // The freed sectors are reused by a new element, which the stale handle must not reach.
  ASSERT_EQ(WriteStream(*root, u"new", Pattern(9000, 2)), S_OK);
  // The new stream has the same size as the destroyed one. A handle that still remembered the old
  // sectors would change the first byte here, and the comparison below would show it.
  EXPECT_EQ(open_stream->Write("x", 1, nullptr), STG_E_REVERTED);
  EXPECT_EQ(ReadStream(*root, u"new"), Pattern(9000, 2));
}

TEST(Storage, ReadOnlyAccessIsEnforced) {
  TempDir dir;
  const std::u16string path = P(dir / "ro.cfb");
  {
    StoragePtr root;
    ASSERT_EQ(StgCreateDocfile(path.c_str(), STGM_CREATE | kRootWrite, &root), S_OK);
    // There is no Commit here: in direct mode the content must be in the file once the root is
    // released.
    ASSERT_EQ(WriteStream(*root, u"s", "data"), S_OK);
  }
  StoragePtr root;
  ASSERT_EQ(StgOpenStorage(path.c_str(), STGM_READ | STGM_SHARE_EXCLUSIVE, &root), S_OK);
  StreamPtr s;
  // The mode of a child can't exceed that of its parent: asking for write access fails on opening,
  // before anything is written.
  EXPECT_EQ(root->OpenStream(u"s", kChild, &s), STG_E_ACCESSDENIED);
  ASSERT_EQ(root->OpenStream(u"s", kChildRead, &s), S_OK);
  // A stream opened for reading refuses the write itself, and the root refuses to create or
  // destroy elements.
  EXPECT_EQ(s->Write("x", 1, nullptr), STG_E_ACCESSDENIED);
  EXPECT_EQ(root->CreateStream(u"t", kChild, &s), STG_E_ACCESSDENIED);
  EXPECT_EQ(root->DestroyElement(u"s"), STG_E_ACCESSDENIED);
  // A stream opened for writing only cannot be read.
  StoragePtr rw;
  // Both handles have to go before the file can be opened exclusively for writing, since an open
  // stream also keeps the file held.
  root.reset();
  s.reset();
  ASSERT_EQ(StgOpenStorage(path.c_str(), kRootWrite, &rw), S_OK);
  ASSERT_EQ(rw->CreateStream(u"Version", STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_WRITE, &s), S_OK);
  EXPECT_EQ(s->Write("1234", 4, nullptr), S_OK);
  char c;
  EXPECT_EQ(s->Read(&c, 1, nullptr), STG_E_ACCESSDENIED);
}

// Each cause has its own code, so callers can tell a missing file from a missing folder and from a
// file of another format.
TEST(Storage, OpeningErrors) {
  TempDir dir;
  StoragePtr root;
  const std::u16string missing = P(dir / "missing.cfb");
  EXPECT_EQ(StgOpenStorage(missing.c_str(), kRootWrite, &root), STG_E_FILENOTFOUND);
  EXPECT_EQ(StgIsStorageFile(missing.c_str()), STG_E_FILENOTFOUND);
  const std::u16string no_folder = P(dir / "nofolder" / "x.cfb");
  EXPECT_EQ(StgOpenStorage(no_folder.c_str(), kRootWrite, &root), STG_E_PATHNOTFOUND);
  EXPECT_EQ(StgCreateDocfile(no_folder.c_str(), STGM_CREATE | kRootWrite, &root), STG_E_PATHNOTFOUND);

  const std::u16string text = P(dir / "text.txt");
  testsupport::WriteFile(dir / "text.txt", "just some text, long enough to fill a header? no.");
  // A file that exists but isn't a compound file is an answer and not an error, hence S_FALSE,
  // which still passes as a success code.
  EXPECT_EQ(StgIsStorageFile(text.c_str()), S_FALSE);
  // Opening reports STG_E_FILEALREADYEXISTS for a file of another format. Creating without
  // STGM_CREATE returns the same code because the name is taken. Neither call may change the file,
  // as the line after them checks.
  EXPECT_EQ(StgOpenStorage(text.c_str(), kRootWrite, &root), STG_E_FILEALREADYEXISTS);
  EXPECT_EQ(StgCreateDocfile(text.c_str(), kRootWrite, &root), STG_E_FILEALREADYEXISTS);
  EXPECT_EQ(testsupport::ReadFile(dir / "text.txt").substr(0, 4), "just");  // untouched

  const std::u16string good = P(dir / "good.cfb");
  ASSERT_EQ(StgCreateDocfile(good.c_str(), STGM_CREATE | kRootWrite, &root), S_OK);
  // The root was created for exclusive use and must be released before the file is opened again.
  root.reset();
  EXPECT_EQ(StgIsStorageFile(good.c_str()), S_OK);
  // Read-write and write-only access exclude each other, and the line below asks for a new file
  // with read access only. Both are refused as bad flags although the file itself is fine.
  EXPECT_EQ(StgOpenStorage(good.c_str(), STGM_READWRITE | STGM_WRITE, &root), STG_E_INVALIDFLAG);
  EXPECT_EQ(StgCreateDocfile(good.c_str(), STGM_READ | STGM_CREATE, &root), STG_E_INVALIDFLAG);
  // Backslashes are path separators too.
  const std::u16string backslashed = P(dir.path()) + u"\\good.cfb";
  EXPECT_EQ(StgIsStorageFile(backslashed.c_str()), S_OK);
}

TEST(Storage, APipeOrADeviceIsNoCompoundFileAndIsNeverWaitedOn) {
  TempDir dir;
  // Opening a pipe for reading normally blocks until a writer appears, and /dev/zero can be read
  // without end. An implementation that simply opened and read them would hang the test or take
  // the device for a file.
  ASSERT_EQ(::mkfifo((dir / "pipe.cfb").c_str(), 0600), 0);  // no writer ever comes
  for (const std::u16string& path : {P(dir / "pipe.cfb"), std::u16string(u"/dev/zero")}) {
    SCOPED_TRACE(std::string(path.begin(), path.end()));
    StoragePtr root;
    EXPECT_EQ(StgIsStorageFile(path.c_str()), S_FALSE);
    EXPECT_EQ(StgOpenStorage(path.c_str(), STGM_READ | STGM_SHARE_DENY_NONE, &root), STG_E_ACCESSDENIED);
    // A failed opening must leave the pointer empty.
    EXPECT_EQ(root, nullptr);
  }
}

// Two openings are compatible only if each one's access is allowed by the share mode of the other,
// whichever came first. The test checks this from both sides.
TEST(Storage, ShareModesBetweenOpenings) {
  TempDir dir;
  const std::u16string path = P(dir / "shared.cfb");
  StoragePtr first, second, third;
  ASSERT_EQ(StgCreateDocfile(path.c_str(), STGM_CREATE | kRootWrite, &first), S_OK);
  // Exclusive holder: no one else gets in, neither for writing nor for reading.
  EXPECT_EQ(StgOpenStorage(path.c_str(), kRootWrite, &second), STG_E_SHAREVIOLATION);
  EXPECT_EQ(StgOpenStorage(path.c_str(), STGM_READ | STGM_SHARE_DENY_WRITE, &second), STG_E_SHAREVIOLATION);
  EXPECT_EQ(StgOpenStorage(path.c_str(), STGM_READ | STGM_SHARE_DENY_NONE, &second), STG_E_SHAREVIOLATION);
  // STGM_CREATE on a held file must neither succeed nor empty it.
  EXPECT_EQ(StgCreateDocfile(path.c_str(), STGM_CREATE | kRootWrite, &second), STG_E_SHAREVIOLATION);
  // The holder goes on writing after the refused attempts, and the content is read back further
  // down, which shows that the file wasn't emptied.
  ASSERT_EQ(WriteStream(*first, u"s", "content"), S_OK);
  ASSERT_EQ(first->Commit(STGC_DEFAULT), S_OK);
  first.reset();

  // Readers denying writers share with each other and keep writers out.
  ASSERT_EQ(StgOpenStorage(path.c_str(), STGM_READ | STGM_SHARE_DENY_WRITE, &first), S_OK);
  ASSERT_EQ(StgOpenStorage(path.c_str(), STGM_READ | STGM_SHARE_DENY_WRITE, &second), S_OK);
  EXPECT_EQ(StgOpenStorage(path.c_str(), kRootWrite, &third), STG_E_SHAREVIOLATION);
  // This opening would let others do anything, yet it fails because the two holders deny writing.
  EXPECT_EQ(StgOpenStorage(path.c_str(), STGM_READWRITE | STGM_SHARE_DENY_NONE, &third), STG_E_SHAREVIOLATION);
  // Here only reading is asked for, but an exclusive opening can't start while others already have
  // the file open.
  EXPECT_EQ(StgOpenStorage(path.c_str(), STGM_READ | STGM_SHARE_EXCLUSIVE, &third), STG_E_SHAREVIOLATION);
  EXPECT_EQ(ReadStream(*second, u"s"), "content");
  // Both readers must be gone, otherwise the next part would still meet their denial of writing.
  first.reset();
  second.reset();
  // The fallback of the job opening: read-write exclusive fails while a reader holds the file,
  // read with deny-write succeeds.
  ASSERT_EQ(StgOpenStorage(path.c_str(), STGM_READ | STGM_SHARE_DENY_NONE, &first), S_OK);
  EXPECT_EQ(StgOpenStorage(path.c_str(), kRootWrite, &second), STG_E_SHAREVIOLATION);
  // The first reader denies nothing and doesn't write, so a second reader that denies writing is
  // compatible with it.
  EXPECT_EQ(StgOpenStorage(path.c_str(), STGM_READ | STGM_SHARE_DENY_WRITE, &second), S_OK);
}

// The share modes must also hold between a compound file and a handle from platform::files, in
// both orders of opening.
TEST(Storage, ShareModesAgainstPlainFileHolders) {
  TempDir dir;
  const std::u16string path = P(dir / "held.cfb");
  StoragePtr root;
  ASSERT_EQ(StgCreateDocfile(path.c_str(), STGM_CREATE | kRootWrite, &root), S_OK);
  // A plain handle cannot get in beside an exclusive compound file.
  EXPECT_EQ(platform::files::OpenFile(path, platform::files::kGenericRead, platform::files::kShareAll,
                                      platform::files::Disposition::kOpenExisting).error,
            platform::kErrorSharingViolation);
  // The exclusive root is released so that the plain handle below can be opened.
  root.reset();
  {
    // A job file held open for reading, sharing reading only.
    auto held = platform::files::OpenFile(path, platform::files::kGenericRead, platform::files::kShareRead,
                                          platform::files::Disposition::kOpenExisting);
    ASSERT_TRUE(held);
    EXPECT_EQ(StgOpenStorage(path.c_str(), kRootWrite, &root), STG_E_SHAREVIOLATION);
    // STGM_CREATE is refused as well, since replacing the file needs write access, which the
    // holder doesn't share.
    EXPECT_EQ(StgCreateDocfile(path.c_str(), STGM_CREATE | kRootWrite, &root), STG_E_SHAREVIOLATION);
    EXPECT_EQ(StgOpenStorage(path.c_str(), STGM_READ | STGM_SHARE_DENY_WRITE, &root), S_OK);
  }
}

TEST(Storage, TemporaryFileIsDeletedOnRelease) {
  StoragePtr root;
  // With a null path the implementation picks the file name, and the test learns it from Stat.
  ASSERT_EQ(StgCreateDocfile(nullptr, STGM_DELETEONRELEASE | STGM_CREATE | kRootWrite, &root), S_OK);
  ASSERT_EQ(WriteStream(*root, u"Data", Pattern(10000, 4)), S_OK);
  ASSERT_EQ(root->Commit(STGC_ONLYIFCURRENT), S_OK);
  StatStg stat;
  ASSERT_EQ(root->Stat(&stat, STATFLAG_DEFAULT), S_OK);
  const fs::path file = platform::text::U8(stat.name);
  EXPECT_TRUE(fs::exists(file));
  // The check for a compound file works even while the file is held open by an exclusive root.
  EXPECT_EQ(StgIsStorageFile(stat.name.c_str()), S_OK);
  EXPECT_EQ(ReadStream(*root, u"Data"), Pattern(10000, 4));
  StreamPtr data;
  ASSERT_EQ(root->OpenStream(u"Data", kChild, &data), S_OK);
  // A stream keeps the file alive after its root is gone, so deletion waits for the last handle,
  // whichever kind that is.
  root.reset();
  EXPECT_TRUE(fs::exists(file));  // the stream still holds the file
  data.reset();
  EXPECT_FALSE(fs::exists(file));

  TempDir dir;
  const std::u16string named = P(dir / "named.tmp");
  // Deletion on release applies to a file with a given name just as to one with a chosen name.
  ASSERT_EQ(StgCreateDocfile(named.c_str(), STGM_DELETEONRELEASE | STGM_CREATE | kRootWrite, &root), S_OK);
  EXPECT_TRUE(fs::exists(dir / "named.tmp"));
  root.reset();
  EXPECT_FALSE(fs::exists(dir / "named.tmp"));
}

// Uncommitted changes are tested in three ways: dropped by release, undone by Revert, and kept out
// of sight of someone who reads the file in the meantime.
TEST(Storage, TransactedChangesStayOutUntilCommit) {
  TempDir dir;
  const std::u16string path = P(dir / "tx.cfb");
  {
    StoragePtr root;
    ASSERT_EQ(StgCreateDocfile(path.c_str(), STGM_CREATE | STGM_TRANSACTED | kRootWrite, &root), S_OK);
    ASSERT_EQ(WriteStream(*root, u"first", Pattern(20000, 1)), S_OK);
    ASSERT_EQ(WriteStream(*root, u"small", "tiny"), S_OK);
    ASSERT_EQ(root->Commit(STGC_ONLYIFCURRENT), S_OK);
    ASSERT_EQ(WriteStream(*root, u"uncommitted", "lost"), S_OK);
    // Released without commit: the change is dropped.
  }
  // The size is taken after the release without commit and compared again after the transacted
  // opening, so opening alone must not make the file grow.
  const auto committed_size = fs::file_size(dir / "tx.cfb");
  StoragePtr root;
  ASSERT_EQ(StgOpenStorage(path.c_str(), STGM_TRANSACTED | kRootWrite, &root), S_OK);
  EXPECT_EQ(ReadStream(*root, u"uncommitted"), "<error 80030002>");
  EXPECT_EQ(fs::file_size(dir / "tx.cfb"), committed_size);

  // Overwrite part of a committed stream, add and remove: nothing shows on disk until commit.
  StreamPtr first;
  ASSERT_EQ(root->OpenStream(u"first", kChild, &first), S_OK);
  ASSERT_EQ(first->Seek(1000, STREAM_SEEK_SET, nullptr), S_OK);
  // The seven bytes fall inside a committed stream. Writing them in place would change the
  // committed state, so they must be kept elsewhere until the commit.
  ASSERT_EQ(first->Write("CHANGED", 7, nullptr), S_OK);
  ASSERT_EQ(root->DestroyElement(u"small"), S_OK);
  ASSERT_EQ(WriteStream(*root, u"added", Pattern(3000, 5)), S_OK);
  {
    StoragePtr reader;
    // The file on disk still holds the committed state (read through a memory copy).
    auto copy = std::make_shared<MemoryDevice>(testsupport::ReadFile(dir / "tx.cfb"));
    ASSERT_EQ(StgOpenStorageOnDevice(copy, STGM_READ, &reader), S_OK);
    EXPECT_EQ(ReadStream(*reader, u"first"), Pattern(20000, 1));
    EXPECT_EQ(ReadStream(*reader, u"small"), "tiny");
  }
  ASSERT_EQ(root->Revert(), S_OK);
  // Revert makes handles opened before it stale, even for a stream that still exists in the
  // committed state. The root stays usable, and the stream has to be opened again below.
  EXPECT_EQ(first->Write("x", 1, nullptr), STG_E_REVERTED);
  EXPECT_EQ(ReadStream(*root, u"small"), "tiny");
  EXPECT_EQ(ReadStream(*root, u"added"), "<error 80030002>");

  ASSERT_EQ(root->OpenStream(u"first", kChild, &first), S_OK);
  ASSERT_EQ(first->Seek(1000, STREAM_SEEK_SET, nullptr), S_OK);
  ASSERT_EQ(first->Write("CHANGED", 7, nullptr), S_OK);
  ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
  // The stream handle is released as well, because it would keep the file held and could get in
  // the way of the next opening.
  root.reset();
  first.reset();
  ASSERT_EQ(StgOpenStorage(path.c_str(), STGM_READ | STGM_SHARE_DENY_WRITE, &root), S_OK);
  std::string expected = Pattern(20000, 1);
  // Only bytes 1000 to 1006 may differ from the first commit, and the rest of the 20000 must be
  // unchanged.
  expected.replace(1000, 7, "CHANGED");
  EXPECT_EQ(ReadStream(*root, u"first"), expected);
}

// Both storages work on the same MemoryDevice, which lets two writers in at once. A path opened
// with exclusive sharing wouldn't allow this situation.
TEST(Storage, CommitOnlyIfCurrentNoticesAnotherWriter) {
  auto device = std::make_shared<MemoryDevice>();
  StoragePtr root;
  ASSERT_EQ(StgCreateDocfileOnDevice(device, STGM_CREATE | STGM_TRANSACTED | kRootWrite, &root), S_OK);
  ASSERT_EQ(WriteStream(*root, u"a", "1"), S_OK);
  ASSERT_EQ(root->Commit(STGC_ONLYIFCURRENT), S_OK);
  {
    // Someone else commits to the same bytes behind our back.
    StoragePtr other;
    ASSERT_EQ(StgOpenStorageOnDevice(device, STGM_TRANSACTED | kRootWrite, &other), S_OK);
    ASSERT_EQ(WriteStream(*other, u"b", "2"), S_OK);
    ASSERT_EQ(other->Commit(STGC_DEFAULT), S_OK);
  }
  ASSERT_EQ(WriteStream(*root, u"c", "3"), S_OK);
  // The root still builds on its own earlier commit. Writing its state now would lose "b", so the
  // commit has to be refused.
  EXPECT_EQ(root->Commit(STGC_ONLYIFCURRENT), STG_E_NOTCURRENT);
}

TEST(Storage, CopyToCopiesTheWholeTreeAndMerges) {
  StoragePtr source, dest, sub, deep;
  ASSERT_EQ(StgCreateDocfileOnDevice(std::make_shared<MemoryDevice>(), STGM_CREATE | kRootWrite, &source), S_OK);
  ASSERT_EQ(WriteStream(*source, u"top", Pattern(5000, 1)), S_OK);
  ASSERT_EQ(source->CreateStorage(u"sub", kChild, &sub), S_OK);
  // The class id is set so that the test can see whether the properties of a storage are copied
  // along with its children.
  ASSERT_EQ(sub->SetClass(Clsid{1, 2, 3}), S_OK);
  ASSERT_EQ(WriteStream(*sub, u"mid", "middle"), S_OK);
  ASSERT_EQ(sub->CreateStorage(u"deep", kChild, &deep), S_OK);
  ASSERT_EQ(WriteStream(*deep, u"leaf", Pattern(100, 2)), S_OK);

  TempDir dir;
  const std::u16string path = P(dir / "copy.cfb");
  ASSERT_EQ(StgCreateDocfile(path.c_str(), STGM_CREATE | kRootWrite, &dest), S_OK);
  StoragePtr existing;
  // The destination already has a "sub" with one stream that the source has too and one that it
  // lacks. The copy must replace the first and keep the second.
  ASSERT_EQ(dest->CreateStorage(u"sub", kChild, &existing), S_OK);
  ASSERT_EQ(WriteStream(*existing, u"mid", "to be replaced"), S_OK);
  ASSERT_EQ(WriteStream(*existing, u"other", "kept"), S_OK);
  ASSERT_EQ(source->CopyTo(*dest), S_OK);
  ASSERT_EQ(dest->Commit(STGC_DEFAULT), S_OK);
  dest.reset();
  existing.reset();

  ASSERT_EQ(StgOpenStorage(path.c_str(), STGM_READ | STGM_SHARE_EXCLUSIVE, &dest), S_OK);
  EXPECT_EQ(ReadStream(*dest, u"top"), Pattern(5000, 1));
  StoragePtr s, d;
  ASSERT_EQ(dest->OpenStorage(u"sub", kChildRead, &s), S_OK);
  EXPECT_EQ(ReadStream(*s, u"mid"), "middle");
  EXPECT_EQ(ReadStream(*s, u"other"), "kept");
  StatStg stat;
  ASSERT_EQ(s->Stat(&stat, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(stat.clsid, (Clsid{1, 2, 3}));
  ASSERT_EQ(s->OpenStorage(u"deep", kChildRead, &d), S_OK);
  EXPECT_EQ(ReadStream(*d, u"leaf"), Pattern(100, 2));

  // "deep" lies inside the source, so the copy would have to include its own result. Copying a
  // storage onto itself is refused with the same code.
  EXPECT_EQ(source->CopyTo(*deep), STG_E_ACCESSDENIED);
  EXPECT_EQ(sub->CopyTo(*sub), STG_E_ACCESSDENIED);
}

TEST(Storage, MoveElementToAnotherStorage) {
  StoragePtr root, a, b;
  ASSERT_EQ(StgCreateDocfileOnDevice(std::make_shared<MemoryDevice>(), STGM_CREATE | kRootWrite, &root), S_OK);
  ASSERT_EQ(root->CreateStorage(u"a", kChild, &a), S_OK);
  ASSERT_EQ(root->CreateStorage(u"b", kChild, &b), S_OK);
  ASSERT_EQ(WriteStream(*a, u"s", Pattern(6000, 3)), S_OK);
  // The copy comes first and leaves "s" in place, so the move after it still finds its source.
  // Both store the element under a new name.
  ASSERT_EQ(a->MoveElementTo(u"s", *b, u"copied", STGMOVE_COPY), S_OK);
  ASSERT_EQ(a->MoveElementTo(u"s", *b, u"moved", STGMOVE_MOVE), S_OK);
  EXPECT_EQ(ReadStream(*a, u"s"), "<error 80030002>");
  EXPECT_EQ(ReadStream(*b, u"copied"), Pattern(6000, 3));
  EXPECT_EQ(ReadStream(*b, u"moved"), Pattern(6000, 3));
  // A storage can be moved as well, together with its contents. Here it goes into its former
  // sibling under a new name.
  ASSERT_EQ(root->MoveElementTo(u"b", *a, u"b2", STGMOVE_MOVE), S_OK);
  StoragePtr b2;
  ASSERT_EQ(a->OpenStorage(u"b2", kChild, &b2), S_OK);
  EXPECT_EQ(ReadStream(*b2, u"moved"), Pattern(6000, 3));
}

// The huge stream has 7864320 bytes, or 15360 sectors. At 128 entries for each FAT sector that
// needs at least 120 of them, which is more than the 109 that the header can list.
TEST(Storage, ManyElementsAndAFileLargeEnoughForExtraDifatSectors) {
  // 109 FAT sectors cover about 7 MB; more needs DIFAT sectors.
  constexpr size_t kHuge = 7680u << 10;
  auto device = std::make_shared<MemoryDevice>();
  StoragePtr root, sub;
  ASSERT_EQ(StgCreateDocfileOnDevice(device, STGM_CREATE | kRootWrite, &root), S_OK);
  ASSERT_EQ(root->CreateStorage(u"many", kChild, &sub), S_OK);
  // The sizes run from 0 to 2093 bytes, so these streams all stay below the mini stream limit, and
  // the first one is empty. Their 300 entries, at four to a 512-byte sector, spread the directory
  // over at least 75 sectors.
  for (int i = 0; i < 300; ++i) {
    ASSERT_EQ(WriteStream(*sub, platform::text::U16("s" + std::to_string(i)), Pattern(i * 7, i)), S_OK);
  }
  ASSERT_EQ(WriteStream(*root, u"huge", Pattern(kHuge, 77)), S_OK);
  ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
  root.reset();
  sub.reset();
  const std::string& bytes = device->bytes();
  EXPECT_GT(static_cast<uint8_t>(bytes[72]), 0);  // the header counts DIFAT sectors
  // The bytes are opened on a new device, so the DIFAT sectors must be read from the file itself.
  ASSERT_EQ(StgOpenStorageOnDevice(std::make_shared<MemoryDevice>(bytes), STGM_READ, &root), S_OK);
  EXPECT_EQ(ReadStream(*root, u"huge"), Pattern(kHuge, 77));
  ASSERT_EQ(root->OpenStorage(u"many", kChildRead, &sub), S_OK);
  std::vector<StatStg> elements;
  ASSERT_EQ(sub->EnumElements(&elements), S_OK);
  EXPECT_EQ(elements.size(), 300u);
  // A step of 37 samples nine streams, from "s0" to "s296", instead of reading all 300.
  for (int i = 0; i < 300; i += 37) {
    EXPECT_EQ(ReadStream(*sub, platform::text::U16("s" + std::to_string(i))), Pattern(i * 7, i));
  }
}

}  // namespace
}  // namespace storage_test
