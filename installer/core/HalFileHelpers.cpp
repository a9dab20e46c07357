#include "HalFileHelpers.h"

#include <cstdlib>
#include <fstream>

#include "Adler32.h"
#include "PathHelpers.h"
#include "qvs_log.h"
#include "utf.h"

namespace {

constexpr uint32_t kChunk = 8192;

struct Entry {
  CQvsStringW name;
  uint64_t size = 0;
  bool folder = false;
};

std::vector<Entry> ListFolder(HalAccess& hal, const CQvsStringW& folder) {
  std::vector<Entry> entries;
  std::shared_ptr<FolderIterator> it;
  if (!hal.CreateFolderIterator(folder, &it) || !it) return entries;
  do {
    const CQvsStringW name = it->GetName();
    if (name == CQvsStringW(u".") || name == CQvsStringW(u"..") || name.IsEmpty()) continue;
    entries.push_back({name, it->GetSize(), it->IsFolder()});
  } while (it->Next());
  return entries;
}

bool IsFolder(HalAccess& hal, const CQvsStringW& path) {
  bool folder = false;
  return hal.Exists(path, &folder) && folder;
}

CQvsStringW WithoutTrailingSeparators(CQvsStringW path) {
  while (path.GetLength() > 1 && instpath::IsPathSeparator(path.GetAt(path.GetLength() - 1))) {
    path = path.Left(path.GetLength() - 1);
  }
  return path;
}

// Separators unified to "/", runs collapsed, no trailing separator.
CQvsStringW Unified(const CQvsStringW& path) {
  CQvsStringW out;
  for (char16_t c : path.View()) {
    const char16_t s = instpath::IsPathSeparator(c) ? u'/' : c;
    if (s == u'/' && out.GetLength() > 0 && out.GetAt(out.GetLength() - 1) == u'/') continue;
    out += s;
  }
  return WithoutTrailingSeparators(out);
}

// Folders a tree deletion must never empty: roots, top-level folders, anything with ".." and the
// user's and the system's special folders.
bool IsRefusedTreeRoot(HalAccess& hal, const CQvsStringW& path) {
  const CQvsStringW p = Unified(path);
  CQvsStringArray parts;
  SplitText(p, u"/", &parts);
  if (parts.empty()) return true;
  for (const CQvsStringW& part : parts) {
    if (part == CQvsStringW(u"..") || part == CQvsStringW(u".")) return true;
  }
  const bool drive = parts[0].GetLength() == 2 && parts[0].GetAt(1) == u':';
  if (parts.size() < (drive ? 3u : 2u)) return true;
  for (int csidl : {0, 2, 5, 16, 23, 25, 26, 28, 35, 36, 37, 38, 41, 42, 43, 44, 46}) {
    CQvsStringW special;
    if (hal.GetSpecialFolderPath(csidl, &special) && !special.IsEmpty() && Unified(special).CompareNoCase(p) == 0) return true;
  }
  if (!hal.IsRemote()) {
    const char* home = secure_getenv("HOME");
    if (home && *home && Unified(CQvsStringW(home, 65001)) == p) return true;
  }
  return false;
}

// Walks a folder tree through folder handles (HalAccess::OpenFolderForWalk): every level is
// entered from its parent, and an entry that is no longer a real folder when it is entered (a
// link swapped in meanwhile) is removed as a file, never entered.
struct TreeWalk {
  const CQvsStringArray& keep;
  bool keepMode = false;
  bool act = false;           // delete files and folders
  bool countBytes = false;    // add file sizes instead
  TreeDeletionProgress* progress = nullptr;
  const std::atomic<bool>* cancel = nullptr;
  uint64_t count = 0;
  uint64_t bytes = 0;
  bool failed = false;
  bool refused = false;  // a protected folder was met (the walk stops there)

  bool Cancelled() const { return cancel && cancel->load(); }

