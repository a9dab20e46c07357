// The compound-file engine: loading and checking a file, sector chains, stream data, commit.
#include "compound_file.h"

#include <algorithm>
#include <cstring>

namespace platform::storage::detail {
namespace {

// Keeps a whole directory, FAT and mini FAT in memory and moves stream bytes straight between the
// caller and the device. Load fills those tables from the header outwards, and stream calls then
// go from entry index to cached sector chain to device offset, small streams passing through entry
// 0, which holds the mini stream. Changes touch the in-memory tables and set dirty_. Flush writes
// the tables to newly allocated sectors and the header last. In transacted mode, protected_ marks
// the sectors of the last commit, which are copied rather than overwritten and not reused until
// the next header is written.
constexpr uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
// The header's sector list starts at byte 76 of 512, so it has room for (512 - 76) / 4 = 109
// numbers.
constexpr size_t kHeaderDifatCount = 109;
constexpr size_t kEntrySize = 128;

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// Each byte is widened before the shift: p[3] << 24 on a plain int could run into the sign bit.
// Working byte by byte also makes the result independent of host byte order and alignment.
uint32_t Get32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
uint64_t Get64(const uint8_t* p) { return uint64_t{Get32(p)} | (uint64_t{Get32(p + 4)} << 32); }
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put64(uint8_t* p, uint64_t v) {
  Put32(p, static_cast<uint32_t>(v));
  Put32(p + 4, static_cast<uint32_t>(v >> 32));
}

// Turns one 128-byte directory record into a DirEntry. The link fields are copied unchecked;
// LoadTree validates them before they are followed.
void ParseEntry(const uint8_t* p, bool version3, DirEntry* e) {
  // The stored length is in bytes and counts the terminator, so "AB" is stored as 6 and gives 3
  // units. The cap of 32 keeps the loop inside the 64-byte name field whatever the length says,
  // and the loop also stops at the first zero unit.
  const size_t units = std::min<size_t>(Get16(p + 64) / 2, 32);
  e->name.clear();
  for (size_t i = 0; i < units; ++i) {
    const char16_t c = Get16(p + 2 * i);
    if (c == 0) break;
    e->name.push_back(c);
  }
  e->type = p[66];
  e->color = p[67];
  e->left = Get32(p + 68);
  e->right = Get32(p + 72);
  e->child = Get32(p + 76);
  std::memcpy(e->clsid.data(), p + 80, 16);
  e->state_bits = Get32(p + 96);
  e->created = Get64(p + 100);
  e->modified = Get64(p + 108);
  e->start = Get32(p + 116);
  // Version 3 files only use the low half; some writers leave junk in the high half.
  e->size = version3 ? Get32(p + 120) : Get64(p + 120);
}

// Writes the record ParseEntry reads. left, right, child and color must already be final, so Flush
// runs BuildTree over each storage first.
void SerializeEntry(const DirEntry& e, uint8_t* p) {
  std::memset(p, 0, kEntrySize);
  // A free slot is zero except for its three links: zero there would point at entry 0, the root.
  if (e.type == kTypeEmpty) {
    Put32(p + 68, kNoStream);
    Put32(p + 72, kNoStream);
    Put32(p + 76, kNoStream);
    return;
  }
  for (size_t i = 0; i < e.name.size() && i < kMaxNameUnits; ++i) Put16(p + 2 * i, e.name[i]);
  // The length counts the terminator, which the memset has already supplied: a 4-unit name is
  // stored as 10.
  Put16(p + 64, static_cast<uint16_t>((std::min(e.name.size(), kMaxNameUnits) + 1) * 2));
  p[66] = e.type;
  p[67] = e.color;
  Put32(p + 68, e.left);
  Put32(p + 72, e.right);
  const bool is_stream = e.type == kTypeStream;
  Put32(p + 76, is_stream ? kNoStream : e.child);
  if (!is_stream) {
    std::memcpy(p + 80, e.clsid.data(), 16);
    Put64(p + 100, e.type == kTypeRoot ? 0 : e.created);
    Put64(p + 108, e.modified);
  }
  Put32(p + 96, e.state_bits);
  const bool has_data = is_stream || e.type == kTypeRoot;
  // An empty stream or root gets kEndOfChain whatever start holds in memory, and a storage gets 0,
  // since it has no data of its own.
  Put32(p + 116, has_data ? (e.size == 0 ? kEndOfChain : e.start) : 0);
  Put64(p + 120, has_data ? e.size : 0);
}

}  // namespace

CompoundFile::CompoundFile(std::shared_ptr<ByteDevice> device, bool writable, bool transacted)
    : device_(std::move(device)), writable_(writable), transacted_(transacted) {}

// A direct file still gets its pending changes written here. A transacted one drops them: its
// header still describes the last commit, so cutting off the tail is enough.
CompoundFile::~CompoundFile() {
  if (!writable_) return;
  if (!transacted_) {
    if (dirty_) Flush();
  } else if (file_size_ > committed_size_) {
    // Sectors past the committed end hold only uncommitted data.
    device_->SetSize(committed_size_);
  }
}

// Empties the device, then builds a file holding just the root entry and flushes it, so the device
// has a valid compound file before the caller gets the object. *file is set only on success.
HRESULT CompoundFile::Create(std::shared_ptr<ByteDevice> device, bool transacted,
                             std::shared_ptr<CompoundFile>* file) {
  std::shared_ptr<CompoundFile> f(new CompoundFile(std::move(device), true, transacted));
  HRESULT hr = f->device_->SetSize(0);
  if (Failed(hr)) return hr;
  DirEntry root;
  root.name = u"Root Entry";
  root.type = kTypeRoot;
  // Each uid comes from a counter that Load does not reset, which lets Entry tell a reused slot
  // from the entry that held it before.
  root.uid = f->next_uid_++;
  f->dir_.push_back(std::move(root));
  f->dirty_ = true;
  // The empty file holds nothing to keep yet: its first commit syncs it with its content.
  hr = f->Flush(false);
  if (Failed(hr)) return hr;
  *file = std::move(f);
  return S_OK;
}

HRESULT CompoundFile::Open(std::shared_ptr<ByteDevice> device, bool writable, bool transacted,
                           std::shared_ptr<CompoundFile>* file) {
  std::shared_ptr<CompoundFile> f(new CompoundFile(std::move(device), writable, transacted));
  HRESULT hr = f->Load();
  if (Failed(hr)) {
    f->writable_ = false;  // nothing to flush or trim for a file that did not load
    return hr;
  }
  *file = std::move(f);
  return S_OK;
}

// Accepts two layouts, version 3 with 512-byte sectors (shift 9) and version 4 with 4096-byte
// sectors (shift 12). The members are assigned only after every check has passed. The counts and
// start sectors are still unverified here; Load bounds them.
HRESULT CompoundFile::LoadHeader(const uint8_t* h, uint32_t* fat_count, uint32_t* difat_start,
                                 uint32_t* difat_count) {
  const uint16_t major = Get16(h + 26);
  const uint16_t shift = Get16(h + 30);
  if (Get16(h + 28) != 0xFFFE || Get16(h + 32) != 6 || Get32(h + 56) != kMiniStreamCutoff) {
    return STG_E_INVALIDHEADER;
  }
  if (!((major == 3 && shift == 9) || (major == 4 && shift == 12))) return STG_E_INVALIDHEADER;
  major_ = major;
  shift_ = shift;
  sector_size_ = 1u << shift;
  *fat_count = Get32(h + 44);
  dir_start_ = Get32(h + 48);
  transaction_ = Get32(h + 52);
  minifat_start_ = Get32(h + 60);
  *difat_start = Get32(h + 68);
  *difat_count = Get32(h + 72);
  return S_OK;
}

// Also serves Revert on an object already in use, so it first drops every table and cache. The
// order matters: the DIFAT locates the FAT, the FAT gives the directory and mini FAT chains, and
// the directory is needed to check the streams.
HRESULT CompoundFile::Load() {
  chains_.clear();
  fat_.clear();
  minifat_.clear();
  dir_.clear();
  fat_sectors_.clear();
  difat_sectors_.clear();
  protected_.clear();
  hint_ = mini_hint_ = 0;
  // Entry 0 is the root, so the search for a free slot starts at 1.
  free_entry_hint_ = 1;
  dirty_ = false;

  HRESULT hr = device_->GetSize(&file_size_);
  if (Failed(hr)) return hr;
  uint8_t header[512] = {};
  size_t got = 0;
  hr = device_->ReadAt(0, header, sizeof header, &got);
  if (Failed(hr)) return hr;
  // Without the signature, or with fewer than 8 bytes, this is some other kind of file and gets
  // its own error. A file with the signature but a cut-off header is reported as an invalid header
  // instead.
  if (got < 8 || std::memcmp(header, kSignature, 8) != 0) return STG_E_FILEALREADYEXISTS;
  if (got < sizeof header) return STG_E_INVALIDHEADER;
  // Kept so that Commit with STGC_ONLYIFCURRENT can tell whether the header has changed on the
  // device since this load.
  std::memcpy(disk_header_.data(), header, sizeof header);
  committed_size_ = file_size_;

  uint32_t fat_count = 0, difat_start = 0, difat_count = 0;
  hr = LoadHeader(header, &fat_count, &difat_start, &difat_count);
  if (Failed(hr)) return hr;
  // The header takes the first sector's space, and a partial last sector counts as one. With
  // 512-byte sectors, a file of 1300 bytes has 788 after the header, which makes 2 sectors.
  const uint64_t sectors_in_file =
      file_size_ > sector_size_ ? (file_size_ - sector_size_ + sector_size_ - 1) >> shift_ : 0;
  // Bounding the counts by the file's real size keeps a damaged header from causing a huge
  // allocation for fat_ below.
  if (fat_count > sectors_in_file || difat_count > sectors_in_file) return STG_E_DOCFILECORRUPT;

  // The FAT's own sectors: 109 in the header, the rest in the chain of DIFAT sectors.
  const size_t per_sector = sector_size_ / 4;
  std::vector<uint8_t> buffer(sector_size_);
  for (size_t i = 0; i < std::min<size_t>(fat_count, kHeaderDifatCount); ++i) {
    fat_sectors_.push_back(Get32(header + 76 + 4 * i));
  }
  uint32_t next = difat_start;
  while (fat_sectors_.size() < fat_count) {
    // Running out of DIFAT sectors before fat_count is reached is corruption. The difat_count
    // limit also stops a DIFAT chain that loops.
    if (difat_sectors_.size() >= difat_count || next >= sectors_in_file) return STG_E_DOCFILECORRUPT;
    difat_sectors_.push_back(next);
    hr = ReadRaw(SectorOffset(next), buffer.data(), sector_size_);
    if (Failed(hr)) return hr;
    // The last slot of a DIFAT sector is the link to the next one, so a 512-byte sector lists 127
    // FAT sectors, not 128.
    for (size_t j = 0; j + 1 < per_sector && fat_sectors_.size() < fat_count; ++j) {
      fat_sectors_.push_back(Get32(buffer.data() + 4 * j));
    }
    next = Get32(buffer.data() + 4 * (per_sector - 1));
  }
  fat_.resize(size_t{fat_count} * per_sector);
  for (size_t i = 0; i < fat_sectors_.size(); ++i) {
    // This also rejects the special markers, which are larger than a real sector number.
    if (fat_sectors_[i] >= sectors_in_file) return STG_E_DOCFILECORRUPT;
    hr = ReadRaw(SectorOffset(fat_sectors_[i]), buffer.data(), sector_size_);
    if (Failed(hr)) return hr;
    for (size_t j = 0; j < per_sector; ++j) fat_[i * per_sector + j] = Get32(buffer.data() + 4 * j);
  }

  std::vector<uint32_t> chain;
  hr = BuildChain(fat_, dir_start_, &chain);
  if (Failed(hr)) return hr;
  // A directory start of kEndOfChain yields an empty chain without an error, but a file must have
  // at least its root entry.
  if (chain.empty()) return STG_E_DOCFILECORRUPT;
  const size_t entries_per_sector = sector_size_ / kEntrySize;
  dir_.resize(chain.size() * entries_per_sector);
  for (size_t i = 0; i < chain.size(); ++i) {
    hr = ReadRaw(SectorOffset(chain[i]), buffer.data(), sector_size_);
    if (Failed(hr)) return hr;
    for (size_t j = 0; j < entries_per_sector; ++j) {
      ParseEntry(buffer.data() + j * kEntrySize, major_ == 3, &dir_[i * entries_per_sector + j]);
    }
  }

  // Both markers are taken to mean that there is no mini FAT. The else branch settles on
  // kEndOfChain, so that later code has one value to test.
  if (minifat_start_ != kEndOfChain && minifat_start_ != kFreeSect) {
    hr = BuildChain(fat_, minifat_start_, &chain);
    if (Failed(hr)) return hr;
    minifat_.resize(chain.size() * per_sector);
    for (size_t i = 0; i < chain.size(); ++i) {
      hr = ReadRaw(SectorOffset(chain[i]), buffer.data(), sector_size_);
      if (Failed(hr)) return hr;
      for (size_t j = 0; j < per_sector; ++j) {
        minifat_[i * per_sector + j] = Get32(buffer.data() + 4 * j);
      }
    }
  } else {
    minifat_start_ = kEndOfChain;
  }

  // LoadTree comes first because it clears unreachable entries, whose stale sector numbers would
  // otherwise look like conflicts to CheckAllocation. CheckAllocation in turn may correct FAT
  // marks, so protected_ is taken from the FAT after it.
  hr = LoadTree();
  if (Failed(hr)) return hr;
  if (writable_) {
    hr = CheckAllocation();
    if (Failed(hr)) return hr;
  }
  if (transacted_) {
    protected_.assign(fat_.size(), false);
    // Each sector in use at the last commit is protected, including those of the directory and the
    // FAT, so the committed state stays readable until the next header replaces it.
    for (size_t s = 0; s < fat_.size(); ++s) protected_[s] = fat_[s] != kFreeSect;
  }
  return S_OK;
}

// Flattens the sibling trees on disk into one sorted children list per storage, with explicit
// stacks so that a deep or lopsided tree cannot exhaust the call stack. The stored left and right
// order is not relied on; after this, the lists are the working form and Flush rebuilds the links.
HRESULT CompoundFile::LoadTree() {
  if (dir_.empty() || dir_[0].type != kTypeRoot) return STG_E_DOCFILECORRUPT;
  std::vector<bool> seen(dir_.size(), false);
  // Marking the root as seen makes a link back to entry 0 count as a loop.
  seen[0] = true;
  std::vector<uint32_t> storages{0};
  std::vector<uint32_t> stack;
  while (!storages.empty()) {
    const uint32_t storage = storages.back();
    storages.pop_back();
    std::vector<uint32_t>& children = dir_[storage].children;
    stack.assign(1, dir_[storage].child);
    while (!stack.empty()) {
      const uint32_t n = stack.back();
      stack.pop_back();
      if (n == kNoStream) continue;
      // Each entry belongs to exactly one place in the tree: a second visit is a loop.
      if (n >= dir_.size() || seen[n]) return STG_E_DOCFILECORRUPT;
      seen[n] = true;
      DirEntry& e = dir_[n];
      if (e.type != kTypeStream && e.type != kTypeStorage) return STG_E_DOCFILECORRUPT;
      e.parent = storage;
      children.push_back(n);
      stack.push_back(e.left);
      stack.push_back(e.right);
      if (e.type == kTypeStorage) {
        // A storage has no stream data, so a leftover size in its record is dropped.
        e.size = 0;
        storages.push_back(n);
      }
    }
    // Find, Add and Rename use binary search with CompareNames, so the list must be in exactly
    // that order, whatever order the file's trees had.
    std::stable_sort(children.begin(), children.end(), [this](uint32_t a, uint32_t b) {
      return CompareNames(dir_[a].name, dir_[b].name) < 0;
    });
  }
  for (size_t i = 0; i < dir_.size(); ++i) {
    if (!seen[i]) {
      dir_[i] = DirEntry{};  // unreachable entries are free
    } else {
      // Because next_uid_ keeps counting across loads, an index and uid pair obtained before a
      // Revert no longer matches afterwards. Entry exempts the root from this.
      dir_[i].uid = next_uid_++;
    }
  }
  return S_OK;
}

// Proves that no sector has two owners before the file may be changed. With a shared sector,
// writing or freeing one stream would damage another. Load runs it only for writable files, since
// reading does not change ownership.
HRESULT CompoundFile::CheckAllocation() {
  std::vector<bool> used(fat_.size(), false);
  auto claim = [&](uint32_t sector) {
    // An out-of-range number is refused in the same way as a second claim.
    if (sector >= used.size() || used[sector]) return false;
    used[sector] = true;
    return true;
  };
  std::vector<uint32_t> chain;
  for (uint32_t start : {dir_start_, minifat_start_}) {
    if (start == kEndOfChain) continue;
    if (Failed(BuildChain(fat_, start, &chain))) return STG_E_DOCFILECORRUPT;
    for (uint32_t s : chain) {
      if (!claim(s)) return STG_E_DOCFILECORRUPT;
    }
  }
  // The FAT's and DIFAT's own sectors must not be handed out, whatever the FAT says of them.
  for (uint32_t s : fat_sectors_) {
    if (!claim(s)) return STG_E_DOCFILECORRUPT;
    // A used sector marked free would be handed out by Allocate and left out of protected_, so its
    // mark is put right in memory.
    if (fat_[s] == kFreeSect) fat_[s] = kFatSect;
  }
  for (uint32_t s : difat_sectors_) {
    if (!claim(s)) return STG_E_DOCFILECORRUPT;
    if (fat_[s] == kFreeSect) fat_[s] = kDifSect;
  }
  std::vector<bool> used_mini(minifat_.size(), false);
  for (uint32_t i = 0; i < dir_.size(); ++i) {
    // The root is included because its chain holds the mini stream. Storages own no sectors.
    if (dir_[i].type != kTypeStream && dir_[i].type != kTypeRoot) continue;
    std::vector<uint32_t>* sectors = nullptr;
    // EntryChain also checks that the chain is long enough for the size, and leaves it in the
    // cache for later reads and writes.
    if (Failed(EntryChain(i, &sectors))) return STG_E_DOCFILECORRUPT;
    if (!IsMini(i)) {
      for (uint32_t s : *sectors) {
        if (!claim(s)) return STG_E_DOCFILECORRUPT;
      }
      continue;
    }
    for (uint32_t m : *sectors) {
      // A mini sector must also start inside the mini stream. With 64-byte mini sectors and a root
      // size of 128, numbers 0 and 1 pass and 2 fails, as 2 * 64 is not below 128.
      if (m >= used_mini.size() || used_mini[m] ||
          uint64_t{m} * kMiniSectorSize >= dir_[0].size) {
        return STG_E_DOCFILECORRUPT;
      }
      used_mini[m] = true;
    }
  }
  return S_OK;
}

// Resolves an index and uid pair, giving null if the slot is free or now holds another entry. The
// pointer goes straight into dir_, so it must not be kept across an Add, which can reallocate the
// vector.
DirEntry* CompoundFile::Entry(uint32_t index, uint64_t uid) {
  if (index >= dir_.size() || dir_[index].type == kTypeEmpty) return nullptr;
  if (index != 0 && dir_[index].uid != uid) return nullptr;
  return &dir_[index];
}

// Binary search in the storage's sorted children, giving kNoStream when no name compares equal.
// The storage index itself is not checked.
uint32_t CompoundFile::Find(uint32_t storage, std::u16string_view name) const {
  const std::vector<uint32_t>& children = dir_[storage].children;
  auto it = std::lower_bound(children.begin(), children.end(), name,
                             [this](uint32_t a, std::u16string_view n) {
                               return CompareNames(dir_[a].name, n) < 0;
                             });
  if (it != children.end() && CompareNames(dir_[*it].name, name) == 0) return *it;
  return kNoStream;
}

// Takes the first free slot or appends one, then inserts the index at its sorted place. It does
// not look for an equal name, so callers must have ruled one out with Find.
HRESULT CompoundFile::Add(uint32_t storage, std::u16string_view name, uint8_t type,
                          uint32_t* index) {
  uint32_t idx = kNoStream;
  for (size_t i = std::max<size_t>(free_entry_hint_, 1); i < dir_.size(); ++i) {
    if (dir_[i].type == kTypeEmpty) {
      idx = static_cast<uint32_t>(i);
      break;
    }
  }
  // With no free slot the hint goes just past the entry about to be appended: for 4 full entries
  // it becomes 5, the new entry gets index 4, and the size becomes 5.
  free_entry_hint_ = idx == kNoStream ? dir_.size() + 1 : size_t{idx} + 1;
  if (idx == kNoStream) {
    if (dir_.size() >= kMaxRegSect) return STG_E_MEDIUMFULL;
    dir_.emplace_back();
    idx = static_cast<uint32_t>(dir_.size() - 1);
  }
  // The reference is taken only now because emplace_back above may have moved the whole vector.
  DirEntry& e = dir_[idx];
  e = DirEntry{};
  e.name = std::u16string(name);
  e.type = type;
  e.parent = storage;
  e.uid = next_uid_++;
  if (type == kTypeStorage) e.created = e.modified = Now();
  std::vector<uint32_t>& children = dir_[storage].children;
  auto it = std::lower_bound(children.begin(), children.end(), name,
                             [this](uint32_t a, std::u16string_view n) {
                               return CompareNames(dir_[a].name, n) < 0;
                             });
  children.insert(it, idx);
  Touch(storage);
  // A chain cached under this index would belong to an earlier entry; EntryChain must start afresh
  // from the new one.
  chains_.erase(idx);
  *index = idx;
  dirty_ = true;
  return S_OK;
}

// Unlinks the entry from its parent, then frees it and everything below it. Slots are cleared at
// once, but stream sectors in a transacted file stay protected until the next commit.
HRESULT CompoundFile::Remove(uint32_t index) {
  const uint32_t parent = dir_[index].parent;
  std::vector<uint32_t>& siblings = dir_[parent].children;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), index), siblings.end());
  std::vector<uint32_t> stack{index};
  while (!stack.empty()) {
    const uint32_t n = stack.back();
    stack.pop_back();
    if (dir_[n].type == kTypeStream) {
      // Must come before the slot is cleared, as FreeChain needs the entry's size and start to
      // find the chain. In the same way, a storage's children are pushed before their list is
      // wiped.
      FreeChain(n);  // a damaged chain only leaks its sectors
    } else {
      stack.insert(stack.end(), dir_[n].children.begin(), dir_[n].children.end());
    }
    chains_.erase(n);
    dir_[n] = DirEntry{};
    free_entry_hint_ = std::min<size_t>(free_entry_hint_, n);
  }
  Touch(parent);
  dirty_ = true;
  return S_OK;
}

