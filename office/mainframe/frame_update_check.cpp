/*
 * Decides from the stored settings whether a timed update check is due, starts the checker and
 * handles its outcome. The checker reports on its worker thread to Receiver, which only posts a
 * registered message through the `post` hook; OnUpdateFound and OnUpdateError do the rest when
 * that message is handled. m_nRunningChecks bars a second start until one of those two handlers
 * clears it, and m_bScheduledCheck remembers that nobody asked for the check, which keeps its
 * errors quiet.
 */
#include "frame_update_check.h"

#include <ctime>

#include "kdx_app.h"
#include "messages.h"
#include "qvs_xlate.h"
#include "update_check.h"
#include "win_app.h"

namespace office {

namespace fw = platform::framework;

platform::ui::MessageId FoundUpdateMessage() {
  // Registered on the first call; later calls return the same id.
  static const platform::ui::MessageId id = platform::ui::RegisterWindowMessage(office_update::kFoundMessageName);
  return id;
}

platform::ui::MessageId UpdateErrorMessage() {
  static const platform::ui::MessageId id = platform::ui::RegisterWindowMessage(office_update::kErrorMessageName);
  return id;
}

// Lowest byte first, whatever the machine's byte order: 258 becomes 2, 1, 0, 0, 0, 0, 0, 0. The
// unsigned copy carries negative times through unchanged.
std::vector<std::uint8_t> EncodeCheckTime(std::int64_t seconds) {
  std::vector<std::uint8_t> value(8);
  const auto bits = static_cast<std::uint64_t>(seconds);
  for (int i = 0; i < 8; ++i) value[i] = static_cast<std::uint8_t>(bits >> (8 * i));
  return value;
}

// Bytes missing from a short value count as zero, and bytes after the eighth are ignored.
std::int64_t DecodeCheckTime(const std::vector<std::uint8_t>& value) {
  std::uint64_t bits = 0;
  for (int i = 0; i < 8 && i < static_cast<int>(value.size()); ++i) bits |= static_cast<std::uint64_t>(value[i]) << (8 * i);
  return static_cast<std::int64_t>(bits);
}

bool IsScheduledCheckDue(unsigned checkSetting, std::int64_t interval, const std::optional<std::vector<std::uint8_t>>& last,
                         std::int64_t now) {
  // Any setting but 1 turns scheduled checks off. A missing or short time stamp counts as never
  // checked, so a check is due.
  if (checkSetting != 1) return false;
  if (!last || last->size() < 8) return true;
  // Computed without overflow: a stored time far in the future or the past still compares.
  const std::int64_t then = DecodeCheckTime(*last);
  const __int128 elapsed = static_cast<__int128>(now) - then;
  // Strictly more than the interval: with 86400, an elapsed 86400 is not yet due and 86401 is. A
  // stored time in the future gives a negative elapsed time, which is not due for an interval of 0
  // or more.
  return elapsed > interval;
}

// Turns the checker's reports (on its worker thread) into the registered messages.
class FrameUpdateCheck::Receiver : public office_update::UpdateCheckReceiver {
 public:
  explicit Receiver(FrameUpdateCheck* owner) : owner_(owner) {}
  void OnUpdateFound(bool userRequested, bool found) override {
    if (owner_->m_hooks.post) owner_->m_hooks.post(FoundUpdateMessage(), userRequested ? 1 : 0, found ? 1 : 0);
  }
  void OnUpdateError(bool userRequested) override {
    if (owner_->m_hooks.post) owner_->m_hooks.post(UpdateErrorMessage(), userRequested ? 1 : 0, 0);
  }

