// Placing a payload's folders and files on the installation target.
//
// A file is written beside its destination ("<name>.hcy-new") and renamed over it once complete,
// so a file already there stays whole until its replacement is. A file that was there before is
// kept as "<name>.hcy-old" until the run commits; a rollback puts it back and deletes what the
// run created. A run that dies half-way leaves at most these siblings, which the next run
// replaces or removes.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "HalAccess.h"
#include "InstalledFeatureRecorder.h"
#include "PayloadWriter.h"
#include "SharedDllHook.h"

namespace instlogic {

inline constexpr const char16_t* kNewSuffix = u".hcy-new";
inline constexpr const char16_t* kOldSuffix = u".hcy-old";

// The stage that really creates folders and writes files on the target, with the record of what
// it changed for the rollback.
class TargetPlacement : public PayloadOutput {
 public:
  explicit TargetPlacement(Ref<HalAccess> hal) : m_hal(std::move(hal)) {}
  ~TargetPlacement() override;
  bool CreateFolder(const ContentNode& node, const CQvsStringW& path) override;
  bool CreateFile(const ContentNode& node, const CQvsStringW& path) override;
  bool Write(uint32_t count, const uint8_t* bytes) override;
  bool Close() override;
  // Abandons the file being written (its sibling is deleted).
  void Abort();
  // Undoes everything since the last commit: earlier files come back, new files and new folders
  // go. Newest first.
  void Rollback();
  // Drops the kept earlier files.
  void Commit();

 private:
  struct Change {
    CQvsStringW path;
    bool folder;
    bool hadPrior;
  };
  Ref<HalAccess> m_hal;
  HalHandle m_handle = kHalNoHandle;
  CQvsStringW m_path;
  bool m_forEveryone = false;
  bool m_failed = false;
  std::vector<Change> m_changes;
};

// Between the payload writer and the target: checks for cancellation, records every folder and
// file for the installed-product log and counts the bytes for the progress.
class FilePlacer : public PayloadOutput {
 public:
  using Progress = std::function<void(const CQvsStringW& item, uint64_t bytes)>;
  FilePlacer(PayloadOutput& next, InstalledFeatureRecorder& recorder, const Ref<Feature>& feature,
             const std::atomic<bool>& cancelled, Progress progress);
  bool CreateFolder(const ContentNode& node, const CQvsStringW& path) override;
  bool CreateFile(const ContentNode& node, const CQvsStringW& path) override;
  bool Write(uint32_t count, const uint8_t* bytes) override;
  bool Close() override;
  // The hook told of every file (not owned); none by default.
  void SetHook(FileHook* hook) { m_hook = hook; }

 private:
  PayloadOutput& m_next;
  FileHook* m_hook = nullptr;
  InstalledFeatureRecorder& m_recorder;
  const std::atomic<bool>& m_cancelled;
  Progress m_progress;
  CQvsStringW m_path;
  uint64_t m_fileBytes = 0;
};

}  // namespace instlogic
