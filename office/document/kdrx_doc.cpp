/*
 * Keeps the open job's sub-documents in a table indexed by entry number, and moves the job's
 * settings and details between memory and storage. Entries are created or opened below the root,
 * entry 1 or entry 42, so those two have to be in place before anything stored under them.
 * BuildContainerIndex then copies the entry pointers into the slots that GetContainer answers
 * from, which makes it a step for after the entries are filled. The update methods change only
 * memory and mark the job modified; the save methods write to the working storage.
 */
#include "kdrx_doc.h"

#include "db_sqlite.h"
#include "framework_ids.h"
#include "job_containers.h"
#include "job_host.h"
#include "style_managers.h"
#include "survey_data_container.h"
#include "survey_doc.h"

namespace office {

using kdxutils::UDocument;
IMPLEMENT_DYNCREATE(KdrxDoc, UDocument)

KdrxDoc::KdrxDoc() {
  // The survey data's container is made and opened with the base document's own.
  USurveyDataContainer::Register();
  m_strStorageName = kRootDocName;
  EnableCompoundFile(true);
  // Reserves the slots up front; BuildContainerIndex later fills 0 to kContainerIndexSize - 1.
  AllocateContainerIndex(kContainerIndexSize);
  // The close command asks whether a view runs a command first.
  MapCommand(platform::framework::ID_FILE_CLOSE, [this] { OnFileCloseJob(); });
}

KdrxDoc::~KdrxDoc() {
  // The closing notice goes out first, while the container index and the working copy still exist.
  NotifyJobClosing(*this);
  m_bBeingDeleted = 1;
  FreeContainerIndex();
  ReleaseWorkingCopy();
}

JobTableDoc* KdrxDoc::GetEntry(int number) const {
  return number >= 1 && number <= 54 ? m_Entries[static_cast<size_t>(number)] : nullptr;
}

kdxutils::UDocument* KdrxDoc::GetContainer(std::size_t index) const { return UDocument::GetContainer(index); }

// The slots hold plain pointers taken at this moment, so an entry replaced later is not seen until
// this runs again. A slot whose name matches no entry, or whose entry is missing, is set to null.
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

void KdrxDoc::CreateEntries(int first, int last) {
  for (int number = first; number <= last; ++number) {
    // The storage list counts from 0 but entry numbers from 1: entry 42 is read at index 41, yet
    // kept in m_Entries[42].
    const StorageEntry& entry = kJobStorageEntries[static_cast<size_t>(number - 1)];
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
}

JobTableDoc* KdrxDoc::OpenEntry(int number, bool discard) {
  const StorageEntry& entry = kJobStorageEntries[static_cast<size_t>(number - 1)];
  UDocument* parent = this;
  if (entry.parent == StorageParent::kTables) parent = GetEntry(1);
  if (entry.parent == StorageParent::kMiscellaneous) parent = GetEntry(42);
  if (!parent) return nullptr;
  // The stored element goes first; the open below is then skipped, so the entry is made new.
  if (discard) parent->Delete(entry.name);
  JobTableDoc* doc = MakeJobEntryDocument(entry.number);
  const bool opened = !discard && doc->OpenDocument(entry.name, parent);
  // A table that is stored but cannot be read is never made new over what is stored: the open
  // is refused and names it.
  if (!opened && !discard && parent->HoldsStoredElement(entry.name)) {
    delete doc;
    NoteUnreadablePart(entry.name);
    return nullptr;
  }
  if (!opened && !doc->CreateDocument(entry.name, parent)) {
    delete doc;
    return nullptr;
  }
  // Recorded only after a successful open or create, so a failed entry never replaces what the
  // table holds.
  m_Entries[static_cast<size_t>(entry.number)] = doc;
  return doc;
}

bool KdrxDoc::SaveJobSettings() {
  platform::storage::Storage* root = GetRootStorage();
  return root && m_JobSettings.Save(std::u16string(kSettingsName), *root);
}

// The details and the diary live in the storage "MiscellaneousData" (entry 42), where the
// preview file finds them.
bool KdrxDoc::LoadJobDetails(std::uint32_t version) {
  JobTableDoc* misc = GetEntry(42);
  platform::storage::Storage* storage = misc ? misc->GetStorage() : nullptr;
  if (!storage) return false;
  // Details that are stored but cannot be read refuse the open; missing ones stay empty.
  const auto load = [&](bool loaded, std::u16string_view stream) {
    if (!loaded && misc->HoldsStoredElement(stream)) NoteUnreadablePart(u"MiscellaneousData/" + std::u16string(stream));
    return loaded;
  };
  if (version < kFirstDetailsStreamsVersion)
    return load(m_JobDetails.LoadData(*storage), kdx::UJobDetailsData::kOlderDetailsStream);
  // Both streams are loaded before the results are combined, so a bad first one does not keep the
  // second from being read and noted.
  const bool details = load(m_JobDetails.LoadDetails(*storage), u"Job Details");
  const bool diary = load(m_JobDetails.LoadDiary(*storage), u"Diary Records");
  return details && diary;
}

// Writes the two-stream form whatever version was loaded; a later load looks for it only when
// given version 0x60002 or higher.
bool KdrxDoc::SaveJobDetails() {
  JobTableDoc* misc = GetEntry(42);
  platform::storage::Storage* storage = misc ? misc->GetStorage() : nullptr;
  return storage && m_JobDetails.SaveDetails(*storage) && m_JobDetails.SaveDiary(*storage);
}

double KdrxDoc::GetScalableSymbolSize() const {
  const double size = m_JobSettings.m_dScalableSymbolSize;
  // A size of 10 gives 3.048 in international feet and about 3.048006 in US survey feet.
  if (m_JobSettings.m_nLengthUnit == kdx::kInternationalFeet) return size / 3.280839895013123;
  if (m_JobSettings.m_nLengthUnit == kdx::kUsSurveyFeet) return size / 3.28083333333;
  return size;
}

void KdrxDoc::SetStartUpActiveDoc(platform::ui::WindowHandle window, bool maximise) {
  m_hStartUpActiveDoc = window;
  if (maximise) m_bStartUpActiveDoc = 1;
}

USymbolContainer* KdrxDoc::GetSymbolData() const { return dynamic_cast<USymbolContainer*>(GetEntry(40)); }

ULineStyleContainer* KdrxDoc::GetLineStyleData() const { return dynamic_cast<ULineStyleContainer*>(GetEntry(41)); }

USurveyDataContainer* KdrxDoc::GetSurveyDataContainer() const {
  return static_cast<USurveyDataContainer*>(GetDocument(RUNTIME_CLASS(USurveyDataContainer)));
}

// Needs m_pSurveyDoc to be set already, since both managers are handed its raw pointer.
void KdrxDoc::CreateManagers() {
  m_pSymbolManager = std::make_unique<kdx::USymbolMgr>(m_pSurveyDoc.get());
  m_pLineStyleManager = std::make_unique<kdx::ULineStyleMgr>(m_pSurveyDoc.get());
}

void KdrxDoc::UpdateJobSettings(const kdx::UJobSettings& settings) {
  // The new settings are stored before OnUpdateJobSettings runs, so it finds the new values.
  m_JobSettings = settings;
  SetModified(1);
  OnUpdateJobSettings();
}

void KdrxDoc::UpdateJobDetails(const kdx::UJobDetailsData& details) {
  m_JobDetails = details;
  SetModified(1);
}

}  // namespace office
