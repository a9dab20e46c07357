// The destination on a controller's storage: the storages the target offers, a default by device
// type, the install folder on the chosen storage, and its free space measured on a thread of its
// own (the old installation's reclaimable files counted when it is to be wiped).
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include "PageLogic.h"

namespace instlogic {

class StoragePageSink {
 public:
  virtual ~StoragePageSink() = default;
  // From the measurement thread: `ready` false while the reclaimable size is being counted.
  virtual void StorageSizesReady(bool ready, uint64_t freeBytes) = 0;
};

class PageDestinationStorageLogic : public DestinationPageLogic {
 public:
  PageDestinationStorageLogic(InstallerController& controller, Ref<HalAccess> halOut);
  ~PageDestinationStorageLogic() override;
  bool CanGoNext() override { return true; }
  bool CanGoBack() override { return true; }
  // Scans the storages again and selects the first.
  void Refresh() override;

  void SetObserver(StoragePageSink* observer) { m_observer = observer; }
  void ScanStorageLocations();
  int GetLocationCount() const { return static_cast<int>(m_paths.size()); }
  CQvsStringW GetLocationPath(int i) const { return m_paths.at(static_cast<size_t>(i)); }
  CQvsStringW GetLocationName(int i) const { return m_names.at(static_cast<size_t>(i)); }
  // Makes the program folder on storage `i` the install target's folder and remembers the storage.
  void SelectLocation(int i);
  int GetSelectedLocationIndex() const;
  bool IsSelectedLocationUsable() const;
  // False for devices whose storage is fixed, and when the device type cannot be read.
  bool IsStorageSelectable() const;
  bool IsStorageAvailable() const;
  bool GetWipeOldInst() const { return Controller().GetWipeOldInstallation(); }
  void SetWipeOldInst(bool wipe) { Controller().SetWipeOldInstallation(wipe); }

  // Stops a running measurement, then measures on a new thread.
  void StartSpaceCheck();
  void StopSpaceCheck();
  // The measurement itself (run on the thread); 1 while measuring, 2 when done.
  void MeasureLocation();
  int GetMeasureState() const { return m_state; }

  // The storage chosen in this process (empty until one was chosen); kept across visits.
  static CQvsStringW GetChosenStorage();
  static void ForgetChosenStorage();

 private:
  Ref<HalAccess> m_halOut;
  StoragePageSink* m_observer = nullptr;
  CQvsStringArray m_paths;
  CQvsStringArray m_names;
  std::atomic<bool> m_cancel{false};
  std::atomic<int> m_state{0};
  std::thread m_thread;
};

}  // namespace instlogic