  bool IsKept(const CQvsStringW& name) const {
    for (const CQvsStringW& ext : keep) {
      if (PathHasExtension(name, ext)) return true;
    }
    return false;
  }

  // False when the walk was cancelled. `shown` is the folder's path for progress reports only.
  bool Run(HalFolderHandle& folder, const CQvsStringW& shown) {
    std::vector<HalFolderEntry> entries;
    if (!folder.List(&entries)) {
      if (act) failed = true;
      return true;
    }
    CQvsStringArray keptTitles;
    for (const HalFolderEntry& e : entries) {
      if (e.isFolder) continue;
      if (IsKept(e.name)) {
        if (keepMode) {
          CQvsStringW title = instpath::GetFileTitle(e.name);
          title.MakeLower();
          keptTitles.Add(title);
        }
        continue;
      }
      const CQvsStringW path = JoinPath(shown, e.name);
      if (act && !folder.DeleteFile(e)) failed = true;
      if (countBytes) bytes += e.size;
      ++count;
      if (progress) progress->OnFile(path, count);
      if (Cancelled()) return false;
    }
    for (const HalFolderEntry& e : entries) {
      if (!e.isFolder) continue;
      CQvsStringW lower = e.name;
      lower.MakeLower();
      if (ContainsText(keptTitles, lower)) continue;
      const std::unique_ptr<HalFolderHandle> child = folder.Enter(e);
      if (!child) {
        if (act && !folder.DeleteFile(e)) failed = true;
        continue;
      }
      if (child->IsProtected()) {
        refused = true;
        return false;
      }
      if (!Run(*child, JoinPath(shown, e.name))) return false;
      if (act && !folder.RemoveFolder(e)) failed = true;
      if (Cancelled()) return false;
    }
    return true;
  }
};

// A folder asked for by a delete or wipe, held from its parent.
struct TreeRoot {
  CQvsStringW path;
  std::unique_ptr<HalFolderHandle> parent;
  HalFolderEntry entry;
  std::unique_ptr<HalFolderHandle> folder;  // null when the path is no real folder
};

// Opens the root; false when the folder is one that must never be emptied. Nothing inside is
// touched before this check.
bool OpenTreeRoot(HalAccess& hal, const CQvsStringW& path, TreeRoot* root) {
  root->path = path;
  if (!hal.OpenFolderForWalk(path, &root->parent, &root->entry)) return !IsFolder(hal, path);
  if (root->entry.isFolder) root->folder = root->parent->Enter(root->entry);
  if (!root->folder) return true;
  return !IsRefusedTreeRoot(hal, path) && !root->folder->IsProtected();
}

bool DeleteOrWipe(std::vector<TreeRoot>& roots, const CQvsStringArray& keep, bool keepMode,
                  bool removeTop, TreeDeletionProgress* progress) {
  // The whole of every tree is walked first: a protected folder anywhere inside (a system
  // folder below the one named, the home folder below its parent) fails the whole deletion
  // before anything is removed.
  TreeWalk counting{keep};
  counting.keepMode = keepMode;
  for (TreeRoot& root : roots) {
    if (root.folder) counting.Run(*root.folder, root.path);
    if (counting.refused) {
      QvsLogPrintfA("Tree deletion refused: a protected folder lies below %s",
                    platform::text::Utf16ToUtf8(root.path.View()).c_str());
      return false;
    }
  }
  if (progress) {
    if (counting.count == 0 && !removeTop) return false;
    progress->OnTotal(counting.count);
  }
  TreeWalk walk{keep};
  walk.keepMode = keepMode;
  walk.act = true;
  walk.progress = progress;
  for (TreeRoot& root : roots) {
    if (!root.folder) continue;
    walk.Run(*root.folder, root.path);
    root.folder.reset();
    if (removeTop && !root.parent->RemoveFolder(root.entry)) walk.failed = true;
  }
  if (progress) progress->OnEnd();
  return !walk.failed;
}

}  // namespace