// The index and uid stay the same, so pairs held by callers remain valid. Only the position among
// the siblings changes, as the list is ordered by name. A clash with an existing name is not
// checked here.
HRESULT CompoundFile::Rename(uint32_t index, std::u16string_view new_name) {
  const uint32_t parent = dir_[index].parent;
  std::vector<uint32_t>& siblings = dir_[parent].children;
  // Taken out before the name changes: the binary search below needs a list that is sorted
  // throughout.
  siblings.erase(std::remove(siblings.begin(), siblings.end(), index), siblings.end());
  dir_[index].name = std::u16string(new_name);
  auto it = std::lower_bound(siblings.begin(), siblings.end(), new_name,
                             [this](uint32_t a, std::u16string_view n) {
                               return CompareNames(dir_[a].name, n) < 0;
                             });
  siblings.insert(it, index);
  Touch(parent);
  dirty_ = true;
  return S_OK;
}

// Stamps a storage whose contents changed. The root is left alone, so its modified time stays as
// loaded.
void CompoundFile::Touch(uint32_t storage) {
  if (storage != 0 && storage < dir_.size()) dir_[storage].modified = Now();
}

// ---- sectors and chains ----

HRESULT CompoundFile::ReadRaw(uint64_t offset, void* buffer, size_t size) {
  // Only the file's last, partial sector may be read past the end (it reads as zeros).
  const uint64_t limit = ((file_size_ + sector_size_ - 1) >> shift_) << shift_;
  // The offset is tested first so that limit - offset cannot wrap, and comparing size with the
  // difference avoids an overflow in offset + size. For 1300 bytes in 512-byte sectors the limit
  // is 1536.
  if (offset > limit || size > limit - offset) return STG_E_DOCFILECORRUPT;
  size_t got = 0;
  HRESULT hr = device_->ReadAt(offset, buffer, size, &got);
  if (Failed(hr)) return hr;
  if (got < size) std::memset(static_cast<uint8_t*>(buffer) + got, 0, size - got);
  return S_OK;
}

