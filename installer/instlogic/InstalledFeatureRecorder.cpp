/*
 * Builds, for each feature being installed, a stripped copy that lists only what was reported as
 * placed, with a running byte count. GetFeature selects the record that the Add calls then fill;
 * without a selected record they do nothing. The records stay outside the installed-product log
 * until Commit hands them over, so until then the log's feature list is as it was.
 */
#include "InstalledFeatureRecorder.h"

#include "FolderNode.h"

namespace instlogic {

// Records are kept by name, so a second call for the same name goes on with the tree and bytes
// already gathered. The clone is emptied because it must list what was placed, not what the
// package offers.
void InstalledFeatureRecorder::GetFeature(const Ref<Feature>& feature) {
  const std::u16string key(feature->GetName().View());
  auto it = m_records.find(key);
  if (it == m_records.end()) {
    Record record;
    record.feature = feature;
    record.copy = feature->Clone(false);
    record.copy->ClearShortcuts();
    record.copy->ClearEnvironmentVars();
    record.copy->ClearFileAssociations();
    record.copy->ClearFeatureScripts();
    record.copy->ClearContent();
    record.copy->GetRegistryModel()->Clear();
    it = m_records.emplace(key, std::move(record)).first;
  }
  // This pointer stays valid when later features are added, since a std::map does not move its
  // elements.
  m_current = &it->second;
}

// Walks down from the root and reuses nodes already there: /opt/app/a and then /opt/app/b give one
// opt, one app and two files. A file met again keeps its first flags.
void InstalledFeatureRecorder::AddPath(const CQvsStringW& path, bool isFolder, int flags) {
  if (!m_current) return;
  CQvsStringW text(path);
  text.Replace(u'\\', u'/');
  if (isFolder && text.GetLength() > 0 && text.GetAt(text.GetLength() - 1) == u'/') text.Delete(text.GetLength() - 1);
  // Absolute paths begin with "/": the first part is the first folder below the root.
  Ref<ContentNode> current;
  Feature& copy = *m_current->copy;
  int start = 0;
  const int length = text.GetLength();
  while (start < length) {
    int end = text.Find(u'/', start);
    if (end < 0) end = length;
    const CQvsStringW part = text.Mid(start, end - start);
    start = end + 1;
    if (part.IsEmpty()) continue;
    const bool last = end >= length;
    Ref<ContentNode> next;
    if (!current) {
      const int index = copy.FindRootFolder(part);
      if (index >= 0) next = copy.GetRootFolder(index);
    } else {
      const int index = current->FindChild(part);
      if (index >= 0) next = current->GetChild(index);
    }
    if (!next) {
      if (last && !isFolder) {
        auto file = std::make_shared<FileNode>(part);
        file->SetFlags(flags);
        next = file;
      } else {
        next = std::make_shared<FolderNode>(part);
      }
      if (!current) {
        if (next->IsFile()) return;  // a file needs a folder above it
        copy.AddRootFolder(std::static_pointer_cast<FolderNode>(next));
      } else {
        if (current->IsFile()) return;
        current->AddChild(next);
      }
    }
    current = next;
  }
}

void InstalledFeatureRecorder::AddFolderPath(const CQvsStringW& path) { AddPath(path, true, 0); }
void InstalledFeatureRecorder::AddFilePath(const CQvsStringW& path, int flags) { AddPath(path, false, flags); }

void InstalledFeatureRecorder::AddBytes(uint64_t count) {
  if (m_current) m_current->bytes += count;
}

void InstalledFeatureRecorder::AddRegistry(const RegistryModel& model) {
  if (m_current) m_current->copy->GetRegistryModel()->CopyFrom(model);
}

Ref<Feature> InstalledFeatureRecorder::GetCurrentRecord() const { return m_current ? m_current->copy : nullptr; }
uint64_t InstalledFeatureRecorder::GetCurrentBytes() const { return m_current ? m_current->bytes : 0; }

// AddFeature replaces an entry of the same name, so reinstalling a feature leaves one record, the
// new one.
void InstalledFeatureRecorder::Commit() {
  for (auto& [name, record] : m_records) {
    record.feature->SetRequiredSpace(record.bytes);
    record.copy->SetRequiredSpace(record.bytes);
    m_log.AddFeature(record.copy);
  }
}

void InstalledFeatureRecorder::AddShortcut(const Ref<Shortcut>& shortcut) {
  if (m_current) m_current->copy->AddShortcut(shortcut);
}

}  // namespace instlogic
