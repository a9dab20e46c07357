#include "kdrx_doc.h"

#include "db_sqlite.h"
#include "framework_ids.h"
#include "job_containers.h"
#include "job_host.h"
#include "survey_doc.h"

namespace office {

using kdxutils::UDocument;
IMPLEMENT_DYNCREATE(KdrxDoc, UDocument)

KdrxDoc::KdrxDoc() {
  m_strStorageName = kRootDocName;
  EnableCompoundFile(true);
  AllocateContainerIndex(kContainerIndexSize);
  // The close command asks whether a view runs a command first.
  MapCommand(platform::framework::ID_FILE_CLOSE, [this] { OnFileCloseJob(); });
}

KdrxDoc::~KdrxDoc() {
  NotifyJobClosing(*this);
  m_bBeingDeleted = 1;
  FreeContainerIndex();
  ReleaseWorkingCopy();
}

JobTableDoc* KdrxDoc::GetEntry(int number) const {
  return number >= 1 && number <= 54 ? m_Entries[static_cast<size_t>(number)] : nullptr;
}

kdxutils::UDocument* KdrxDoc::GetContainer(std::size_t index) const { return UDocument::GetContainer(index); }

void KdrxDoc::BuildContainerIndex() {
  for (std::size_t slot = 0; slot < kContainerIndexSize; ++slot) {
    UDocument* doc = nullptr;
    if (slot == kJobContainerSlot) {
      doc = this;
    } else if (slot != kEmptyContainerSlot) {
      for (const StorageEntry& entry : kJobStorageEntries)
        if (entry.name == kContainerIndexNames[slot]) doc = GetEntry(entry.number);
    }
    SetContainer(slot, doc);
  }
}

bool KdrxDoc::CreateEntries() {
  for (const StorageEntry& entry : kJobStorageEntries) {
    UDocument* parent = this;
    if (entry.parent == StorageParent::kTables) parent = GetEntry(1);
    if (entry.parent == StorageParent::kMiscellaneous) parent = GetEntry(42);
    if (!parent) continue;  // without "Tables" the tables exist as nothing
    JobTableDoc* doc = MakeJobEntryDocument(entry.number);
    if (!doc->CreateDocument(entry.name, parent)) {
      delete doc;
      continue;
    }
    m_Entries[static_cast<size_t>(entry.number)] = doc;
  }
  return true;
}

bool KdrxDoc::OpenEntries() {
  for (const StorageEntry& entry : kJobStorageEntries) {
    UDocument* parent = this;
    if (entry.parent == StorageParent::kTables) parent = GetEntry(1);
    if (entry.parent == StorageParent::kMiscellaneous) parent = GetEntry(42);
    if (!parent) continue;
    JobTableDoc* doc = MakeJobEntryDocument(entry.number);
    if (!doc->OpenDocument(entry.name, parent) && !doc->CreateDocument(entry.name, parent)) {
      delete doc;
      continue;
    }
    m_Entries[static_cast<size_t>(entry.number)] = doc;
  }
  return true;
}


bool KdrxDoc::SaveJobSettings() {
  platform::storage::Storage* root = GetRootStorage();
  return root && m_JobSettings.Save(std::u16string(kSettingsName), *root);
}

// The details and the diary live in the storage "MiscellaneousData" (entry 42), where the
// preview file finds them.
bool KdrxDoc::LoadJobDetails() {
  JobTableDoc* misc = GetEntry(42);
  platform::storage::Storage* storage = misc ? misc->GetStorage() : nullptr;
  return storage && m_JobDetails.LoadDetails(*storage) && m_JobDetails.LoadDiary(*storage);
}

bool KdrxDoc::SaveJobDetails() {
  JobTableDoc* misc = GetEntry(42);
  platform::storage::Storage* storage = misc ? misc->GetStorage() : nullptr;
  return storage && m_JobDetails.SaveDetails(*storage) && m_JobDetails.SaveDiary(*storage);
}

void KdrxDoc::UpdateJobSettings(const kdx::UJobSettings& settings) {
  m_JobSettings = settings;
  SetModified(1);
  OnUpdateJobSettings();
}

void KdrxDoc::UpdateJobDetails(const kdx::UJobDetailsData& details) {
  m_JobDetails = details;
  SetModified(1);
}

}  // namespace office