// Writing past the end extends the file. file_size_ follows so that ReadRaw accepts the new
// sectors at once.
HRESULT CompoundFile::WriteRaw(uint64_t offset, const void* data, size_t size) {
  HRESULT hr = device_->WriteAt(offset, data, size);
  if (Failed(hr)) return hr;
  file_size_ = std::max(file_size_, offset + size);
  return S_OK;
}

// Follows a table from start to kEndOfChain. Other markers and stray numbers fail the range check,
// and a start of kEndOfChain gives an empty chain. On failure, *chain holds the part walked so
// far.
HRESULT CompoundFile::BuildChain(const std::vector<uint32_t>& table, uint32_t start,
                                 std::vector<uint32_t>* chain) const {
  chain->clear();
  // A chain can hold each sector once; anything longer loops.
  for (uint32_t s = start; s != kEndOfChain; s = table[s]) {
    if (s >= table.size() || chain->size() >= table.size()) return STG_E_DOCFILECORRUPT;
    chain->push_back(s);
  }
  return S_OK;
}

// Returns the entry's sector list, built on first use and cached after that. Callers change the
// cached vector and the FAT together, so the two must always agree. SetChainLength holds this
// pointer while AllocateMini resizes entry 0, so caching another chain must not move the cached
// vectors.
HRESULT CompoundFile::EntryChain(uint32_t index, std::vector<uint32_t>** chain) {
  auto it = chains_.find(index);
  if (it == chains_.end()) {
    const DirEntry& e = dir_[index];
    std::vector<uint32_t> sectors;
    if (e.size > 0) {
      const bool mini = IsMini(index);
      HRESULT hr = BuildChain(mini ? minifat_ : fat_, e.start, &sectors);
      if (Failed(hr)) return hr;
      const uint64_t unit = mini ? kMiniSectorSize : sector_size_;
      // 1000 bytes in 512-byte sectors need 2. A longer chain is accepted; SetChainLength frees
      // the surplus when it next runs.
      if (sectors.size() < (e.size + unit - 1) / unit) return STG_E_DOCFILECORRUPT;
    }
    it = chains_.emplace(index, std::move(sectors)).first;
  }
  *chain = &it->second;
  return S_OK;
}

