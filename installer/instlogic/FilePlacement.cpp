/*
 * Places a feature's folders and files on the target so that a failed run can be undone.
 * FilePlacer checks, records and reports each item, then passes it to the next output. Both
 * placements write through SiblingFile, which fills a new file beside the final path.
 * StagedPlacement leaves these siblings until PlaceAll moves them through the journal;
 * TargetPlacement swaps each one in at Close and keeps the earlier file until Rollback or Commit.
 * Files come one at a time: CreateFile, any number of Writes, then Close.
 */
#include "FilePlacement.h"

#include <algorithm>

#include "HalFile.h"
#include "HalFileHelpers.h"
#include "InstallLogLines.h"
#include "PathHelpers.h"

namespace instlogic {

namespace {

constexpr int kFlagForEveryone = 0x10;
constexpr uint32_t kGenericWrite = 0x40000000;
constexpr uint32_t kFileGenericWrite = 0x120116;
constexpr uint32_t kLocalCopyChunk = 4096;

bool EndsWith(const CQvsStringW& text, const char16_t* suffix) {
  const int length = static_cast<int>(std::char_traits<char16_t>::length(suffix));
  return text.GetLength() >= length && text.Right(length) == CQvsStringW(suffix);
}

// Walks a content tree below its top-level folder `top`: each folder (top-level ones included)
// before its children, each file created and closed through the output.
bool PlaceNode(const ContentNode& node, const CQvsStringW& top, const CQvsStringW& rest, const InstallTarget& target,
               PayloadOutput& output) {
  CQvsStringW path;
  if (!target.GetItemTargetPath(top, rest, &path)) {
    WriteInstallLogBanner(u"Failed to resolve " + top + u"/" + rest);
    return false;
  }
  // No bytes are written here: FilePlacer copies a local source within its own CreateFile, so only
  // closing is left to do.
  if (node.IsFile()) return output.CreateFile(node, path) && output.Close();
  if (!output.CreateFolder(node, path)) return false;
  for (int i = 0; i < node.GetChildCount(); ++i) {
    const Ref<ContentNode> child = node.GetChild(i);
    // Below the top folder "Main", the file b in folder a is resolved with "Main" as the top and
    // "a/b" as the rest.
    if (!PlaceNode(*child, top, rest.IsEmpty() ? child->GetName() : rest + u"/" + child->GetName(), target, output)) return false;
  }
  return true;
}

// Closes a written file; a program is made runnable first, through the handle it was written by.
bool CloseWritten(HalAccess& hal, HalHandle handle, const RunnableContentTest& runnable, const CQvsStringW& path) {
  // A failure here is only logged; the file itself is still complete and gets closed normally.
  if (runnable.IsRunnable() && !hal.MarkFileRunnable(handle)) WriteInstallLogBanner(u"Cannot make runnable " + path);
  return hal.CloseFile(handle);
}

}  // namespace

// An empty source is not local: the bytes of such a file are expected through Write calls.
bool IsLocalSource(const CQvsStringW& source) {
  return !source.IsEmpty() && (source.GetLength() < 7 || source.Left(7).CompareNoCase(u"http://") != 0);
}

// Stops at the first failure and leaves what was already placed; undoing it is up to the caller.
bool PlaceLocalContent(const Feature& feature, const InstallTarget& target, PayloadOutput& placer) {
  for (int i = 0; i < feature.GetRootFolderCount(); ++i) {
    const Ref<FolderNode> top = feature.GetRootFolder(i);
    if (!PlaceNode(*top, top->GetName(), CQvsStringW(), target, placer)) return false;
  }
  return true;
}

void RunnableContentTest::Add(uint32_t count, const uint8_t* bytes) {
  // Collects the first four bytes even when they arrive in pieces: after a write of 1 byte, a
  // write of 10 adds 3, and later ones add nothing.
  const size_t take = std::min<size_t>(count, 4 - std::min<size_t>(m_head.size(), 4));
  m_head.append(reinterpret_cast<const char*>(bytes), take);
}

bool RunnableContentTest::IsRunnable() const {
  // The literal is split because E is a hexadecimal digit and would otherwise be read as part of
  // the \x7f escape. A head shorter than the mark does not match.
  return m_head.compare(0, 4, "\x7f" "ELF") == 0 || m_head.compare(0, 2, "#!") == 0;
}

bool SiblingFile::Open(const ContentNode& node, const CQvsStringW& path) {
  // Drops a file still open from before, together with its sibling, while m_path still names it.
  Abort();
  m_path = path;
  m_failed = false;
  m_runnable.Reset();
  m_forEveryone = (node.GetFlags() & kFlagForEveryone) != 0;
  // The sibling is made new: a stale one (or a link planted at its name) is removed first, as the
  // name it is, and the new file never opens through a link.
  const CQvsStringW fresh = path + kNewSuffix;
  if (!m_hal->DeleteFile(fresh)) {
    WriteInstallLogBanner(u"Cannot remove the stale file " + fresh);
    return false;
  }
  m_handle = m_hal->OpenFileWithFlags(fresh, kHalCreateNew | kHalAccessWrite, nullptr);
  if (m_handle == kHalNoHandle) WriteInstallLogBanner(u"Cannot create " + fresh);
  return m_handle != kHalNoHandle;
}

bool SiblingFile::Write(uint32_t count, const uint8_t* bytes) {
  if (m_handle == kHalNoHandle || m_hal->WriteFile(m_handle, bytes, count) != static_cast<int32_t>(count)) {
    // A short write counts as failed, and the mark stays set until the next Open, so Close cannot
    // hand over a file with a gap even if later writes succeed.
    m_failed = true;
    return false;
  }
  m_runnable.Add(count, bytes);
  return true;
}

// True means that a complete sibling stands ready; moving it to the final path is left to the
// owner.
bool SiblingFile::Close() {
  if (m_handle == kHalNoHandle) return false;
  const bool closed = CloseWritten(*m_hal, m_handle, m_runnable, m_path);
  // From here on Abort does nothing, which is what keeps a finished sibling from being deleted by
  // the next Open or by a destructor.
  m_handle = kHalNoHandle;
  const CQvsStringW fresh = m_path + kNewSuffix;
  if (!closed || m_failed) {
    m_hal->DeleteFile(fresh);
    return false;
  }
  // Files flagged for everyone get read access for all; nothing is made writable by others.
  if (m_forEveryone) {
    uint32_t error = 0;
    m_hal->SetFileForEveryone(fresh, &error);
  }
  return true;
}

void SiblingFile::Abort() {
  if (m_handle == kHalNoHandle) return;
  m_hal->CloseFile(m_handle);
  m_handle = kHalNoHandle;
  m_hal->DeleteFile(m_path + kNewSuffix);
}

// Removes only a file still being written; siblings already closed stay where they are.
StagedPlacement::~StagedPlacement() { Abort(); }

bool StagedPlacement::CreateFolder(const ContentNode&, const CQvsStringW& path) { return m_journal.CreateFolder(path); }

// The journal learns of a sibling before it is created, so an interruption in between cannot leave
// one it does not know.
bool StagedPlacement::CreateFile(const ContentNode& node, const CQvsStringW& path) {
  Abort();
  // A path written twice in one run (by two features) has one sibling, written over.
  if (!m_writtenSet.count(std::u16string(path.View())) && !m_journal.NoteSibling(path)) return false;
  return m_file.Open(node, path);
}

bool StagedPlacement::Write(uint32_t count, const uint8_t* bytes) { return m_file.Write(count, bytes); }

bool StagedPlacement::Close() {
  if (!m_file.Close()) return false;
  const CQvsStringW& path = m_file.GetPath();
  // The set keeps a path written twice from being listed twice; PlaceAll would otherwise look for
  // a sibling it has already moved.
  if (m_writtenSet.insert(std::u16string(path.View())).second) m_written.push_back(path);
  return true;
}

void StagedPlacement::Abort() { m_file.Abort(); }

// Ends at the first failure without taking back the paths already placed; it relies on the journal
// for those.
bool StagedPlacement::PlaceAll() {
  Abort();
  for (const CQvsStringW& path : m_written) {
    bool isFolder = false;
    if (m_hal->Exists(path, &isFolder) && isFolder) {
      WriteInstallLogBanner(u"A folder stands where a file goes: " + path);
      return false;
    }
    if (!m_journal.PlaceSibling(path)) return false;
  }
  return true;
}

// Neither rolls back nor commits: the owner has to call one of them, or the kept earlier files
// stay on the target.
TargetPlacement::~TargetPlacement() { Abort(); }

bool TargetPlacement::CreateFolder(const ContentNode&, const CQvsStringW& path) {
  bool isFolder = false;
  if (m_hal->Exists(path, &isFolder)) {
    // A link to a folder is not the folder: what is placed below it would land wherever it leads.
    if (isFolder && !IsRealFolder(*m_hal, path)) {
      WriteInstallLogBanner(u"A link stands where a folder goes: " + path);
      return false;
    }
    // A folder that was already there is not recorded, so a rollback leaves it alone; a file at
    // this path is a failure.
    return isFolder;
  }
  if (!m_hal->CreateDirectory(path) && !CreateDirectoryRecursive(*m_hal, path)) return false;
  m_changes.push_back({path, true, false});
  return true;
}

bool TargetPlacement::CreateFile(const ContentNode& node, const CQvsStringW& path) { return m_file.Open(node, path); }

bool TargetPlacement::Write(uint32_t count, const uint8_t* bytes) { return m_file.Write(count, bytes); }

// Swaps the finished sibling in with two moves: the present file to the old name, then the sibling
// to the path. If the first move fails, the present file is untouched and the sibling is deleted;
// if the second fails, the kept copy is moved back.
bool TargetPlacement::Close() {
  if (!m_file.Close()) return false;
  const CQvsStringW& path = m_file.GetPath();
  const CQvsStringW fresh = path + kNewSuffix;
  bool isFolder = false;
  const bool exists = m_hal->Exists(path, &isFolder);
  if (exists && isFolder) {
    m_hal->DeleteFile(fresh);
    return false;
  }
  const CQvsStringW old = path + kOldSuffix;
  bool hadPrior = m_hal->Exists(old, nullptr);  // kept by an earlier, interrupted run: the oldest copy wins
  if (exists && !hadPrior) {
    if (!m_hal->MoveFileEx(path, old, platform::files::kMoveReplaceExisting)) {
      m_hal->DeleteFile(fresh);
      return false;
    }
    hadPrior = true;
  }
  if (!m_hal->MoveFileEx(fresh, path, platform::files::kMoveReplaceExisting)) {
    if (exists) m_hal->MoveFileEx(old, path, platform::files::kMoveReplaceExisting);
    m_hal->DeleteFile(fresh);
    return false;
  }
  // Recorded only after the swap has succeeded. With hadPrior set, a rollback moves the kept copy
  // back; without it, the file is new and gets deleted.
  m_changes.push_back({path, false, hadPrior});
  return true;
}

// Moves the file to the old name instead of deleting it, so Rollback can bring it back; Commit
// deletes it for good.
bool TargetPlacement::RemoveFile(const CQvsStringW& path) {
  const CQvsStringW old = path + kOldSuffix;
  // A copy kept by an earlier, interrupted run is the oldest one: it stays what a rollback restores.
  const bool kept = m_hal->Exists(old, nullptr);
  if (kept ? !m_hal->DeleteFile(path) : !m_hal->MoveFileEx(path, old, platform::files::kMoveReplaceExisting)) return false;
  m_changes.push_back({path, false, true});
  return true;
}

void TargetPlacement::Abort() { m_file.Abort(); }

void TargetPlacement::Rollback() {
  Abort();
  // Goes backwards so that files leave a folder before the folder itself is removed. It also
  // matters for a new path written twice: the second change first restores the first version, then
  // the first change deletes it.
  for (auto it = m_changes.rbegin(); it != m_changes.rend(); ++it) {
    if (it->folder) {
      m_hal->RemoveDirectory(it->path);  // only when empty
    } else if (it->hadPrior) {
      m_hal->MoveFileEx(it->path + kOldSuffix, it->path, platform::files::kMoveReplaceExisting);
    } else {
      m_hal->DeleteFile(it->path);
    }
  }
  m_changes.clear();
}

// Gives up the kept copies. The list is empty afterwards, so a later Rollback has nothing to undo.
void TargetPlacement::Commit() {
  for (const Change& c : m_changes) {
    if (!c.folder && c.hadPrior) m_hal->DeleteFile(c.path + kOldSuffix);
  }
  m_changes.clear();
}

FilePlacer::FilePlacer(PayloadOutput& next, InstalledFeatureRecorder& recorder, const Ref<Feature>& feature,
                       const std::atomic<bool>& cancelled, Progress progress)
    : m_next(next), m_recorder(recorder), m_cancelled(cancelled), m_progress(std::move(progress)) {
  m_recorder.GetFeature(feature);
}

// Without an output system the write access check and the removal of unknown files are skipped;
// without an input system local sources cannot be opened.
void FilePlacer::SetSystems(Ref<HalAccess> halOut, Ref<HalAccess> halIn) {
  m_halOut = std::move(halOut);
  m_halIn = std::move(halIn);
}

// From this call on, each CreateFile first writes a language ini, into this folder or, when it is
// empty, next to the file being placed.
void FilePlacer::SetLanguagePack(uint16_t languageId, const CQvsStringW& folder) {
  m_languagePack = true;
  m_languageId = languageId;
  m_languageIniFolder = folder;
}

bool FilePlacer::CreateFolder(const ContentNode& node, const CQvsStringW& path) {
  if (m_cancelled) return false;
  m_recorder.AddFolderPath(path);
  if (!m_next.CreateFolder(node, path)) return false;
  // Runs after the folder has been accepted by the next output; a file that cannot be removed is
  // logged but does not fail the folder.
  if (node.GetFlags() & kFolderFlagRemoveUnknown) RemoveUnknownFiles(node, path);
  return true;
}

// Looks only at files directly in the folder and compares names without case. Names are collected
// first and removed afterwards, so the folder does not change under the iterator. Removal goes
// through the next output, which decides whether it can be undone.
void FilePlacer::RemoveUnknownFiles(const ContentNode& folder, const CQvsStringW& path) {
  if (!m_halOut) return;
  std::shared_ptr<FolderIterator> it;
  if (!m_halOut->CreateFolderIterator(path, &it) || !it) return;
  std::vector<CQvsStringW> unknown;
  do {
    const CQvsStringW name = it->GetName();
    // The placement's own siblings belong to the run.
    if (it->IsFolder() || name.IsEmpty() || EndsWith(name, kNewSuffix) || EndsWith(name, kOldSuffix)) continue;
    bool listed = false;
    for (int i = 0; i < folder.GetChildCount() && !listed; ++i) {
      const Ref<ContentNode> item = folder.GetChild(i);
      listed = item->IsFile() && item->GetName().CompareNoCase(name) == 0;
    }
    if (!listed) unknown.push_back(JoinPath(path, name));
  } while (it->Next());
  for (const CQvsStringW& file : unknown) {
    if (m_next.RemoveFile(file)) WriteInstallLogLine(u"Removed file not in the package " + file);
    else WriteInstallLogBanner(u"Failed to remove the file not in the package " + file);
  }
}

bool FilePlacer::WriteLanguageIni(const CQvsStringW& filePath) {
  const CQvsStringW folder = m_languageIniFolder.IsEmpty() ? instpath::GetFolder(filePath) : m_languageIniFolder;
  const CQvsStringW ini = JoinPath(folder, kLanguageIniName);
  FileNode node(kLanguageIniName);
  // Calls the next output directly, since this class's own CreateFile would call WriteLanguageIni
  // again without end. Recording and progress are therefore done by hand below.
  if (!m_next.CreateFile(node, ini)) {
    WriteInstallLogBanner(u"Failed to create file " + ini);
    return false;
  }
  m_recorder.AddFilePath(ini, 0);
  // English packs leave it empty; any other names the file now placed (in the system encoding).
  const CQvsStringA name(m_languageId == 1033 ? u"" : instpath::GetFileName(filePath).c_str(), 65001u);
  const uint32_t size = static_cast<uint32_t>(name.GetLength());
  m_recorder.AddBytes(size);
  if (m_progress) m_progress(ini, size);
  const bool written = size == 0 || m_next.Write(size, reinterpret_cast<const uint8_t*>(name.c_str()));
  // Close comes first in the expression so that the ini is closed even when its write failed.
  return m_next.Close() && written;
}

bool FilePlacer::CreateFile(const ContentNode& node, const CQvsStringW& path) {
  if (m_cancelled) return false;
  // The ini has to be finished before the file itself is opened, because the next output holds one
  // open file at a time.
  if (m_languagePack && !WriteLanguageIni(path)) return false;
  // A file the target holds and does not let this user write is refused as such.
  uint32_t granted = 0;
  // Write access means the generic bit or every bit of the combined mask. A grant of 0x120089
  // shares only 0x120000 with 0x120116, so it is refused.
  if (m_halOut && !IsUserAdmin() && m_halOut->Exists(path, nullptr) && m_halOut->CheckAccess(path, &granted) &&
      (granted & kGenericWrite) == 0 && (granted & kFileGenericWrite) != kFileGenericWrite) {
    WriteInstallLogBanner(u"No write access to " + path);
    m_accessOk = false;
    return false;
  }
  m_recorder.AddFilePath(path, node.GetFlags());
  if (m_hook) m_hook->Begin(node.GetFlags());
  m_path = path;
  m_fileBytes = 0;
  if (!m_next.CreateFile(node, path)) {
    // Keeps a refusal for lack of rights apart from other failures, as the check above does.
    if (m_halOut && m_halOut->GetLastError() == platform::kErrorAccessDenied) m_accessOk = false;
    return false;
  }
  const auto* file = dynamic_cast<const FileNode*>(&node);
  // The whole content is copied before this returns, so the caller has only to close the file.
  if (file && IsLocalSource(file->GetOrigPath())) return CopyLocalSource(file->GetOrigPath());
  return true;
}

bool FilePlacer::CopyLocalSource(const CQvsStringW& source) {
  HalFile input;
  if (!m_halIn || !input.OpenForRead(m_halIn, source)) {
    WriteInstallLogBanner(u"Failed to open the source file " + source);
    return false;
  }
  uint64_t size = 0;
  m_halIn->GetFileSize(source, &size);
  std::vector<uint8_t> buffer(kLocalCopyChunk);
  // A source of 10000 bytes is copied in chunks of 4096, 4096 and 1808.
  for (uint64_t done = 0; done < size;) {
    const uint32_t chunk = static_cast<uint32_t>(std::min<uint64_t>(kLocalCopyChunk, size - done));
    // Uses this class's own Write, so recording and progress cover local copies too and a
    // cancelled run stops at the next chunk.
    if (input.Read(buffer.data(), chunk) != static_cast<int32_t>(chunk) || !Write(chunk, buffer.data())) {
      WriteInstallLogBanner(u"Failed copying the source file " + source);
      return false;
    }
    done += chunk;
  }
  return true;
}

bool FilePlacer::Write(uint32_t count, const uint8_t* bytes) {
  if (m_cancelled) return false;
  // Counted and reported before the bytes are passed on, so the totals include a chunk whose write
  // then fails.
  m_recorder.AddBytes(count);
  m_fileBytes += count;
  if (m_progress) m_progress(m_path, count);
  return m_next.Write(count, bytes);
}

bool FilePlacer::Close() {
  if (!m_next.Close()) return false;
  // The hook hears of a file only after the next output has closed it successfully.
  if (m_hook) m_hook->Placed(m_path);
  return true;
}

}  // namespace instlogic
