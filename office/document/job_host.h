// What the job needs of the application and its main window: the save timers and the closing
// and compressing flags. The program installs its main window here; without one (tests, batch
// use) timers are not set and both flags are off. Messages go through kdx::AppMessageBox and so
// through the message-box service.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace kdxutils {
class UDocTemplate;
}

namespace office {

// The document templates of the engineering libraries that the application registers.
enum class EngineeringTemplate { kDrawing, kPreview, kSymbol, kRoad, kResurface, kDrain, kDrainSurface, kSewer, kTrench };

inline constexpr unsigned kSaveReminderTimer = 255;
inline constexpr unsigned kAutoSaveTimer = 258;

class JobHost {
 public:
  virtual ~JobHost() = default;
  virtual void SetTimer(unsigned id, std::uint32_t milliseconds) = 0;
  virtual void KillTimer(unsigned id) = 0;
  virtual bool IsClosing() const = 0;
  virtual bool IsCompressing() const = 0;

  // The program's file prompt for saving a job: `name` in and out; answers the chosen job
  // version (kCurrentVersion for the first file type, the earlier form for the second), 0 when
  // cancelled. Without a main window there is no one to ask.
  virtual std::uint32_t PromptFileNameEx(std::u16string& /*name*/, std::uint32_t /*titleId*/,
                                         std::uint32_t /*flags*/) {
    return 0;
  }
  // The program's plain file prompt (a save dialog over the application's templates): `name` in
  // and out; false when cancelled, and without a main window.
  virtual bool PromptFileName(std::u16string& /*name*/, std::uint32_t /*titleId*/, std::uint32_t /*flags*/) {
    return false;
  }
  // Asks whether a ".kdx6" job is to be saved as a project: IDYES, IDNO or IDCANCEL.
  virtual int PromptSaveAsProject() { return 2; }
  // Hears, on any thread, whether the recovery archive of an automatic save was written; empty
  // when no one listens.
  virtual std::function<void(bool written)> RecoveryArchiveListener() { return {}; }
  // A question with the caller's caption and two buttons (e.g. "Retry" and "Cancel"): IDOK for
  // the first, IDCANCEL otherwise. Without a main window the message is only told.
  virtual int CustomisedMessage(const std::u16string& message, const std::u16string& caption,
                                const std::u16string& first, const std::u16string& second);
  // Passes the state of the cloud redlines on to the application.
  virtual void SetCloudRedlines(bool /*on*/) {}
  // The application's template of that kind; null when it registered none.
  virtual kdxutils::UDocTemplate* GetEngineeringTemplate(EngineeringTemplate /*kind*/) const { return nullptr; }
};

// The installed host, or null. Not owned.
JobHost* GetJobHost();
void SetJobHost(JobHost* host);

class KdrxDoc;
// Told when a job starts to close (and again, harmlessly, when it is destroyed), while the job is
// still whole: whoever keeps pointers to jobs (the automation server's enumerations) lets go of it.
using JobClosingListener = std::function<void(KdrxDoc&)>;
void SetJobClosingListener(JobClosingListener listener);
void NotifyJobClosing(KdrxDoc& job);

}  // namespace office