// Hands out the lowest sector that is neither in use nor protected, or extends the FAT by one.
// Sectors below hint_ are all taken or protected, which Free maintains by lowering it. Nothing is
// written here: a new sector may lie past the end of the file until its first write.
HRESULT CompoundFile::Allocate(uint32_t* sector) {
  while (hint_ < fat_.size() && (fat_[hint_] != kFreeSect || IsProtected(hint_))) ++hint_;
  if (hint_ == fat_.size()) {
    if (fat_.size() >= kMaxRegSect) return STG_E_MEDIUMFULL;
    fat_.push_back(kFreeSect);
  }
  *sector = hint_;
  // Marked as a chain end straight away, so that the next call cannot return it too. Callers link
  // it or change the mark.
  fat_[hint_++] = kEndOfChain;
  return S_OK;
}

// A protected sector becomes free in the FAT but must not be reused yet, so hint_ is not lowered
// for it. Flush resets hint_ to 0 once the protection has moved on. The sector number is not
// checked.
void CompoundFile::Free(uint32_t sector) {
  fat_[sector] = kFreeSect;
  if (!IsProtected(sector) && sector < hint_) hint_ = sector;
}

// Works like Allocate, but on the mini FAT and without a protection test: mini sectors live inside
// entry 0's data, where CopyOnWrite protects the ordinary sectors beneath them.
HRESULT CompoundFile::AllocateMini(uint32_t* sector) {
  while (mini_hint_ < minifat_.size() && minifat_[mini_hint_] != kFreeSect) ++mini_hint_;
  if (mini_hint_ == minifat_.size()) {
    if (minifat_.size() >= kMaxRegSect) return STG_E_MEDIUMFULL;
    minifat_.push_back(kFreeSect);
  }
  const uint32_t m = mini_hint_++;
  minifat_[m] = kEndOfChain;
  *sector = m;
  const uint64_t needed = (uint64_t{m} + 1) * kMiniSectorSize;
  // The mini stream must cover the new mini sector: number 2 needs a root size of at least 192
  // bytes. The added bytes are zeroed so that they exist in the file for later reads. Entry 0 is
  // never mini, so this does not recurse back here.
  if (dir_[0].size < needed) return Resize(0, needed, true);
  return S_OK;
}

