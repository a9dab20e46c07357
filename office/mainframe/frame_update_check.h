// The main window's side of the update check: when a scheduled check is due, the one check that
// may run at a time, and what the two registered messages of the checker turn into (the time of
// the last check in the profile, the available-updates dialog, or a message for the user).
//
// The checker (office/update) reports on its worker thread; the frame hands it a poster that
// only queues the registered message for the frame's window, so every handler here runs on the
// UI thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "message_types.h"
#include "update_checker.h"

namespace office {

// Profile values (the application's profile).
inline constexpr std::u16string_view kCheckForUpdatesEntry = u"CheckForUpdates";          // section ""
inline constexpr std::u16string_view kUpdateCheckIntervalEntry = u"UpdateCheckInterval";  // section ""
inline constexpr std::u16string_view kProductUpdateSection = u"Product Update";
inline constexpr std::u16string_view kLastUpdateCheckEntry = u"Last Update Check";  // 8 bytes, seconds since 1970
inline constexpr std::int64_t kDefaultUpdateCheckInterval = 604800;                   // seven days
// The Check for Updates command.
inline constexpr unsigned kCheckForUpdatesCommand = 56101;

// The registered numbers of "Halcyra Devedu - Found Update" and "Halcyra Devedu - Update Error",
// the same for the whole process.
platform::ui::MessageId FoundUpdateMessage();
platform::ui::MessageId UpdateErrorMessage();

// Whether a scheduled check starts: only when the setting is exactly 1, and then when no usable
// last-check time is stored (missing or shorter than 8 bytes) or more than `interval` seconds
// have passed since it.
bool IsScheduledCheckDue(unsigned checkSetting, std::int64_t interval, const std::optional<std::vector<std::uint8_t>>& last,
                         std::int64_t now);
// The 8-byte profile value of a time and back (little-endian, as the value is stored).
std::vector<std::uint8_t> EncodeCheckTime(std::int64_t seconds);
std::int64_t DecodeCheckTime(const std::vector<std::uint8_t>& value);

class FrameUpdateCheck {
 public:
  struct Hooks {
    // Queues a registered message for the frame's window; called on the checker's thread.
    std::function<void(platform::ui::MessageId, platform::ui::WParam, platform::ui::LParam)> post;
    // Runs the available-updates dialog modally: true when the user chose to install and close.
    std::function<bool(const office_update::UpdateCheckResults&, std::int64_t previousCheck,
                       const std::u16string& installerPath)>
        showUpdates;
    // Closes the frame the ordinary way (after the dialog's choice).
    std::function<void()> closeFrame;
  };

  explicit FrameUpdateCheck(Hooks hooks);
  ~FrameUpdateCheck();
  FrameUpdateCheck(const FrameUpdateCheck&) = delete;
  FrameUpdateCheck& operator=(const FrameUpdateCheck&) = delete;

  // Sets how the checker's reports reach the frame (once the frame's window exists).
  void SetPoster(decltype(Hooks::post) post) { m_hooks.post = std::move(post); }
  // Makes the checker (once the frame's window exists).
  void CreateChecker(office_update::UpdateCheckerSettings settings);
  // Ends a running check without a report and drops the checker.
  void DestroyChecker();

  // The start-up's check, when the profile says one is due.
  void ScheduledUpdateCheck();
  // Starts a check unless one runs (1: the user asked, 0: scheduled).
  void StartUpdateCheck(int requested);
  // The state of the Check for Updates command.
  bool IsCheckCommandEnabled() const;
  // The handlers of the two registered messages; both answer 0.
  platform::ui::LResult OnUpdateFound(platform::ui::WParam wParam, platform::ui::LParam lParam);
  platform::ui::LResult OnUpdateError(platform::ui::WParam wParam, platform::ui::LParam lParam);

  bool IsCheckCounted() const { return m_nRunningChecks != 0; }
  bool IsScheduledCheck() const { return m_bScheduledCheck != 0; }
  office_update::UpdateChecker* GetChecker() const { return m_pUpdateChecker.get(); }

 private:
  class Receiver;

  Hooks m_hooks;
  std::unique_ptr<Receiver> m_receiver;
  std::unique_ptr<office_update::UpdateChecker> m_pUpdateChecker;
  int m_nRunningChecks = 0;
  std::uint8_t m_bScheduledCheck = 0;
};

}  // namespace office
