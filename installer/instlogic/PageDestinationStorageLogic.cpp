/*
 * Offers the storages of the install target, turns the selected one into the target folder, and
 * measures its free space on a background thread. A scan fills two arrays that share an index, and
 * a selection writes both the controller's target folder and a process-wide chosen storage. The
 * measurement reads these two again when it runs, so it describes the selection of that moment. A
 * mutex guards the chosen storage because the measuring thread reads it too.
 */
#include "PageDestinationStorageLogic.h"

#include <mutex>

#include "HalFileHelpers.h"
#include "PathHelpers.h"

namespace instlogic {

namespace {

std::mutex g_storageLock;
CQvsStringW g_chosenStorage;

void SetChosenStorage(const CQvsStringW& storage) {
  std::lock_guard<std::mutex> guard(g_storageLock);
  g_chosenStorage = storage;
}

}  // namespace

CQvsStringW PageDestinationStorageLogic::GetChosenStorage() {
  std::lock_guard<std::mutex> guard(g_storageLock);
  return g_chosenStorage;
}

void PageDestinationStorageLogic::ForgetChosenStorage() { SetChosenStorage(CQvsStringW()); }

PageDestinationStorageLogic::PageDestinationStorageLogic(InstallerController& controller, Ref<HalAccess> halOut)
    : DestinationPageLogic(controller), m_halOut(std::move(halOut)) {}

// The thread works on this object's members, so it has to end before they are destroyed;
// destroying a joinable std::thread would also terminate the process.
PageDestinationStorageLogic::~PageDestinationStorageLogic() { StopSpaceCheck(); }

void PageDestinationStorageLogic::Refresh() {
  ScanStorageLocations();
  SelectLocation(0);
}

void PageDestinationStorageLogic::ScanStorageLocations() {
  m_paths.clear();
  m_names.clear();
  m_halOut->GetDrives(&m_paths);
  for (const CQvsStringW& path : m_paths) {
    // An empty path or a lone backslash has no readable name of its own, so a folder name stands
    // in for it. One name is added per path, which keeps both arrays on the same index.
    const bool deviceRoot = path.IsEmpty() || path == CQvsStringW(u"\\");
    m_names.Add(deviceRoot ? GetDeviceStorageFolderName(m_paths) : path);
  }
  // A choice made earlier in the process is kept. Refresh replaces the default at once through
  // SelectLocation(0), so the default lasts only when the scan is called by itself.
  if (!GetChosenStorage().IsEmpty() || m_paths.empty()) return;
  int32_t type = 0;
  m_halOut->GetDeviceType(&type, false);
  CQvsStringW fallback;
  switch (type) {
    case 5: fallback = u"SystemCF"; break;
    case 20: fallback = u"/HardDisk"; break;
    case 8: fallback = u"/Extended Storage"; break;
    default: fallback = m_paths.front(); break;
  }
  SetChosenStorage(fallback);
}

void PageDestinationStorageLogic::SelectLocation(int i) {
  if (i < 0 || i >= GetLocationCount()) return;
  const CQvsStringW storage = GetLocationPath(i);
  const ProjectSettings& settings = Controller().GetPackage().GetSettings();
  CQvsStringW leaf;
  // The program name steps in both when the expansion fails and when it yields nothing.
  if (!Controller().ExpandVariables(settings.GetInstallFolderMobile(), &leaf) || leaf.IsEmpty()) leaf = settings.GetProgramName();
  Controller().SetTargetFolder(JoinPath(m_halOut->GetProgramPath(storage), leaf));
  SetChosenStorage(storage);
}

int PageDestinationStorageLogic::GetSelectedLocationIndex() const {
  const CQvsStringW chosen = GetChosenStorage();
  for (int i = 0; i < GetLocationCount(); ++i) {
    if (m_paths[static_cast<size_t>(i)] == chosen) return i;
  }
  // Also the answer when the list is empty, so callers have to compare it with the count, as
  // IsSelectedLocationUsable does.
  return 0;
}

bool PageDestinationStorageLogic::IsSelectedLocationUsable() const {
  const int i = GetSelectedLocationIndex();
  return i < GetLocationCount() && CanWriteToFolder(*m_halOut, GetLocationPath(i));
}

bool PageDestinationStorageLogic::IsStorageSelectable() const {
  int32_t type = 0;
  m_halOut->GetDeviceType(&type, false);
  if (type == 0) return false;  // the query failed
  for (const int fixed : {3, 4, 7, 15, 16, 17}) {
    if (type == fixed) return false;
  }
  return true;
}

bool PageDestinationStorageLogic::IsStorageAvailable() const {
  uint64_t total = 0, free = 0;
  return m_halOut->GetStoreInformation(GetChosenStorage(), &total, &free) && free != 0;
}

void PageDestinationStorageLogic::StartSpaceCheck() {
  StopSpaceCheck();
  // StopSpaceCheck leaves the flag set after a join, so it is reset here, once the old thread is
  // gone and before the new one reads it.
  m_cancel = false;
  m_thread = std::thread([this] { MeasureLocation(); });
}

void PageDestinationStorageLogic::StopSpaceCheck() {
  if (!m_thread.joinable()) return;
  // Set before the join so that the folder count, which is handed this flag, can stop early. The
  // join still waits for the last observer call, so an observer must not block on the thread that
  // calls this.
  m_cancel = true;
  m_thread.join();
}

void PageDestinationStorageLogic::MeasureLocation() {
  m_state = 1;
  uint64_t total = 0, free = 0;
  const bool known = m_halOut->GetStoreInformation(GetChosenStorage(), &total, &free);
  // What the installation's wipe will delete counts as free, but only when the run wipes.
  if (known && Controller().WillWipeOldInstallation()) {
    if (m_observer) m_observer->StorageSizesReady(false, 0);
    // With 500 bytes free and 200 counted for deletion, the observer is given 700.
    free += CountFolderTreeForDeletion(*m_halOut, Controller().GetTargetFolder(),
                                       Controller().GetPackage().GetSettings().GetWipeExceptionList(), &m_cancel);
  }
  if (known) m_state = 2;
  if (m_observer) m_observer->StorageSizesReady(true, known ? free : 0);
}

}  // namespace instlogic