// Makes the chain exactly as long as size needs, updating the table, the cached vector and the
// entry's start together. The entry's size is left to the caller, and mini is passed in because
// that size may not yet match the kind of chain being built.
HRESULT CompoundFile::SetChainLength(uint32_t index, bool mini, uint64_t size) {
  std::vector<uint32_t>* chain = nullptr;
  HRESULT hr = EntryChain(index, &chain);
  if (Failed(hr)) return hr;
  const uint64_t unit = mini ? kMiniSectorSize : sector_size_;
  const size_t needed = static_cast<size_t>((size + unit - 1) / unit);
  std::vector<uint32_t>& table = mini ? minifat_ : fat_;
  if (chain->size() > needed) {
    for (size_t i = needed; i < chain->size(); ++i) {
      const uint32_t s = (*chain)[i];
      if (mini) {
        // Freed mini sectors leave the root's size as it is; Flush trims the mini stream later.
        minifat_[s] = kFreeSect;
        mini_hint_ = std::min(mini_hint_, s);
      } else {
        Free(s);
      }
    }
    chain->resize(needed);
    if (needed == 0) {
      dir_[index].start = kEndOfChain;
    } else {
      table[chain->back()] = kEndOfChain;
    }
  }
  while (chain->size() < needed) {
    uint32_t s = 0;
    hr = mini ? AllocateMini(&s) : Allocate(&s);
    // Sectors linked so far remain in both the table and the cached chain, so a failure leaves a
    // longer but consistent chain.
    if (Failed(hr)) return hr;
    if (chain->empty()) {
      dir_[index].start = s;
    } else {
      table[chain->back()] = s;
    }
    chain->push_back(s);
  }
  return S_OK;
}

// Must be called while the entry still has its old size, since IsMini and EntryChain depend on it.
// The size is not reset here: Remove clears the whole entry and Resize sets it to 0.
HRESULT CompoundFile::FreeChain(uint32_t index) {
  std::vector<uint32_t>* chain = nullptr;
  HRESULT hr = EntryChain(index, &chain);
  if (Failed(hr)) return hr;
  hr = SetChainLength(index, IsMini(index), 0);
  chains_.erase(index);
  dir_[index].start = kEndOfChain;
  return hr;
}

// Moves one chain position off a committed sector before it is written. The whole sector is copied
// because the coming write may cover only part of it. Once moved, the position is unprotected and
// further calls do nothing.
HRESULT CompoundFile::CopyOnWrite(uint32_t index, std::vector<uint32_t>& chain, size_t position) {
  const uint32_t old = chain[position];
  if (!IsProtected(old)) return S_OK;
  uint32_t fresh = 0;
  HRESULT hr = Allocate(&fresh);
  if (Failed(hr)) return hr;
  std::vector<uint8_t> buffer(sector_size_);
  hr = ReadRaw(SectorOffset(old), buffer.data(), sector_size_);
  if (Succeeded(hr)) hr = WriteRaw(SectorOffset(fresh), buffer.data(), sector_size_);
  if (Failed(hr)) {
    Free(fresh);
    return hr;
  }
  // The link must be copied before Free overwrites it. Freeing changes only the in-memory FAT, and
  // the protected old sector keeps its contents for the last commit.
  fat_[fresh] = fat_[old];
  Free(old);
  if (position == 0) {
    dir_[index].start = fresh;
  } else {
    // The predecessor's link changes in memory only, so its own sector needs no copy.
    fat_[chain[position - 1]] = fresh;
  }
  chain[position] = fresh;
  return S_OK;
}

namespace {

// Walks the bytes [position, position + size) of a chain of `unit`-byte sectors in runs of
// consecutive sectors, so that each run is one transfer: visit(first sector, offset within it,
// run length). prepare(k) runs for each chain position before it joins a run (copy on write);
// its failure ends the walk.
template <typename Prepare, typename Visit>
HRESULT ForEachRun(const std::vector<uint32_t>& chain, uint64_t position, size_t size, size_t unit,
                   Prepare prepare, Visit visit) {
  // With 512-byte units, chain {5, 6, 9}, position 500 and size 1000, the first visit is (5, 500,
  // 524), made of 12 bytes from sector 5 and 512 from sector 6. The second is (9, 0, 476).
  while (size > 0) {
    const size_t i = static_cast<size_t>(position / unit);
    const size_t within = static_cast<size_t>(position % unit);
    if (i >= chain.size()) return STG_E_DOCFILECORRUPT;
    HRESULT hr = prepare(i);
    if (Failed(hr)) return hr;
    size_t length = std::min<size_t>(size, unit - within);
    for (size_t k = i + 1; length < size && k < chain.size(); ++k) {
      // prepare may replace chain[k], so adjacency is tested only afterwards. If the run breaks
      // here, position k is prepared again at the start of the next run, where CopyOnWrite finds
      // nothing left to do.
      hr = prepare(k);
      if (Failed(hr)) return hr;
      if (chain[k] != chain[k - 1] + 1) break;
      length += std::min<size_t>(size - length, unit);
    }
    hr = visit(chain[i], within, length);
    if (Failed(hr)) return hr;
    position += length;
    size -= length;
  }
  return S_OK;
}

HRESULT NothingToPrepare(size_t) { return S_OK; }

}  // namespace

