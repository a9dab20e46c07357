// The office program's background update check. The checker finds the installer kept by the
// installation ("_install.xml" in the installation folder), runs it with
// "silent_mode check_for_updates <fresh folder>" on a worker thread, reads "update_info.xml" from
// that folder and reports to its receiver whether something was found or why the check failed.
//
// The main window owns one checker and adapts the receiver to its two registered messages
// ("Halcyra Devedu - Found Update" and "Halcyra Devedu - Update Error", see kFoundMessageName):
// the receiver's calls come on the worker thread, so the adapter only posts the message with
// wParam = user requested and lParam = found (0 for errors).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "process.h"
#include "update_results.h"

namespace office_update {

inline constexpr const char16_t* kFoundMessageName = u"Halcyra Devedu - Found Update";
inline constexpr const char16_t* kErrorMessageName = u"Halcyra Devedu - Update Error";
inline constexpr const char16_t* kApplyFeaturesOption = u"update_mode features";
inline constexpr const char16_t* kApplyNewVersionOption = u"update_mode newversion";
inline constexpr uint32_t kDefaultCheckTimeoutMs = 600000;

// Error codes of a failed check, from the installer's exit code.
uint32_t MapUpdateExitCode(uint32_t exitCode);
// The text shown for a failure code; empty when there is none.
std::u16string GetInternetErrorText(uint32_t code);

// The update address of "redirect_update.ini" (section "UpdateServer", key "URL") in the
// all-users folder; empty when there is no such file or the value is not an absolute http(s)
// address of at most 259 characters free of blanks, quotes and control characters.
std::u16string ReadRedirectAddress(const std::string& allUsersFolder);
// The installer's command line for a check: the installer, ["override_live_update_url",
// address], "silent_mode", "check_for_updates", folder.
std::vector<std::u16string> BuildCheckArguments(const std::u16string& installer, const std::u16string& redirect,
                                                const std::string& resultFolder);

struct UpdateCheckerSettings {
  std::string installationFolder;  // the program's installation folder: holds "_install.xml"
  std::string allUsersFolder;      // may hold "redirect_update.ini"
  uint32_t timeoutMs = kDefaultCheckTimeoutMs;
};

// Told on the checker's worker thread; at most one call per check, none for a cancelled check.
class UpdateCheckReceiver {
 public:
  virtual ~UpdateCheckReceiver() = default;
  // The installer ran and its result was read; `found` when the result set holds something.
  virtual void OnUpdateFound(bool userRequested, bool found) = 0;
  // The check failed; GetErrorText() says why.
  virtual void OnUpdateError(bool userRequested) = 0;
};

class UpdateChecker {
 public:
  // Looks for the installer at once; a missing one leaves the path empty and makes each check
  // fail when it starts the installer.
  UpdateChecker(UpdateCheckerSettings settings, UpdateCheckReceiver* receiver);
  // Cancels a running check (its installer is ended and its folder removed) and waits for it.
  ~UpdateChecker();
  UpdateChecker(const UpdateChecker&) = delete;
  UpdateChecker& operator=(const UpdateChecker&) = delete;

  // Starts a check on a worker thread of lower priority. The caller starts one check at a time;
  // a call while one runs is ignored. A check counts as over once it has reported, so its
  // receiver (on the worker thread) or the handler of its message may start the next one.
  void Start(bool userRequested);
  bool IsRunning() const { return m_running.load(); }
  // The results of the last check that found something.
  UpdateCheckResults GetResult() const;
  // Why the last check failed; read after OnUpdateError.
  std::u16string GetErrorText() const;
  std::u16string GetInstallerPath() const { return m_installerPath; }

 private:
  struct Outcome {
    bool cancelled = false;
    uint32_t error = 0;  // 0: the result was read
    bool found = false;
  };
  void Run();
  Outcome Check();
  void Stop();

  const UpdateCheckerSettings m_settings;
  UpdateCheckReceiver* const m_receiver;
  std::u16string m_installerPath;
  bool m_userRequested = false;
  std::mutex m_startLock;  // the worker threads, against a start from a receiver
  std::thread m_worker;
  std::thread m_previous;  // a worker whose receiver started the next check
  std::atomic<bool> m_running{false};
  mutable std::mutex m_lock;  // the results and the error text
  UpdateCheckResults m_results;
  std::u16string m_errorText;
  platform::process::CancelEvent m_cancel;
};

}  // namespace office_update
