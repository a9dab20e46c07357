#include "FilePlacement.h"

#include <algorithm>

#include "HalFileHelpers.h"
#include "InstallLogLines.h"

namespace instlogic {

namespace {

constexpr int kFlagForEveryone = 0x10;

// Closes a written file; a program is made runnable first, through the handle it was written by.
bool CloseWritten(HalAccess& hal, HalHandle handle, const RunnableContentTest& runnable, const CQvsStringW& path) {
  if (runnable.IsRunnable() && !hal.MarkFileRunnable(handle)) WriteInstallLogBanner(u"Cannot make runnable " + path);
  return hal.CloseFile(handle);
}

}  // namespace

void RunnableContentTest::Add(uint32_t count, const uint8_t* bytes) {
  const size_t take = std::min<size_t>(count, 4 - std::min<size_t>(m_head.size(), 4));
  m_head.append(reinterpret_cast<const char*>(bytes), take);
}

bool RunnableContentTest::IsRunnable() const {
  return m_head.compare(0, 4, "\x7f" "ELF") == 0 || m_head.compare(0, 2, "#!") == 0;
}

StagedPlacement::~StagedPlacement() { Abort(); }

bool StagedPlacement::CreateFolder(const ContentNode&, const CQvsStringW& path) { return m_journal.CreateFolder(path); }

bool StagedPlacement::CreateFile(const ContentNode& node, const CQvsStringW& path) {
  Abort();
  m_path = path;
  m_failed = false;
  m_runnable.Reset();
  m_forEveryone = (node.GetFlags() & kFlagForEveryone) != 0;
  // A path written twice in one run (by two features) has one sibling, written over.
  if (!m_writtenSet.count(std::u16string(path.View())) && !m_journal.NoteSibling(path)) return false;
  m_handle = m_hal->CreateFile(path + kNewSuffix);
  return m_handle != kHalNoHandle;
}

bool StagedPlacement::Write(uint32_t count, const uint8_t* bytes) {
  if (m_handle == kHalNoHandle || m_hal->WriteFile(m_handle, bytes, count) != static_cast<int32_t>(count)) {
    m_failed = true;
    return false;
  }
  m_runnable.Add(count, bytes);
  return true;
}

bool StagedPlacement::Close() {
  if (m_handle == kHalNoHandle) return false;
  const bool closed = CloseWritten(*m_hal, m_handle, m_runnable, m_path);
  m_handle = kHalNoHandle;
  const CQvsStringW fresh = m_path + kNewSuffix;
  if (!closed || m_failed) {
    m_hal->DeleteFile(fresh);
    return false;
  }
  if (m_forEveryone) {
    uint32_t error = 0;
    m_hal->SetFileForEveryone(fresh, &error);
  }
  if (m_writtenSet.insert(std::u16string(m_path.View())).second) m_written.push_back(m_path);
  return true;
}

void StagedPlacement::Abort() {
  if (m_handle == kHalNoHandle) return;
  m_hal->CloseFile(m_handle);
  m_handle = kHalNoHandle;
  m_hal->DeleteFile(m_path + kNewSuffix);
}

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

TargetPlacement::~TargetPlacement() { Abort(); }

bool TargetPlacement::CreateFolder(const ContentNode&, const CQvsStringW& path) {
  bool isFolder = false;
  if (m_hal->Exists(path, &isFolder)) return isFolder;
  if (!m_hal->CreateDirectory(path) && !CreateDirectoryRecursive(*m_hal, path)) return false;
  m_changes.push_back({path, true, false});
  return true;
}

bool TargetPlacement::CreateFile(const ContentNode& node, const CQvsStringW& path) {
  Abort();
  m_path = path;
  m_failed = false;
  m_forEveryone = (node.GetFlags() & kFlagForEveryone) != 0;
  m_runnable.Reset();
  m_handle = m_hal->CreateFile(path + kNewSuffix);
  return m_handle != kHalNoHandle;
}

bool TargetPlacement::Write(uint32_t count, const uint8_t* bytes) {
  if (m_handle == kHalNoHandle || m_hal->WriteFile(m_handle, bytes, count) != static_cast<int32_t>(count)) {
    m_failed = true;
    return false;
  }
  m_runnable.Add(count, bytes);
  return true;
}

bool TargetPlacement::Close() {
  if (m_handle == kHalNoHandle) return false;
  const bool closed = CloseWritten(*m_hal, m_handle, m_runnable, m_path);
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
  bool isFolder = false;
  const bool exists = m_hal->Exists(m_path, &isFolder);
  if (exists && isFolder) {
    m_hal->DeleteFile(fresh);
    return false;
  }
  const CQvsStringW old = m_path + kOldSuffix;
  bool hadPrior = m_hal->Exists(old, nullptr);  // kept by an earlier, interrupted run: the oldest copy wins
  if (exists && !hadPrior) {
    if (!m_hal->MoveFileEx(m_path, old, platform::files::kMoveReplaceExisting)) {
      m_hal->DeleteFile(fresh);
      return false;
    }
    hadPrior = true;
  }
  if (!m_hal->MoveFileEx(fresh, m_path, platform::files::kMoveReplaceExisting)) {
    if (exists) m_hal->MoveFileEx(old, m_path, platform::files::kMoveReplaceExisting);
    m_hal->DeleteFile(fresh);
    return false;
  }
  m_changes.push_back({m_path, false, hadPrior});
  return true;
}

void TargetPlacement::Abort() {
  if (m_handle == kHalNoHandle) return;
  m_hal->CloseFile(m_handle);
  m_handle = kHalNoHandle;
  m_hal->DeleteFile(m_path + kNewSuffix);
}

void TargetPlacement::Rollback() {
  Abort();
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

bool FilePlacer::CreateFolder(const ContentNode& node, const CQvsStringW& path) {
  if (m_cancelled) return false;
  m_recorder.AddFolderPath(path);
  return m_next.CreateFolder(node, path);
}

bool FilePlacer::CreateFile(const ContentNode& node, const CQvsStringW& path) {
  if (m_cancelled) return false;
  m_recorder.AddFilePath(path, node.GetFlags());
  if (m_hook) m_hook->Begin(node.GetFlags());
  m_path = path;
  m_fileBytes = 0;
  return m_next.CreateFile(node, path);
}

bool FilePlacer::Write(uint32_t count, const uint8_t* bytes) {
  if (m_cancelled) return false;
  m_recorder.AddBytes(count);
  m_fileBytes += count;
  if (m_progress) m_progress(m_path, count);
  return m_next.Write(count, bytes);
}

bool FilePlacer::Close() {
  if (!m_next.Close()) return false;
  if (m_hook) m_hook->Placed(m_path);
  return true;
}

}  // namespace instlogic