// The range is checked against the chain, not the stream's size, so ReadStream clamps it first and
// ReadMini compares it with the root's size.
HRESULT CompoundFile::ReadBig(uint32_t index, uint64_t position, uint8_t* buffer, size_t size) {
  std::vector<uint32_t>* chain = nullptr;
  HRESULT hr = EntryChain(index, &chain);
  if (Failed(hr)) return hr;
  return ForEachRun(*chain, position, size, sector_size_, NothingToPrepare,
                    [&](uint32_t sector, size_t within, size_t length) {
                      hr = ReadRaw(SectorOffset(sector) + within, buffer, length);
                      buffer += length;
                      return hr;
                    });
}

// The chain must already cover the range, as nothing is extended here. CopyOnWrite edits the same
// vector that ForEachRun is walking, so each visit gets the new sector number.
HRESULT CompoundFile::WriteBig(uint32_t index, uint64_t position, const uint8_t* data,
                               size_t size) {
  std::vector<uint32_t>* chain = nullptr;
  HRESULT hr = EntryChain(index, &chain);
  if (Failed(hr)) return hr;
  return ForEachRun(
      *chain, position, size, sector_size_, [&](size_t k) { return CopyOnWrite(index, *chain, k); },
      [&](uint32_t sector, size_t within, size_t length) {
        hr = WriteRaw(SectorOffset(sector) + within, data, length);
        data += length;
        return hr;
      });
}

HRESULT CompoundFile::ReadMini(uint32_t index, uint64_t position, uint8_t* buffer, size_t size) {
  std::vector<uint32_t>* chain = nullptr;
  HRESULT hr = EntryChain(index, &chain);
  if (Failed(hr)) return hr;
  return ForEachRun(*chain, position, size, kMiniSectorSize, NothingToPrepare,
                    [&](uint32_t sector, size_t within, size_t length) {
                      // A mini sector number is a position in entry 0's data: with 64-byte units,
                      // sector 5 and 10 bytes within it give offset 330. ReadBig then maps that to
                      // ordinary sectors, splitting the run again where those are not adjacent.
                      const uint64_t offset = uint64_t{sector} * kMiniSectorSize + within;
                      if (offset + length > dir_[0].size) return STG_E_DOCFILECORRUPT;
                      hr = ReadBig(0, offset, buffer, length);
                      buffer += length;
                      return hr;
                    });
}

// Needs no copy step for the mini chain itself: WriteBig on entry 0 moves the protected sectors
// underneath, and the mini sector numbers stay valid.
HRESULT CompoundFile::WriteMini(uint32_t index, uint64_t position, const uint8_t* data,
                                size_t size) {
  std::vector<uint32_t>* chain = nullptr;
  HRESULT hr = EntryChain(index, &chain);
  if (Failed(hr)) return hr;
  return ForEachRun(*chain, position, size, kMiniSectorSize, NothingToPrepare,
                    [&](uint32_t sector, size_t within, size_t length) {
                      const uint64_t offset = uint64_t{sector} * kMiniSectorSize + within;
                      if (offset + length > dir_[0].size) return STG_E_DOCFILECORRUPT;
                      hr = WriteBig(0, offset, data, length);
                      data += length;
                      return hr;
                    });
}

// The entry's size picks the route, so it must already be the new size when data is written after
// a resize.
HRESULT CompoundFile::WriteData(uint32_t index, uint64_t position, const uint8_t* data,
                                size_t size) {
  return IsMini(index) ? WriteMini(index, position, data, size)
                       : WriteBig(index, position, data, size);
}

HRESULT CompoundFile::WriteZeros(uint32_t index, uint64_t position, uint64_t size) {
  static const uint8_t kZeros[65536] = {};
  while (size > 0) {
    // Bounds each write by the shared 64 KiB block: 150000 bytes go out as 65536, 65536 and 18928.
    const size_t n = static_cast<size_t>(std::min<uint64_t>(size, sizeof kZeros));
    HRESULT hr = WriteData(index, position, kZeros, n);
    if (Failed(hr)) return hr;
    position += n;
    size -= n;
  }
  return S_OK;
}

// Changes an entry's length and, if needed, the kind of sectors it uses. With zero_fill false, the
// caller must write the added range itself, since new sectors may hold old data or lie past the
// end of the file.
HRESULT CompoundFile::Resize(uint32_t index, uint64_t size, bool zero_fill) {
  const uint64_t old = dir_[index].size;
  if (size == old) return S_OK;
  // Version 3 entries are read back with only the low 32 bits of the size, so a larger stream
  // could not be recorded.
  if (major_ == 3 && size > 0xFFFFFFFFull) return STG_E_MEDIUMFULL;
  const bool was_mini = IsMini(index);
  // Entry 0 holds the mini stream, so it uses ordinary sectors at any size.
  const bool now_mini = index != 0 && size < kMiniStreamCutoff;
  dirty_ = true;
  if (was_mini != now_mini) {
    // Crossing the cut-off moves the data between the mini stream and ordinary sectors.
    std::vector<uint8_t> keep(static_cast<size_t>(std::min(old, size)));
    size_t got = 0;
    HRESULT hr = ReadStream(index, 0, keep.data(), keep.size(), &got);
    if (Failed(hr)) return hr;
    hr = FreeChain(index);
    if (Failed(hr)) return hr;
    // With the old size still set, EntryChain would find an empty chain too short for it and
    // report corruption.
    dir_[index].size = 0;
    hr = SetChainLength(index, now_mini, size);
    if (Failed(hr)) return hr;
    // Set before the data is copied back, because WriteData chooses between mini and ordinary
    // sectors by this value.
    dir_[index].size = size;
    hr = WriteData(index, 0, keep.data(), keep.size());
    if (Succeeded(hr) && zero_fill && size > keep.size()) {
      hr = WriteZeros(index, keep.size(), size - keep.size());
    }
    return hr;
  }
  HRESULT hr = SetChainLength(index, was_mini, size);
  if (Failed(hr)) return hr;
  dir_[index].size = size;
  if (zero_fill && size > old) return WriteZeros(index, old, size - old);
  return S_OK;
}

// Reading at or past the end succeeds with *read at 0, and a range crossing the end is cut short.
// On a device error *read stays 0, even if part of the buffer was filled.
HRESULT CompoundFile::ReadStream(uint32_t index, uint64_t position, void* buffer, size_t size,
                                 size_t* read) {
  *read = 0;
  const uint64_t length = dir_[index].size;
  if (position >= length || size == 0) return S_OK;
  size = static_cast<size_t>(std::min<uint64_t>(size, length - position));
  auto* out = static_cast<uint8_t*>(buffer);
  HRESULT hr = IsMini(index) ? ReadMini(index, position, out, size)
                             : ReadBig(index, position, out, size);
  if (Succeeded(hr)) *read = size;
  return hr;
}

// Grows the stream when the write ends past it. A write of zero bytes returns early and does not
// extend the stream, even at a position beyond the end.
HRESULT CompoundFile::WriteStream(uint32_t index, uint64_t position, const void* data,
                                  size_t size) {
  if (size == 0) return S_OK;
  const uint64_t old = dir_[index].size;
  const uint64_t end = position + size;
  dirty_ = true;
  if (end > old) {
    HRESULT hr = Resize(index, end, false);
    if (Failed(hr)) return hr;
    // Only the gap needs zeros, as the data covers the rest. Writing 50 bytes at 300 into a
    // 100-byte stream resizes it to 350, zeroes 100 to 299 and then writes 300 to 349.
    if (position > old) {
      hr = WriteZeros(index, old, position - old);
      if (Failed(hr)) return hr;
    }
  }
  return WriteData(index, position, static_cast<const uint8_t*>(data), size);
}