uint32_t ComputeFileRangeAdler32(HalAccess& hal, HalHandle handle, uint64_t offset, uint64_t length) {
  Adler32 sum;
  if (handle == kHalNoHandle) return sum.Finish();
  hal.SeekFile(handle, 0, static_cast<uint32_t>(offset), static_cast<uint32_t>(offset >> 32), nullptr);
  uint8_t buffer[kChunk];
  uint64_t counted = 0;
  do {
    const uint32_t ask = static_cast<uint32_t>(std::min<uint64_t>(length - counted, kChunk));
    const int32_t got = hal.ReadFile(handle, buffer, ask);
    if (got <= 0) return 0;
    sum.Update(static_cast<uint32_t>(got), buffer);
    counted += ask;
  } while (counted < length);
  return sum.Finish();
}

bool CopyFileAcrossHal(HalAccess& sourceHal, const CQvsStringW& source, HalAccess& targetHal, const CQvsStringW& target) {
  if (&sourceHal == &targetHal) return sourceHal.CopyFile(source, target, false);
  const HalHandle in = sourceHal.OpenFile(source);
  if (in == kHalNoHandle) return false;
  HalFileInformation info;
  if (!sourceHal.GetFileInfo(in, &info)) {
    sourceHal.CloseFile(in);
    return false;
  }
  const CQvsStringW temporary = target + u".instcopy";
  // A stale or planted name goes first (a link itself, never what it points to), and the
  // temporary file is created new, so the copy never writes through a link.
  targetHal.DeleteFile(temporary);
  const HalHandle out = targetHal.OpenFileWithFlags(temporary, kHalCreateNew | kHalAccessWrite, nullptr);
  if (out == kHalNoHandle) {
    sourceHal.CloseFile(in);
    return false;
  }
  bool ok = true;
  uint8_t buffer[kChunk];
  for (uint64_t remaining = info.size; remaining > 0 && ok;) {
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(remaining, kChunk));
    ok = sourceHal.ReadFile(in, buffer, n) == static_cast<int32_t>(n) &&
         targetHal.WriteFile(out, buffer, n) == static_cast<int32_t>(n);
    remaining -= n;
  }
  sourceHal.CloseFile(in);
  ok = targetHal.CloseFile(out) && ok;
  if (ok) ok = targetHal.MoveFileEx(temporary, target, platform::files::kMoveReplaceExisting);
  if (!ok) targetHal.DeleteFile(temporary);
  return ok;
}

bool WriteBytesToFile(HalAccess& hal, const std::vector<uint8_t>& bytes, const CQvsStringW& path) {
  const HalHandle h = hal.CreateFile(path);
  if (h == kHalNoHandle) return false;
  int64_t written = 0;
  if (!bytes.empty()) written = hal.WriteFile(h, bytes.data(), static_cast<uint32_t>(bytes.size()));
  const bool closed = hal.CloseFile(h);
  return closed && written == static_cast<int64_t>(bytes.size());
}

bool ReadFileToBytes(HalAccess& hal, std::vector<uint8_t>* bytes, const CQvsStringW& path) {
  bytes->clear();
  uint64_t size = 0;
  hal.GetFileSize(path, &size);
  const HalHandle h = hal.OpenFile(path);
  if (h == kHalNoHandle) return false;
  if (size == 0 || (size >> 32) != 0) {
    hal.CloseFile(h);
    return false;
  }
  bytes->resize(static_cast<size_t>(size));
  size_t done = 0;
  while (done < bytes->size()) {
    const int32_t got = hal.ReadFile(h, bytes->data() + done, static_cast<uint32_t>(bytes->size() - done));
    if (got <= 0) break;
    done += static_cast<size_t>(got);
  }
  hal.CloseFile(h);
  if (done != bytes->size()) {
    bytes->clear();
    return false;
  }
  return true;
}

