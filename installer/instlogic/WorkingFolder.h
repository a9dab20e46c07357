// The installer's private working folder: a fresh folder of this user's temporary folder, made
// while holding the mutex that all installers share for making and removing these folders.
#pragma once

#include <cstdint>
#include <string>

#include "named_sync.h"

namespace instlogic {

inline constexpr const char16_t* kWorkingFolderMutexName = u"hcy_inst_tmp_fld_mutex";
inline constexpr uint32_t kWorkingFolderMutexWaitMs = 13000;

class WorkingFolder {
 public:
  WorkingFolder() = default;
  // Removes the folder with all it holds, then releases the mutex.
  ~WorkingFolder();
  WorkingFolder(const WorkingFolder&) = delete;
  WorkingFolder& operator=(const WorkingFolder&) = delete;

  // Waits up to `waitMs` for the mutex, and goes on without it once that time is up; then makes
  // "HalcyraInstaller<pid>-XXXXXX" (mkdtemp, mode 0700) in the temporary folder. False with
  // nothing made when the temporary folder is refused or the folder cannot be made.
  bool Create(std::u16string_view mutexName = kWorkingFolderMutexName, uint32_t waitMs = kWorkingFolderMutexWaitMs);
  // Lets go of the mutex before the destructor does (the folder stays until then): a run that
  // waits for another installer gives it the mutex for that installer's own folder.
  void ReleaseMutex();
  const std::string& Path() const { return m_path; }
  bool HoldsMutex() const { return m_owned; }

 private:
  platform::process::NamedMutex m_mutex;
  bool m_owned = false;
  std::string m_path;
};

}  // namespace instlogic