HRESULT CompoundFile::ResizeStream(uint32_t index, uint64_t size) {
  return Resize(index, size, true);
}

// ---- commit ----

HRESULT CompoundFile::Commit(uint32_t flags) {
  if (!writable_) return S_OK;
  if (flags & STGC_ONLYIFCURRENT) {
    uint8_t header[512] = {};
    size_t got = 0;
    HRESULT hr = device_->ReadAt(0, header, sizeof header, &got);
    if (Failed(hr)) return hr;
    // Flush raises the transaction number in the header each time, so a commit made through
    // another object shows up here even if nothing else in the header changed.
    if (got != sizeof header || std::memcmp(header, disk_header_.data(), sizeof header) != 0) {
      return STG_E_NOTCURRENT;
    }
  }
  if (!dirty_) return S_OK;
  return Flush();
}

// Drops uncommitted changes by loading the file again, which works because the committed sectors
// were never overwritten. A direct file has no earlier state to return to, so the call succeeds
// without doing anything.
HRESULT CompoundFile::Revert() {
  if (!transacted_) return S_OK;
  // Sectors past the committed end hold only the dropped changes.
  if (file_size_ > committed_size_ && Succeeded(device_->SetSize(committed_size_))) {
    file_size_ = committed_size_;
  }
  return Load();
}

HRESULT CompoundFile::FlushIfDirect() {
  if (!writable_ || transacted_ || !dirty_) return S_OK;
  return Flush();
}

// Links children[lo, hi) into a search tree by taking the middle as the node and recursing on both
// halves. As the list is sorted, so is the tree. For 5 children red_depth is 2: child 2 is on top,
// 1 and 4 below it, and 0 and 3 are red at the bottom.
uint32_t CompoundFile::BuildTree(const std::vector<uint32_t>& children, size_t lo, size_t hi,
                                 int depth, int red_depth) {
  if (lo >= hi) return kNoStream;
  const size_t mid = lo + (hi - lo) / 2;
  const uint32_t node = children[mid];
  dir_[node].left = BuildTree(children, lo, mid, depth + 1, red_depth);
  dir_[node].right = BuildTree(children, mid + 1, hi, depth + 1, red_depth);
  dir_[node].color = depth == red_depth ? 0 : 1;
  return node;
}

// Allocates count sectors, which need not be adjacent. With kEndOfChain as the mark they are also
// linked into one chain in the order returned; a count of 0 gives an empty list.
HRESULT CompoundFile::AllocateRun(size_t count, uint32_t mark, std::vector<uint32_t>* sectors) {
  sectors->clear();
  for (size_t i = 0; i < count; ++i) {
    uint32_t s = 0;
    HRESULT hr = Allocate(&s);
    if (Failed(hr)) return hr;
    fat_[s] = mark;
    if (mark == kEndOfChain && !sectors->empty()) fat_[sectors->back()] = s;
    sectors->push_back(s);
  }
  return S_OK;
}

// Fills the 512 header bytes from the current members, so Flush calls it only after the new
// directory, mini FAT, FAT and DIFAT positions are settled. Unused FAT slots are written as
// kFreeSect.
void CompoundFile::SerializeHeader(uint8_t* h) const {
  std::memset(h, 0, 512);
  std::memcpy(h, kSignature, 8);
  Put16(h + 24, 0x003E);
  Put16(h + 26, major_);
  Put16(h + 28, 0xFFFE);
  Put16(h + 30, static_cast<uint16_t>(shift_));
  Put16(h + 32, 6);
  Put32(h + 44, static_cast<uint32_t>(fat_sectors_.size()));
  Put32(h + 48, dir_start_);
  Put32(h + 52, transaction_);
  Put32(h + 56, static_cast<uint32_t>(kMiniStreamCutoff));
  Put32(h + 60, minifat_start_);
  Put32(h + 64, static_cast<uint32_t>((minifat_.size() * 4 + sector_size_ - 1) / sector_size_));
  Put32(h + 68, difat_sectors_.empty() ? kEndOfChain : difat_sectors_[0]);
  Put32(h + 72, static_cast<uint32_t>(difat_sectors_.size()));
  for (size_t i = 0; i < kHeaderDifatCount; ++i) {
    Put32(h + 76 + 4 * i, i < fat_sectors_.size() ? fat_sectors_[i] : kFreeSect);
  }
}

