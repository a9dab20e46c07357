// What the job needs of the application and its main window: the save timers and the closing
// and compressing flags. The program installs its main window here; without one (tests, batch
// use) timers are not set and both flags are off. Messages go through kdx::AppMessageBox and so
// through the message-box service.
#pragma once

#include <cstdint>

namespace office {

inline constexpr unsigned kSaveReminderTimer = 255;
inline constexpr unsigned kAutoSaveTimer = 258;

class JobHost {
 public:
  virtual ~JobHost() = default;
  virtual void SetTimer(unsigned id, std::uint32_t milliseconds) = 0;
  virtual void KillTimer(unsigned id) = 0;
  virtual bool IsClosing() const = 0;
  virtual bool IsCompressing() const = 0;
};

// The installed host, or null. Not owned.
JobHost* GetJobHost();
void SetJobHost(JobHost* host);

}  // namespace office
