// Storage and Stream objects over the compound-file engine, and the Stg* entry points.
#include "storage.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

#include "file_system.h"
#include "paths.h"
#include "internal/compound_file.h"

namespace platform::storage {

using detail::CompoundFile;
using detail::DirEntry;
using detail::kNoStream;
using detail::kTypeRoot;
using detail::kTypeStorage;
using detail::kTypeStream;

namespace {

// Gives callers handles onto the entries of a shared compound file. A Storage or Stream holds the
// engine, an entry index, the uid that proves the index still means the same element, and its own
// access mode. Calls that touch the engine take its mutex, look the entry up again and only then
// act. The entry points check the mode, obtain a device, let the engine create or open the file on
// it and return a handle to the root. Copying and moving are built from the public calls, which
// lock one at a time.
constexpr uint32_t kAccessMask = 0x3;
constexpr uint32_t kShareMask = 0x70;
constexpr uint32_t kChildMode = STGM_READWRITE | STGM_SHARE_EXCLUSIVE;

// The access bits are one two-bit number, not separate flags, so each test excludes the single
// opposite mode and read-write passes both. The value 3 would pass both too, which is why
// CheckMode rejects it.
bool CanWrite(uint32_t mode) { return (mode & kAccessMask) != STGM_READ; }
bool CanRead(uint32_t mode) { return (mode & kAccessMask) != STGM_WRITE; }

// Only the access and share fields are judged here; callers test the flags that matter to them. A
// share field of zero passes.
HRESULT CheckMode(uint32_t mode) {
  if ((mode & kAccessMask) == kAccessMask || (mode & kShareMask) > STGM_SHARE_DENY_NONE) {
    return STG_E_INVALIDFLAG;
  }
  return S_OK;
}

// The caller must hold the engine's mutex, because the entry is used by reference. The root has no
// element name to report, so it gives the device's name instead, and storages report size 0.
void FillStat(CompoundFile& file, uint32_t index, uint32_t mode, uint32_t flags, StatStg* stat) {
  const DirEntry& e = file.At(index);
  *stat = StatStg{};
  if (!(flags & STATFLAG_NONAME)) stat->name = e.type == kTypeRoot ? file.DeviceName() : e.name;
  stat->type = e.type == kTypeStream ? STGTY_STREAM : STGTY_STORAGE;
  stat->size = e.type == kTypeStream ? e.size : 0;
  stat->ctime = e.created;
  stat->mtime = e.modified;
  stat->mode = mode;
  stat->clsid = e.clsid;
  stat->state_bits = e.state_bits;
}

// Turns a program path (either separator) into the file-system path.
std::string SystemPath(const char16_t* path) { return paths::ToPosixPath(std::u16string_view(path)); }

}  // namespace

// ---- Stream ----

Stream::Stream(std::shared_ptr<CompoundFile> file, uint32_t entry, uint64_t uid, uint32_t mode)
    : file_(std::move(file)), entry_(entry), uid_(uid), mode_(mode) {}

// Each handle shares ownership of the engine. When the last owner goes, the engine's destructor
// flushes a direct file and drops uncommitted transacted changes.
Stream::~Stream() = default;

HRESULT Stream::Read(void* buffer, uint32_t size, uint32_t* read) {
  if (read) *read = 0;
  if (!buffer && size) return STG_E_INVALIDPOINTER;
  std::lock_guard lock(file_->mutex());
  if (!file_->Entry(entry_, uid_)) return STG_E_REVERTED;
  if (!CanRead(mode_)) return STG_E_ACCESSDENIED;
  size_t got = 0;
  HRESULT hr = file_->ReadStream(entry_, position_, buffer, size, &got);
  if (Failed(hr)) return hr;
  // The position moves by what was delivered, not by what was asked for, so after a short read the
  // next one continues at the right byte. A failed read leaves it unchanged.
  position_ += got;
  if (read) *read = static_cast<uint32_t>(got);
  return S_OK;
}

HRESULT Stream::Write(const void* data, uint32_t size, uint32_t* written) {
  if (written) *written = 0;
  if (!data && size) return STG_E_INVALIDPOINTER;
  std::lock_guard lock(file_->mutex());
  if (!file_->Entry(entry_, uid_)) return STG_E_REVERTED;
  // Both the handle's mode and the engine must allow writing.
  if (!CanWrite(mode_) || !file_->writable()) return STG_E_ACCESSDENIED;
  HRESULT hr = file_->WriteStream(entry_, position_, data, size);
  if (Failed(hr)) return hr;
  // WriteStream reports no partial count, so success stands for the full size and a failure leaves
  // the position where it was.
  position_ += size;
  if (written) *written = size;
  return S_OK;
}

HRESULT Stream::Seek(int64_t move, uint32_t origin, uint64_t* new_position) {
  std::lock_guard lock(file_->mutex());
  const DirEntry* e = file_->Entry(entry_, uid_);
  if (!e) return STG_E_REVERTED;
  int64_t base = 0;
  switch (origin) {
    case STREAM_SEEK_SET: base = 0; break;
    case STREAM_SEEK_CUR: base = static_cast<int64_t>(position_); break;
    case STREAM_SEEK_END: base = static_cast<int64_t>(e->size); break;
    default: return STG_E_INVALIDFUNCTION;
  }
  // Each sum is tested only for the sign of move that could break it, so the test itself does not
  // overflow. With a size of 100, moving -100 from the end gives 0, and -101 is refused because it
  // gives -1. A position beyond the end is accepted.
  if ((move < 0 && base + move < 0) || (move > 0 && base > INT64_MAX - move)) {
    return STG_E_INVALIDFUNCTION;
  }
  position_ = static_cast<uint64_t>(base + move);
  if (new_position) *new_position = position_;
  return S_OK;
}

// The position is left alone, even when the stream becomes shorter than it.
HRESULT Stream::SetSize(uint64_t size) {
  std::lock_guard lock(file_->mutex());
  if (!file_->Entry(entry_, uid_)) return STG_E_REVERTED;
  if (!CanWrite(mode_) || !file_->writable()) return STG_E_ACCESSDENIED;
  return file_->ResizeStream(entry_, size);
}

HRESULT Stream::Stat(StatStg* stat, uint32_t flags) {
  if (!stat) return STG_E_INVALIDPOINTER;
  std::lock_guard lock(file_->mutex());
  if (!file_->Entry(entry_, uid_)) return STG_E_REVERTED;
  FillStat(*file_, entry_, mode_, flags, stat);
  return S_OK;
}

// Copies from this stream's current position to the current position of dest, and both advance.
// Read and Write each lock for themselves; holding the mutex across the loop would deadlock, since
// std::mutex is not recursive. Other calls on the file can therefore run between two blocks.
HRESULT Stream::CopyTo(Stream& dest, uint64_t size, uint64_t* read, uint64_t* written) {
  if (read) *read = 0;
  if (written) *written = 0;
  std::vector<uint8_t> buffer(1 << 16);
  while (size > 0) {
    uint32_t got = 0;
    // The buffer size caps each block, which also keeps the cast to 32 bits lossless. A size of
    // 150000 is read as 65536, 65536 and 18928 bytes if the source has that many.
    HRESULT hr = Read(buffer.data(), static_cast<uint32_t>(std::min<uint64_t>(size, buffer.size())), &got);
    if (Failed(hr)) return hr;
    // A source that ends early is not an error; the caller learns of it from the counts.
    if (got == 0) break;
    if (read) *read += got;
    uint32_t put = 0;
    hr = dest.Write(buffer.data(), got, &put);
    if (Failed(hr)) return hr;
    if (written) *written += put;
    size -= got;
  }
  return S_OK;
}

// A stream has no transaction of its own. In a direct file this flushes pending changes; in a
// transacted one they wait for the root's Commit.
HRESULT Stream::Commit(uint32_t /*flags*/) {
  std::lock_guard lock(file_->mutex());
  if (!file_->Entry(entry_, uid_)) return STG_E_REVERTED;
  return file_->FlushIfDirect();
}

// There is nothing to undo at stream level, so the result only tells whether the handle is still
// valid.
HRESULT Stream::Revert() {
  std::lock_guard lock(file_->mutex());
  return file_->Entry(entry_, uid_) ? S_OK : STG_E_REVERTED;
}

// ---- Storage ----

Storage::Storage(std::shared_ptr<CompoundFile> file, uint32_t entry, uint64_t uid, uint32_t mode)
    : file_(std::move(file)), entry_(entry), uid_(uid), mode_(mode) {}

Storage::~Storage() = default;

// Shared by CreateStream and CreateStorage. It returns the index and uid from which they build the
// handle.
HRESULT Storage::CreateElement(std::u16string_view name, uint32_t mode, uint8_t type, uint32_t* index,
                               uint64_t* uid) {
  HRESULT hr = CheckMode(mode);
  if (Failed(hr)) return hr;
  if (!CanWrite(mode)) return STG_E_INVALIDFLAG;
  if (!detail::IsValidName(name)) return STG_E_INVALIDNAME;
  // Held from the lookup until the uid is read, so no other thread can take the name or remove the
  // new entry in between.
  std::lock_guard lock(file_->mutex());
  if (!file_->Entry(entry_, uid_)) return STG_E_REVERTED;
  if (!file_->writable() || !CanWrite(mode_)) return STG_E_ACCESSDENIED;
  const uint32_t existing = file_->Find(entry_, name);
  if (existing != kNoStream) {
    // With STGM_CREATE, whatever has the name goes first, be it a stream or a storage with all its
    // content, because Add needs a free name. Handles still open on the removed element then
    // return STG_E_REVERTED.
    if (!(mode & STGM_CREATE)) return STG_E_FILEALREADYEXISTS;
    file_->Remove(existing);
  }
  hr = file_->Add(entry_, name, type, index);
  if (Failed(hr)) return hr;
  *uid = file_->At(*index).uid;
  return S_OK;
}

HRESULT Storage::OpenElement(std::u16string_view name, uint32_t mode, uint8_t type, uint32_t* index,
                             uint64_t* uid) {
  HRESULT hr = CheckMode(mode);
  if (Failed(hr)) return hr;
  if (mode & STGM_CREATE) return STG_E_INVALIDFLAG;
  std::lock_guard lock(file_->mutex());
  if (!file_->Entry(entry_, uid_)) return STG_E_REVERTED;
  *index = file_->Find(entry_, name);
  // An element of the other type counts as absent. CopyTo relies on this: opening a storage where
  // a stream has the name fails, and it then creates one in its place.
  if (*index == kNoStream || file_->At(*index).type != type) return STG_E_FILENOTFOUND;
  // A child opened for writing needs a writable engine and a parent handle that can write, so
  // write access cannot be gained by going down the tree.
  if (CanWrite(mode) && (!file_->writable() || !CanWrite(mode_))) return STG_E_ACCESSDENIED;
  *uid = file_->At(*index).uid;
  return S_OK;
}

HRESULT Storage::CreateStream(std::u16string_view name, uint32_t mode, StreamPtr* stream) {
  if (!stream) return STG_E_INVALIDPOINTER;
  stream->reset();
  uint32_t index = 0;
  uint64_t uid = 0;
  // The mutex is free again once this returns. If the element is removed before the Stream is
  // first used, the uid reveals it.
  const HRESULT hr = CreateElement(name, mode, kTypeStream, &index, &uid);
  if (Failed(hr)) return hr;
  *stream = std::make_shared<Stream>(file_, index, uid, mode);
  return S_OK;
}

HRESULT Storage::OpenStream(std::u16string_view name, uint32_t mode, StreamPtr* stream) {
  if (!stream) return STG_E_INVALIDPOINTER;
  stream->reset();
  uint32_t index = 0;
  uint64_t uid = 0;
  const HRESULT hr = OpenElement(name, mode, kTypeStream, &index, &uid);
  if (Failed(hr)) return hr;
  *stream = std::make_shared<Stream>(file_, index, uid, mode);
  return S_OK;
}

// The new handle shares this one's engine, so it keeps the file open even after the parent handle
// is gone.
HRESULT Storage::CreateStorage(std::u16string_view name, uint32_t mode, StoragePtr* storage) {
  if (!storage) return STG_E_INVALIDPOINTER;
  storage->reset();
  uint32_t index = 0;
  uint64_t uid = 0;
  const HRESULT hr = CreateElement(name, mode, kTypeStorage, &index, &uid);
  if (Failed(hr)) return hr;
  *storage = std::make_shared<Storage>(file_, index, uid, mode);
  return S_OK;
}

HRESULT Storage::OpenStorage(std::u16string_view name, uint32_t mode, StoragePtr* storage) {
  if (!storage) return STG_E_INVALIDPOINTER;
  storage->reset();
  uint32_t index = 0;
  uint64_t uid = 0;
  const HRESULT hr = OpenElement(name, mode, kTypeStorage, &index, &uid);
  if (Failed(hr)) return hr;
  *storage = std::make_shared<Storage>(file_, index, uid, mode);
  return S_OK;
}

// The type is not looked at, so a storage is removed together with everything below it.
HRESULT Storage::DestroyElement(std::u16string_view name) {
  std::lock_guard lock(file_->mutex());
  if (!file_->Entry(entry_, uid_)) return STG_E_REVERTED;
  if (!file_->writable() || !CanWrite(mode_)) return STG_E_ACCESSDENIED;
  const uint32_t index = file_->Find(entry_, name);
  if (index == kNoStream) return STG_E_FILENOTFOUND;
  return file_->Remove(index);
}

HRESULT Storage::RenameElement(std::u16string_view old_name, std::u16string_view new_name) {
  if (!detail::IsValidName(new_name)) return STG_E_INVALIDNAME;
  std::lock_guard lock(file_->mutex());
  if (!file_->Entry(entry_, uid_)) return STG_E_REVERTED;
  if (!file_->writable() || !CanWrite(mode_)) return STG_E_ACCESSDENIED;
  const uint32_t index = file_->Find(entry_, old_name);
  if (index == kNoStream) return STG_E_FILENOTFOUND;
  const uint32_t taken = file_->Find(entry_, new_name);
  // Finding the element itself under the new name is allowed; otherwise a change of case alone,
  // such as "data" to "Data", would be refused.
  if (taken != kNoStream && taken != index) return STG_E_ACCESSDENIED;
  return file_->Rename(index, new_name);
}

HRESULT Storage::EnumElements(std::vector<StatStg>* elements) {
  if (!elements) return STG_E_INVALIDPOINTER;
  elements->clear();
  std::lock_guard lock(file_->mutex());
  if (!file_->Entry(entry_, uid_)) return STG_E_REVERTED;
  // Each result is a copy, so the list remains usable after the lock is released. It follows the
  // order of the children, which are sorted by CompareNames: shorter names come first.
  for (uint32_t child : file_->At(entry_).children) {
    elements->emplace_back();
    FillStat(*file_, child, 0, STATFLAG_DEFAULT, &elements->back());
  }
  return S_OK;
}

HRESULT Storage::Stat(StatStg* stat, uint32_t flags) {
  if (!stat) return STG_E_INVALIDPOINTER;
  std::lock_guard lock(file_->mutex());
  if (!file_->Entry(entry_, uid_)) return STG_E_REVERTED;
  FillStat(*file_, entry_, mode_, flags, stat);
  return S_OK;
}

HRESULT Storage::SetClass(const Clsid& clsid) {
  std::lock_guard lock(file_->mutex());
  DirEntry* e = file_->Entry(entry_, uid_);
  if (!e) return STG_E_REVERTED;
  if (!file_->writable() || !CanWrite(mode_)) return STG_E_ACCESSDENIED;
  e->clsid = clsid;
  // The field is changed directly in the entry, so the engine has to be told; a flush depends on
  // the file being known as changed.
  file_->MarkDirty();
  return S_OK;
}

HRESULT Storage::SetStateBits(uint32_t bits, uint32_t mask) {
  std::lock_guard lock(file_->mutex());
  DirEntry* e = file_->Entry(entry_, uid_);
  if (!e) return STG_E_REVERTED;
  if (!file_->writable() || !CanWrite(mode_)) return STG_E_ACCESSDENIED;
  // Bits outside the mask keep their value. State 0xC with mask 0x6 and bits 0x3 becomes 0xA: 0x8
  // is kept and 0x2 is set.
  e->state_bits = (e->state_bits & ~mask) | (bits & mask);
  file_->MarkDirty();
  return S_OK;
}

HRESULT Storage::CopyTo(Storage& dest) {
  if (dest.file_ == file_) {
    // Refuse to copy a storage into itself or below itself: the copy would never end.
    std::lock_guard lock(file_->mutex());
    if (!file_->Entry(entry_, uid_) || !file_->Entry(dest.entry_, dest.uid_)) return STG_E_REVERTED;
    // Walks from the destination up to the root, whose parent is kNoStream. Copying A into A/B/C
    // visits C, B and then A, which is the source, and is refused. The lock ends with this block
    // because the calls below take it again.
    for (uint32_t n = dest.entry_; n != kNoStream; n = file_->At(n).parent) {
      if (n == entry_) return STG_E_ACCESSDENIED;
    }
  }
  // Work list of (source, destination) pairs instead of recursion, so depth costs no stack.
  std::vector<std::pair<Storage*, StoragePtr>> work;
  // The work list holds sources as plain pointers, since the first one is this object and has no
  // shared owner here. This list keeps the opened source storages alive until the copy ends.
  std::vector<StoragePtr> keep;
  work.emplace_back(this, nullptr);
  Storage* first_dest = &dest;
  while (!work.empty()) {
    Storage* source = work.back().first;
    // Copied out before pop_back destroys the pair, or the target could be released while still in
    // use. A null holder stands for dest, which the caller owns.
    StoragePtr target_holder = work.back().second;
    work.pop_back();
    Storage& target = target_holder ? *target_holder : *first_dest;
    StatStg info;
    HRESULT hr = source->Stat(&info, STATFLAG_NONAME);
    if (Failed(hr)) return hr;
    // A source without a class leaves the target's class as it is, which matters when merging into
    // an existing storage.
    if (info.clsid != Clsid{}) {
      hr = target.SetClass(info.clsid);
      if (Failed(hr)) return hr;
    }
    std::vector<StatStg> elements;
    // The loop runs over this snapshot and not over the engine's own list of children, which may
    // change when the target is in the same file.
    hr = source->EnumElements(&elements);
    if (Failed(hr)) return hr;
    for (const StatStg& element : elements) {
      if (element.type == STGTY_STREAM) {
        StreamPtr from, to;
        hr = source->OpenStream(element.name, STGM_READ | STGM_SHARE_EXCLUSIVE, &from);
        if (Succeeded(hr)) hr = target.CreateStream(element.name, STGM_CREATE | kChildMode, &to);
        // Both streams are newly opened and start at position 0. The size from the snapshot limits
        // the copy.
        if (Succeeded(hr)) hr = from->CopyTo(*to, element.size, nullptr, nullptr);
        if (Failed(hr)) return hr;
      } else {
        StoragePtr from, to;
        hr = source->OpenStorage(element.name, STGM_READ | STGM_SHARE_EXCLUSIVE, &from);
        if (Failed(hr)) return hr;
        // A storage of the same name in the target is merged into, anything else replaced.
        hr = target.OpenStorage(element.name, kChildMode, &to);
        if (Failed(hr)) hr = target.CreateStorage(element.name, STGM_CREATE | kChildMode, &to);
        if (Failed(hr)) return hr;
        // The subtree is only queued here. The last pair added is taken first, so its content is
        // copied before that of its earlier siblings.
        work.emplace_back(from.get(), to);
        keep.push_back(from);
      }
    }
  }
  return S_OK;
}

HRESULT Storage::MoveElementTo(std::u16string_view name, Storage& dest, std::u16string_view new_name,
                               uint32_t flags) {
  if (flags != STGMOVE_MOVE && flags != STGMOVE_COPY) return STG_E_INVALIDFLAG;
  if (!detail::IsValidName(new_name)) return STG_E_INVALIDNAME;
  StatStg info;
  uint32_t type = 0;
  {
    // This scope ends before the copying starts, since the calls below lock the same mutex.
    std::lock_guard lock(file_->mutex());
    if (!file_->Entry(entry_, uid_)) return STG_E_REVERTED;
    const uint32_t index = file_->Find(entry_, name);
    if (index == kNoStream) return STG_E_FILENOTFOUND;
    type = file_->At(index).type;
    // Source and destination are the same element here. Going on would let STGM_CREATE remove the
    // source before it was copied, so a move ends as already done and a copy is refused.
    if (dest.file_ == file_ && dest.entry_ == entry_ && detail::CompareNames(name, new_name) == 0) {
      return flags == STGMOVE_COPY ? STG_E_ACCESSDENIED : S_OK;
    }
  }
  HRESULT hr = S_OK;
  if (type == kTypeStream) {
    StreamPtr from, to;
    hr = OpenStream(name, STGM_READ | STGM_SHARE_EXCLUSIVE, &from);
    if (Succeeded(hr)) hr = from->Stat(&info, STATFLAG_NONAME);
    if (Succeeded(hr)) hr = dest.CreateStream(new_name, STGM_CREATE | kChildMode, &to);
    if (Succeeded(hr)) hr = from->CopyTo(*to, info.size, nullptr, nullptr);
  } else {
    StoragePtr from, to;
    hr = OpenStorage(name, STGM_READ | STGM_SHARE_EXCLUSIVE, &from);
    if (Succeeded(hr)) hr = dest.CreateStorage(new_name, STGM_CREATE | kChildMode, &to);
    if (Succeeded(hr)) hr = from->CopyTo(*to);
  }
  if (Failed(hr)) return hr;
  // The source is destroyed only after the whole copy has succeeded, so a failed move still has
  // its source. The handles used for copying are already closed.
  return flags == STGMOVE_MOVE ? DestroyElement(name) : S_OK;
}

HRESULT Storage::Commit(uint32_t flags) {
  std::lock_guard lock(file_->mutex());
  if (!file_->Entry(entry_, uid_)) return STG_E_REVERTED;
  // Storages below a transacted root commit into the root's transaction, which they share.
  if (entry_ != 0 && file_->transacted()) return S_OK;
  // Reached by the root, and in a direct file by a storage at any level, which then commits the
  // whole file and not just its own part.
  return file_->Commit(flags);
}

HRESULT Storage::Revert() {
  std::lock_guard lock(file_->mutex());
  if (!file_->Entry(entry_, uid_)) return STG_E_REVERTED;
  // Only the root can drop changes. A child opened as transacted is told that this is not
  // supported; another child has nothing of its own to undo and succeeds.
  if (entry_ != 0) {
    return (mode_ & STGM_TRANSACTED) ? STG_E_UNIMPLEMENTEDFUNCTION : S_OK;
  }
  // The root handle outlives the reload, because Entry accepts any uid for the root.
  return file_->Revert();
}

// ---- entry points ----

HRESULT StgCreateDocfileOnDevice(std::shared_ptr<ByteDevice> device, uint32_t mode,
                                 StoragePtr* storage) {
  if (!storage || !device) return STG_E_INVALIDPOINTER;
  storage->reset();
  HRESULT hr = CheckMode(mode);
  if (Failed(hr)) return hr;
  if (!CanWrite(mode)) return STG_E_INVALIDFLAG;
  std::shared_ptr<CompoundFile> file;
  hr = CompoundFile::Create(std::move(device), (mode & STGM_TRANSACTED) != 0, &file);
  // The root is entry 0 and its uid is not compared, so the handle below gets 0 for both.
  if (Failed(hr)) return hr;
  *storage = std::make_shared<Storage>(file, 0, 0, mode);
  return S_OK;
}

HRESULT StgOpenStorageOnDevice(std::shared_ptr<ByteDevice> device, uint32_t mode,
                               StoragePtr* storage) {
  if (!storage || !device) return STG_E_INVALIDPOINTER;
  storage->reset();
  HRESULT hr = CheckMode(mode);
  if (Failed(hr)) return hr;
  // Flags that create, convert or delete have no meaning for a file that must already exist.
  if (mode & (STGM_CREATE | STGM_CONVERT | STGM_DELETEONRELEASE)) return STG_E_INVALIDFLAG;
  std::shared_ptr<CompoundFile> file;
  hr = CompoundFile::Open(std::move(device), CanWrite(mode), (mode & STGM_TRANSACTED) != 0, &file);
  if (Failed(hr)) return hr;
  *storage = std::make_shared<Storage>(file, 0, 0, mode);
  return S_OK;
}

HRESULT StgCreateDocfile(const char16_t* path, uint32_t mode, StoragePtr* storage) {
  if (!storage) return STG_E_INVALIDPOINTER;
  storage->reset();
  HRESULT hr = CheckMode(mode);
  if (Failed(hr)) return hr;
  if (!CanWrite(mode) || (mode & STGM_CONVERT)) return STG_E_INVALIDFLAG;
  const bool delete_on_release = (mode & STGM_DELETEONRELEASE) != 0;
  std::shared_ptr<ByteDevice> device;
  // A null path asks for a temporary file with a generated name, while an empty path is an error.
  if (!path) {
    hr = CreateTempFileDevice(delete_on_release, &device);
  } else {
    if (*path == 0) return STG_E_INVALIDNAME;
    FileOpenOptions options;
    options.write = true;
    options.share = mode & kShareMask;
    options.create = true;
    // Without STGM_CREATE an existing file makes the open fail, so nothing is overwritten unasked.
    options.fail_if_exists = !(mode & STGM_CREATE);
    options.truncate = true;
    options.delete_on_close = delete_on_release;
    hr = OpenFileDevice(SystemPath(path), options, &device);
  }
  if (Failed(hr)) return hr;
  // The device already carries out the deletion when it closes, so the flag is removed and does
  // not appear in the root's mode.
  return StgCreateDocfileOnDevice(std::move(device), mode & ~STGM_DELETEONRELEASE, storage);
}

HRESULT StgOpenStorage(const char16_t* path, uint32_t mode, StoragePtr* storage) {
  if (!storage) return STG_E_INVALIDPOINTER;
  storage->reset();
  if (!path || *path == 0) return STG_E_INVALIDNAME;
  HRESULT hr = CheckMode(mode);
  if (Failed(hr)) return hr;
  // Tested here as well as in StgOpenStorageOnDevice, so that a bad mode is refused before the
  // file is opened or any share marker is taken.
  if (mode & (STGM_CREATE | STGM_CONVERT | STGM_DELETEONRELEASE)) return STG_E_INVALIDFLAG;
  FileOpenOptions options;
  options.write = CanWrite(mode);
  options.share = mode & kShareMask;
  std::shared_ptr<ByteDevice> device;
  hr = OpenFileDevice(SystemPath(path), options, &device);
  if (Failed(hr)) return hr;
  return StgOpenStorageOnDevice(std::move(device), mode, storage);
}

HRESULT StgIsStorageFile(const char16_t* path) {
  if (!path || *path == 0) return STG_E_INVALIDNAME;
  // A plain look at the header, which neither checks nor disturbs the share modes of holders.
  files::FileSystem& fs = files::ActiveFileSystem();
  // Opened without waiting on a pipe or a device; only a regular file can be a compound file.
  const int fd = fs.Open(SystemPath(path), O_RDONLY | O_NONBLOCK | O_NOCTTY, 0);
  // This interface returns the error as a negative number instead of setting errno.
  if (fd < 0) return fd == -ENOENT || fd == -ENOTDIR ? STG_E_FILENOTFOUND : STG_E_ACCESSDENIED;
  struct stat st = {};
  if (fs.Stat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    fs.Close(fd);
    return S_FALSE;
  }
  uint8_t header[512] = {};
  size_t got = 0;
  // A read may deliver less than asked, so it is repeated until the header is full. An error or an
  // early end stops the loop, and the incomplete header then gives S_FALSE.
  while (got < sizeof header) {
    const ssize_t n = fs.ReadAt(fd, header + got, sizeof header - got, static_cast<off_t>(got));
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  fs.Close(fd);
  static const uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
  if (got < sizeof header || std::memcmp(header, kSignature, 8) != 0) return S_FALSE;
  // Put together from single bytes, low byte first, so the result does not depend on the host's
  // byte order: 0x03 0x00 gives 3.
  const uint16_t major = static_cast<uint16_t>(header[26] | (header[27] << 8));
  const uint16_t shift = static_cast<uint16_t>(header[30] | (header[31] << 8));
  // The version and the sector shift must match: version 3 goes with sectors of 1 << 9 = 512
  // bytes, version 4 with 1 << 12 = 4096. S_OK speaks for these header fields only; the tables are
  // checked when the file is opened.
  const bool known = (major == 3 && shift == 9) || (major == 4 && shift == 12);
  return known && header[28] == 0xFE && header[29] == 0xFF ? S_OK : S_FALSE;
}

}  // namespace platform::storage