// Writes the tables first and the header last, since the header is what makes them current. In a
// transacted file, a failure before the header write leaves the old header pointing at intact
// sectors. With durable set, a Sync on each side of the header write keeps that order on the
// device.
HRESULT CompoundFile::Flush(bool durable) {
  // Shrink the mini stream to its last used mini sector.
  size_t used = minifat_.size();
  while (used > 0 && minifat_[used - 1] == kFreeSect) --used;
  minifat_.resize(used);
  // AllocateMini stops when the hint equals the table size, so the hint must not be left beyond
  // the shortened table.
  mini_hint_ = std::min<uint32_t>(mini_hint_, static_cast<uint32_t>(used));
  // Done before the directory is serialized, because it changes the root's size and may free
  // sectors.
  HRESULT hr = Resize(0, uint64_t{used} * kMiniSectorSize, false);
  if (Failed(hr)) return hr;

  // The previous directory, mini FAT, FAT and DIFAT sectors are rewritten elsewhere (in a
  // transacted file they stay protected until this commit is complete).
  std::vector<uint32_t> old;
  if (Succeeded(BuildChain(fat_, dir_start_, &old))) {
    for (uint32_t s : old) Free(s);
  }
  if (minifat_start_ != kEndOfChain && Succeeded(BuildChain(fat_, minifat_start_, &old))) {
    for (uint32_t s : old) Free(s);
  }
  for (uint32_t s : fat_sectors_) {
    if (s < fat_.size()) Free(s);
  }
  for (uint32_t s : difat_sectors_) {
    if (s < fat_.size()) Free(s);
  }
  fat_sectors_.clear();
  difat_sectors_.clear();

  // Directory: each storage's children become a balanced tree, black except for a partly
  // filled bottom level, which is red (a valid red-black tree).
  for (DirEntry& e : dir_) {
    if (e.type != kTypeRoot && e.type != kTypeStorage) continue;
    const size_t n = e.children.size();
    int height = 0;
    while (((size_t{1} << height) - 1) < n) ++height;
    // A full tree has no red level: 3 children fill height 2 exactly and give -1. Five children
    // need height 3, which has room for 7, so the level at depth 2 is red.
    const int red_depth = ((size_t{1} << height) - 1) == n ? -1 : height - 1;
    e.child = BuildTree(e.children, 0, n, 0, red_depth);
  }
  // The root is nobody's child, so BuildTree has not given it a colour.
  dir_[0].color = 1;
  const size_t entries_per_sector = sector_size_ / kEntrySize;
  while (dir_.size() % entries_per_sector != 0) dir_.emplace_back();
  std::vector<uint8_t> bytes(dir_.size() * kEntrySize);
  for (size_t i = 0; i < dir_.size(); ++i) SerializeEntry(dir_[i], bytes.data() + i * kEntrySize);
  std::vector<uint32_t> sectors;
  hr = AllocateRun(dir_.size() / entries_per_sector, kEndOfChain, &sectors);
  if (Failed(hr)) return hr;
  for (size_t i = 0; i < sectors.size(); ++i) {
    hr = WriteRaw(SectorOffset(sectors[i]), bytes.data() + i * sector_size_, sector_size_);
    if (Failed(hr)) return hr;
  }
  dir_start_ = sectors[0];
  const size_t dir_sector_count = sectors.size();

  const size_t per_sector = sector_size_ / 4;
  const size_t minifat_sectors = (minifat_.size() + per_sector - 1) / per_sector;
  // Slots past the last mini sector are left as 0xFF bytes, which read back as kFreeSect.
  bytes.assign(minifat_sectors * sector_size_, 0xFF);
  for (size_t i = 0; i < minifat_.size(); ++i) Put32(bytes.data() + 4 * i, minifat_[i]);
  hr = AllocateRun(minifat_sectors, kEndOfChain, &sectors);
  if (Failed(hr)) return hr;
  for (size_t i = 0; i < sectors.size(); ++i) {
    hr = WriteRaw(SectorOffset(sectors[i]), bytes.data() + i * sector_size_, sector_size_);
    if (Failed(hr)) return hr;
  }
  minifat_start_ = sectors.empty() ? kEndOfChain : sectors[0];

  // FAT and DIFAT sectors are themselves entries of the FAT: grow both until they cover it.
  while (!fat_.empty() && fat_.back() == kFreeSect && fat_.size() > protected_.size()) {
    // The FAT must not get shorter than protected_: when Allocate appends an entry it hands that
    // sector out without a protection test, so it must be a number that was never protected.
    fat_.pop_back();
  }
  // Allocate compares hint_ with the table size for equality, so after the table shrinks the hint
  // must be pulled back to it.
  hint_ = std::min<uint32_t>(hint_, static_cast<uint32_t>(fat_.size()));
  for (;;) {
    // Each allocation can lengthen the FAT and so raise this count. With 128 entries per sector
    // and a full FAT of 128, the first FAT sector becomes entry 129 and calls for a second; at 130
    // entries two are enough. The directory and mini FAT are allocated earlier so that they are
    // already counted.
    const size_t need_fat = (fat_.size() + per_sector - 1) / per_sector;
    const size_t need_difat =
        need_fat > kHeaderDifatCount ? (need_fat - kHeaderDifatCount + per_sector - 2) / (per_sector - 1) : 0;
    if (fat_sectors_.size() >= need_fat && difat_sectors_.size() >= need_difat) break;
    uint32_t s = 0;
    if (fat_sectors_.size() < need_fat) {
      hr = Allocate(&s);
      if (Failed(hr)) return hr;
      fat_[s] = kFatSect;
      fat_sectors_.push_back(s);
    } else {
      hr = Allocate(&s);
      if (Failed(hr)) return hr;
      fat_[s] = kDifSect;
      difat_sectors_.push_back(s);
    }
  }
  // Written only now because the loop above made the last allocation of this flush; a later one
  // would be missing from the copy on disk.
  bytes.assign(fat_sectors_.size() * sector_size_, 0xFF);
  for (size_t i = 0; i < fat_.size(); ++i) Put32(bytes.data() + 4 * i, fat_[i]);
  for (size_t i = 0; i < fat_sectors_.size(); ++i) {
    hr = WriteRaw(SectorOffset(fat_sectors_[i]), bytes.data() + i * sector_size_, sector_size_);
    if (Failed(hr)) return hr;
  }
  for (size_t d = 0; d < difat_sectors_.size(); ++d) {
    std::vector<uint8_t> sector(sector_size_, 0xFF);
    for (size_t j = 0; j + 1 < per_sector; ++j) {
      // DIFAT sectors continue where the header's 109 slots stop. With 127 numbers in each
      // 512-byte sector, the second one starts at FAT sector 236.
      const size_t k = kHeaderDifatCount + d * (per_sector - 1) + j;
      if (k < fat_sectors_.size()) Put32(sector.data() + 4 * j, fat_sectors_[k]);
    }
    Put32(sector.data() + 4 * (per_sector - 1),
          d + 1 < difat_sectors_.size() ? difat_sectors_[d + 1] : kEndOfChain);
    hr = WriteRaw(SectorOffset(difat_sectors_[d]), sector.data(), sector_size_);
    if (Failed(hr)) return hr;
  }

  // The file ends with its last used sector, padded to a whole sector.
  size_t last = fat_.size();
  while (last > 0 && fat_[last - 1] == kFreeSect) --last;
  const uint64_t end = last == 0 ? sector_size_ : SectorOffset(static_cast<uint32_t>(last - 1)) + sector_size_;
  // The file must reach its full length before the header refers to it. Shrinking waits until
  // after the header write, because the old header may still use sectors beyond the new end.
  if (file_size_ < end) {
    hr = device_->SetSize(end);
    if (Failed(hr)) return hr;
    file_size_ = end;
  }
  // The new tables have to be on the device before the header that points to them.
  hr = durable ? device_->Sync() : S_OK;
  if (Failed(hr)) return hr;

  ++transaction_;
  std::vector<uint8_t> header(sector_size_, 0);
  SerializeHeader(header.data());
  // Only version 4 files record the number of directory sectors; in version 3 the field stays
  // zero.
  if (major_ == 4) Put32(header.data() + 40, static_cast<uint32_t>(dir_sector_count));
  hr = WriteRaw(0, header.data(), header.size());
  if (Failed(hr)) return hr;
  hr = durable ? device_->Sync() : S_OK;
  if (Failed(hr)) return hr;
  // The next STGC_ONLYIFCURRENT check has to compare against this header, or the file's own commit
  // would look like someone else's.
  std::memcpy(disk_header_.data(), header.data(), disk_header_.size());
  if (file_size_ > end) {
    // Only free sectors lie past the end now; a failure here loses nothing.
    if (Succeeded(device_->SetSize(end))) file_size_ = end;
  }
  committed_size_ = file_size_;
  if (transacted_) {
    // Protection moves to the sectors of the new commit. Those that only the previous commit used
    // are free in the FAT and can now be handed out.
    protected_.assign(fat_.size(), false);
    for (size_t s = 0; s < fat_.size(); ++s) protected_[s] = fat_[s] != kFreeSect;
  }
  // Free did not lower the hint for protected sectors, so the search restarts at 0 to find those
  // just released.
  hint_ = 0;
  dirty_ = false;
  return S_OK;
}

}  // namespace platform::storage::detail