bool CanWriteToFolder(HalAccess& hal, const CQvsStringW& folder) {
  const CQvsStringW probe = JoinPath(folder, u"testInstaller");
  // Made new: a stale probe (or a link planted at its name) goes first, as the name it is, so the
  // probe never truncates or creates anything a link leads to.
  if (!hal.DeleteFile(probe)) return false;
  const HalHandle h = hal.OpenFileWithFlags(probe, kHalCreateNew | kHalAccessWrite, nullptr);
  if (h == kHalNoHandle) return false;
  hal.CloseFile(h);
  hal.DeleteFile(probe);
  return true;
}

bool IsRealFolder(HalAccess& hal, const CQvsStringW& path) {
  std::unique_ptr<HalFolderHandle> parent;
  HalFolderEntry entry;
  return IsFolder(hal, path) && hal.OpenFolderForWalk(path, &parent, &entry) && entry.isFolder;
}

bool CreateDirectoryRecursive(HalAccess& hal, const CQvsStringW& path) {
  if (path.IsEmpty()) return false;
  std::vector<CQvsStringW> prefixes = {path};
  for (int i = path.GetLength() - 1; i > 0; --i) {
    if (instpath::IsPathSeparator(path.GetAt(i))) prefixes.push_back(path.Left(i));
  }
  CQvsStringW reached;
  for (auto it = prefixes.rbegin(); it != prefixes.rend(); ++it) {
    if (!hal.Exists(*it) && !hal.CreateDirectory(*it)) continue;
    reached = *it;
  }
  return reached == path && IsFolder(hal, path);
}

uint64_t ComputeFolderSize(HalAccess& hal, const CQvsStringW& path) {
  if (!IsFolder(hal, path)) return 0;
  uint64_t total = 0;
  for (const Entry& e : ListFolder(hal, path)) total += e.folder ? ComputeFolderSize(hal, JoinPath(path, e.name)) : e.size;
  return total;
}

CQvsStringW GetDeviceStorageFolderName(const CQvsStringArray& drives) {
  for (const char16_t* name : {u"Internal Storage", u"Internal Memory", u"Main Storage"}) {
    const CQvsStringW translated = InstXlate(name);
    if (!ContainsText(drives, translated)) return translated;
  }
  return u"\\";
}

CQvsStringW GetDriveRootOfPath(HalAccess& hal, const CQvsStringW& path, bool device) {
  CQvsStringArray drives;
  hal.GetDrives(&drives);
  CQvsStringW p(path);
  p.Replace(u'/', u'\\');
  CQvsStringW best;
  for (const CQvsStringW& drive : drives) {
    CQvsStringW d(drive);
    d.Replace(u'/', u'\\');
    if (d.GetLength() > best.GetLength() && StartsWithNoCase(p, d)) best = d;
  }
  if (best == CQvsStringW(u"\\") && device) return GetDeviceStorageFolderName(drives);
  return best;
}

CQvsStringW GetProgramFilesOnDrive(HalAccess& hal, const CQvsStringW& root) {
  CQvsStringW programFiles;
  hal.GetSpecialFolderPath(38, &programFiles);
  while (!programFiles.IsEmpty() && instpath::IsPathSeparator(programFiles.GetAt(programFiles.GetLength() - 1))) {
    programFiles = programFiles.Left(programFiles.GetLength() - 1);
  }
  CQvsStringW a(programFiles), b(root);
  a.Replace(u'\\', u'/');
  b.Replace(u'\\', u'/');
  if (StartsWithNoCase(a, b)) return programFiles;
  const CQvsStringW last = instpath::GetFileName(programFiles);
  if (last.GetLength() >= 2) return JoinPath(root, last);
  return JoinPath(root, u"Program Files");
}

bool DeleteTree(HalAccess& hal, const CQvsStringW& path, TreeDeletionProgress* progress) {
  std::vector<TreeRoot> roots(1);
  if (!OpenTreeRoot(hal, path, &roots[0])) return false;
  if (!roots[0].parent) return true;  // nothing there
  // A file, or a link (also one to a folder), goes by itself.
  if (!roots[0].folder) return roots[0].parent->DeleteFile(roots[0].entry);
  return DeleteOrWipe(roots, CQvsStringArray(), false, true, progress);
}

