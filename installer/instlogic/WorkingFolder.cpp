/*
 * Makes one private temporary folder per object and removes it on destruction. The shared mutex is
 * taken before the folder is made and, unless ReleaseMutex was called earlier, held until the
 * folder is gone.
 */
#include "WorkingFolder.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "paths.h"
#include "qvs_log.h"

namespace instlogic {

bool WorkingFolder::Create(std::u16string_view mutexName, uint32_t waitMs) {
  namespace proc = platform::process;
  // Calling Create again is harmless: an existing mutex and folder are kept, and only a missing
  // ownership is waited for again.
  if (!m_mutex.valid()) proc::CreateMutex(mutexName, false, &m_mutex);
  if (m_mutex.valid() && !m_owned) {
    const proc::WaitResult waited = m_mutex.Wait(waitMs);
    // An abandoned mutex counts as taken, because its former owner ended without releasing it and
    // ownership passed to this waiter.
    m_owned = waited == proc::WaitResult::kSignalled || waited == proc::WaitResult::kAbandoned;
  }
  // Without the mutex the run goes on: the folder's name is unique all the same.
  if (!m_owned) QvsLogPrintfA("The working-folder mutex was not taken within %u ms", waitMs);
  if (!m_path.empty()) return true;
  const platform::paths::FolderResult temp = platform::paths::TempFolder();
  if (!temp) {
    QvsLogPrintfA("The temporary folder is refused: %s", temp.reason.c_str());
    return false;
  }
  // mkdtemp overwrites the six X characters in place, so afterwards this string is the folder's
  // real path.
  std::string pattern = temp.path + "/HalcyraInstaller" + std::to_string(::getpid()) + "-XXXXXX";
  if (!::mkdtemp(pattern.data())) {
    QvsLogPrintfA("The working folder %s cannot be made (errno %d)", pattern.c_str(), errno);
    return false;
  }
  m_path = pattern;
  return true;
}

WorkingFolder::~WorkingFolder() {
  if (!m_path.empty()) {
    std::error_code error;
    std::filesystem::remove_all(m_path, error);  // links inside are removed, never followed
  }
  // Released last, so other installers wait until the removal is over.
  ReleaseMutex();
}

void WorkingFolder::ReleaseMutex() {
  if (m_owned) m_mutex.Release();
  m_owned = false;
}

}  // namespace instlogic