 private:
  FrameUpdateCheck* owner_;
};

// Both ids are registered here, before a checker exists whose worker thread could need them.
FrameUpdateCheck::FrameUpdateCheck(Hooks hooks) : m_hooks(std::move(hooks)), m_receiver(std::make_unique<Receiver>(this)) {
  FoundUpdateMessage();
  UpdateErrorMessage();
}

// The checker holds a plain pointer to the receiver, so it must go first.
FrameUpdateCheck::~FrameUpdateCheck() { DestroyChecker(); }

void FrameUpdateCheck::CreateChecker(office_update::UpdateCheckerSettings settings) {
  m_pUpdateChecker = std::make_unique<office_update::UpdateChecker>(std::move(settings), m_receiver.get());
}

void FrameUpdateCheck::DestroyChecker() { m_pUpdateChecker.reset(); }

void FrameUpdateCheck::ScheduledUpdateCheck() {
  fw::CWinApp* app = fw::AfxGetApp();
  if (!app) return;
  const unsigned setting = app->GetProfileInt(u"", kCheckForUpdatesEntry, 1);
  if (setting != 1) return;
  // The cast to int keeps a negative setting negative; widened from unsigned, -1 would become
  // 4294967295.
  const std::int64_t interval =
      static_cast<int>(app->GetProfileInt(u"", kUpdateCheckIntervalEntry, static_cast<int>(kDefaultUpdateCheckInterval)));
  std::optional<std::vector<std::uint8_t>> last;
  std::vector<std::uint8_t> value;
  if (app->GetProfileBinary(kProductUpdateSection, kLastUpdateCheckEntry, &value)) last = std::move(value);
  if (!IsScheduledCheckDue(setting, interval, last, static_cast<std::int64_t>(std::time(nullptr)))) return;
  // Set before the start, so that the outcome is already known to belong to a scheduled check.
  m_bScheduledCheck = 1;
  StartUpdateCheck(0);
}

void FrameUpdateCheck::StartUpdateCheck(int requested) {
  if (!m_pUpdateChecker || m_nRunningChecks == 1) return;
  m_nRunningChecks = 1;
  m_pUpdateChecker->Start(requested != 0);
}

bool FrameUpdateCheck::IsCheckCommandEnabled() const { return !(m_pUpdateChecker && m_pUpdateChecker->IsRunning()); }

platform::ui::LResult FrameUpdateCheck::OnUpdateFound(platform::ui::WParam wParam, platform::ui::LParam lParam) {
  const std::int64_t now = static_cast<std::int64_t>(std::time(nullptr));
  std::int64_t previous = 0;
  if (fw::CWinApp* app = fw::AfxGetApp()) {
    // The previous time is read before the new one overwrites it, because showUpdates receives it.
    // The stamp is written whether or not an update was found; OnUpdateError writes none, so a
    // failed check does not put off the next one.
    std::vector<std::uint8_t> value;
    if (app->GetProfileBinary(kProductUpdateSection, kLastUpdateCheckEntry, &value) && value.size() >= 8)
      previous = DecodeCheckTime(value);
    const std::vector<std::uint8_t> stamp = EncodeCheckTime(now);
    app->WriteProfileBinary(kProductUpdateSection, kLastUpdateCheckEntry, stamp.data(), stamp.size());
  }
  if (lParam != 0 && m_pUpdateChecker) {
    // The About box names the newer version from now on.
    const office_update::UpdateCheckResults found = m_pUpdateChecker->GetResult();
    if (!found.newVersions.empty()) {
      const std::u16string version = found.newVersions.front().GetVersionText();
      kdx::UUpdateCheck::SetLatestProgramInfo(u"Version " + version, version);
    }
  }
  if (lParam != 0) {
    // The frame closes only when showUpdates returns true.
    if (m_pUpdateChecker && m_hooks.showUpdates &&
        m_hooks.showUpdates(m_pUpdateChecker->GetResult(), previous, m_pUpdateChecker->GetInstallerPath()) && m_hooks.closeFrame)
      m_hooks.closeFrame();
  } else if (wParam != 0) {
    // Only a check the user asked for reports that nothing was found.
    kdx::AppMessageBox(std::u16string(Xlate(u"No update found.").View()), 0);
  }
  // Cleared after the dialogs have closed, so StartUpdateCheck starts nothing while they are open.
  m_nRunningChecks = 0;
  m_bScheduledCheck = 0;
  return 0;
}

platform::ui::LResult FrameUpdateCheck::OnUpdateError(platform::ui::WParam, platform::ui::LParam) {
  // A scheduled check fails without a message box; a requested one shows the checker's reason.
  if (m_bScheduledCheck == 0) {
    const std::u16string reason = m_pUpdateChecker ? m_pUpdateChecker->GetErrorText() : std::u16string();
    kdx::AppMessageBox(std::u16string(XlateFormat(u"Updates checking failed: {1}.", reason.c_str()).View()), 0);
  }
  m_nRunningChecks = 0;
  m_bScheduledCheck = 0;
  return 0;
}

}  // namespace office