bool WipeFolders(HalAccess& hal, const CQvsStringArray& folders, const CQvsStringArray& keep,
                 TreeDeletionProgress* progress) {
  std::vector<TreeRoot> roots(folders.size());
  for (size_t i = 0; i < folders.size(); ++i) {
    if (!OpenTreeRoot(hal, folders[i], &roots[i])) return false;
    // A link given as a folder to wipe is not entered, and the wipe is not done.
    if (roots[i].parent && !roots[i].folder && IsFolder(hal, folders[i])) return false;
  }
  return DeleteOrWipe(roots, keep, true, false, progress);
}

uint64_t CountFolderTreeForDeletion(HalAccess& hal, const CQvsStringW& folder, const CQvsStringArray& keep,
                                    const std::atomic<bool>* cancel) {
  TreeRoot root;
  OpenTreeRoot(hal, folder, &root);  // counting touches nothing, so protected folders count too
  if (!root.folder) return 0;
  TreeWalk walk{keep};
  walk.keepMode = true;
  walk.countBytes = true;
  walk.cancel = cancel;
  walk.Run(*root.folder, folder);
  return walk.bytes;
}

bool GetImageIs64Bit(const CQvsStringW& path, bool* is64Bit) {
  *is64Bit = false;
  std::ifstream in(platform::text::Utf16ToUtf8(path.View()), std::ios::binary);
  if (!in) return false;
  uint8_t dos[64] = {};
  if (!in.read(reinterpret_cast<char*>(dos), 5)) return false;
  // An ELF object names its class in its fifth byte: 1 for 32-bit, 2 for 64-bit.
  if (dos[0] == 0x7F && dos[1] == 'E' && dos[2] == 'L' && dos[3] == 'F') {
    if (dos[4] != 1 && dos[4] != 2) return false;
    *is64Bit = dos[4] == 2;
    return true;
  }
  if (!in.read(reinterpret_cast<char*>(dos) + 5, sizeof dos - 5) || dos[0] != 'M' || dos[1] != 'Z') return false;
  const uint32_t peOffset = dos[0x3C] | dos[0x3D] << 8 | dos[0x3E] << 16 | static_cast<uint32_t>(dos[0x3F]) << 24;
  uint8_t header[6] = {};
  in.seekg(peOffset);
  if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return false;
  if (header[0] != 'P' || header[1] != 'E' || header[2] != 0 || header[3] != 0) return false;
  const uint16_t machine = static_cast<uint16_t>(header[4] | header[5] << 8);
  *is64Bit = machine == 0x0200 || machine == 0x8664;
  return true;
}

bool ReadLengthPrefixedString(ByteStream& reader, CQvsStringW* text) {
  uint8_t countBytes[4];
  uint32_t got = 0;
  if (!reader.Read(countBytes, 4, &got) || got != 4) return false;
  const uint32_t count = countBytes[0] | countBytes[1] << 8 | countBytes[2] << 16 | static_cast<uint32_t>(countBytes[3]) << 24;
  if (count == 0) return true;
  // A count that the stream cannot hold is a damaged record, not a reason to allocate gigabytes.
  uint64_t size = 0;
  if (count > (1u << 28) || (reader.GetSize(&size) && static_cast<uint64_t>(count) * 2 > size)) return false;
  std::vector<uint8_t> bytes(static_cast<size_t>(count) * 2);
  got = 0;
  const bool ok = reader.Read(bytes.data(), static_cast<uint32_t>(bytes.size()), &got);
  std::u16string chars(count, u'\0');
  for (uint32_t i = 0; i < count; ++i) chars[i] = static_cast<char16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
  *text = CQvsStringW(std::u16string_view(chars));
  return ok && got == bytes.size();
}
