// File hooks: what happens around each file the installer places or removes. The shared-DLL hook
// keeps a reference count per shared file in the machine's registry, so a file that several
// products installed goes only with the last of them.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "HalAccess.h"
#include "InstTypes.h"

namespace instlogic {

inline constexpr int kFileFlagSharedDll = 1;
inline constexpr const char16_t* kSharedDllsKey = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";

class FileHook {
 public:
  virtual ~FileHook() = default;
  // The entry about to be placed or removed, by its flags.
  virtual void Begin(int /*flags*/) {}
  // The current entry was placed at `path`.
  virtual void Placed(const CQvsStringW& /*path*/) {}
  // Whether the current entry at `path` may be deleted; `apply` records the removal.
  virtual bool MayRemove(const CQvsStringW& /*path*/, bool /*apply*/) { return true; }
};

class SharedDllHook : public FileHook {
 public:
  SharedDllHook(Ref<HalAccess> hal, bool keepCounts) : m_hal(std::move(hal)), m_keepCounts(keepCounts) {}
  void Begin(int flags) override { m_shared = (flags & kFileFlagSharedDll) != 0; }
  // Adds one to the file's count (a missing count reads as 0), unless the product counts the path
  // already (see SetCounted).
  void Placed(const CQvsStringW& path) override;
  // The shared files the installed product already counts: placing one of them again (a repair,
  // an upgrade) does not count it twice.
  void SetCounted(std::set<std::u16string> paths) { m_counted = std::move(paths); }
  // True when the entry is no shared DLL, its count cannot be read, or the count was 1. Unless
  // counts are kept, one is taken off; with `apply` the count is written back, or deleted when
  // the answer is true.
  bool MayRemove(const CQvsStringW& path, bool apply) override;
  // Takes back every count that Placed added (a run that is rolled back).
  void UndoPlaced();
  // Forgets what Placed added (the run committed).
  void CommitPlaced() { m_placed.clear(); }

 private:
  Ref<HalAccess> m_hal;
  bool m_keepCounts;
  bool m_shared = false;
  std::vector<CQvsStringW> m_placed;
  std::set<std::u16string> m_counted;
};

}  // namespace instlogic
