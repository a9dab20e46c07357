// The frame's update check against stand-in installers (shell scripts answering like the
// installer's check): when a scheduled check is due, one check at a time, and what each report
// turns into for the user and the profile.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <deque>
#include <fstream>
#include <limits>
#include <mutex>

#include "frame_update_check.h"
#include "message_box.h"
#include "registry.h"
#include "testsupport.h"
#include "utf.h"
#include "win_app.h"

namespace office {
namespace {

namespace fs = std::filesystem;
namespace ui = platform::ui;

// The interval has to be exceeded, not just reached: an age of exactly one week is not due, one
// week plus a second is. The two extreme stored times matter because a plain now - last would
// overflow for the smallest 64-bit value, so the decision must be reached without that subtraction
// wrapping.
TEST(FrameUpdateCheck, WhenAScheduledCheckIsDue) {
  constexpr std::int64_t now = 1'800'000'000;
  constexpr std::int64_t week = kDefaultUpdateCheckInterval;
  // Wraps a time in the encoded form the profile stores, so the table's rows go through decoding
  // as well as the comparison.
  const auto at = [](std::int64_t t) { return std::optional<std::vector<std::uint8_t>>(EncodeCheckTime(t)); };
  const struct {
    const char* what;
    unsigned setting;
    std::optional<std::vector<std::uint8_t>> last;
    bool due;
  } cases[] = {
      {"never checked", 1, std::nullopt, true},
      {"checks switched off", 0, std::nullopt, false},
      {"any setting but 1 is off", 2, std::nullopt, false},
      {"a value shorter than 8 bytes counts as missing", 1, std::vector<std::uint8_t>(7, 0), true},
      {"exactly the interval ago", 1, at(now - week), false},
      {"one second more", 1, at(now - week - 1), true},
      {"a check in the future (clock set back)", 1, at(now + 10), false},
      {"far past, no overflow", 1, at(std::numeric_limits<std::int64_t>::min()), true},
      {"far future, no overflow", 1, at(std::numeric_limits<std::int64_t>::max()), false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsScheduledCheckDue(c.setting, week, c.last, now), c.due) << c.what;
  EXPECT_EQ(DecodeCheckTime(EncodeCheckTime(-5)), -5);
  // The lowest byte comes first: 0x0102030405060708 is stored as 8, 7, ... 1. The layout is fixed
  // here because profiles written earlier must still decode to the same time.
  EXPECT_EQ(EncodeCheckTime(0x0102030405060708), (std::vector<std::uint8_t>{8, 7, 6, 5, 4, 3, 2, 1}));
}

// The messages the checker's thread queued for the frame.
class Mailbox {
 public:
  // Runs on the checker's thread while the test waits in Take, so the queue is touched only under
  // the lock.
  void Post(ui::MessageId id, ui::WParam w, ui::LParam l) {
    std::lock_guard<std::mutex> guard(lock_);
    queue_.push_back({id, w, l, 0});
    changed_.notify_all();
  }
  // The next message (id 0 when none came within a minute).
  ui::Message Take() {
    std::unique_lock<std::mutex> guard(lock_);
    // The predicate covers a message queued before the wait began as well as spurious wake-ups.
    // The time limit turns a report that never comes into a failed expectation instead of a
    // hanging test.
    changed_.wait_for(guard, std::chrono::seconds(60), [&] { return !queue_.empty(); });
    if (queue_.empty()) return {};
    const ui::Message m = queue_.front();
    queue_.pop_front();
    return m;
  }
  // A snapshot only: a check still running could post right after it. The tests ask once the
  // expected report has been taken or the checker destroyed.
  bool Empty() {
    std::lock_guard<std::mutex> guard(lock_);
    return queue_.empty();
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::deque<ui::Message> queue_;
};

// Runs real checks against a script in a temporary folder. The checker's thread puts its reports
// in mail_, and nothing reaches the handlers until the test calls Deliver, so the state between
// start and report can be examined.
class FrameUpdateCheckRun : public ::testing::Test {
 protected:
  FrameUpdateCheckRun() {
    app_.SetRegistryKey(key_);
    fs::create_directories(dir_.path() / "program");
    fs::create_directories(dir_.path() / "common");
  }
  ~FrameUpdateCheckRun() override {
    // The checker goes first, because its hooks capture this fixture and post into mail_. The
    // profile keys are deleted after it, when no handler can write to them again.
    check_.reset();
    platform::registry::RegDeleteTree(platform::registry::HKEY_CURRENT_USER, u"Software\\" + key_);
    platform::registry::RegDeleteKey(platform::registry::HKEY_CURRENT_USER, u"Software\\" + key_);
  }

  // The installation's installer: a script with this body, its result folder in "$dir"; every
  // run appends a line to "runs".
  void Install(const std::string& body) {
    const fs::path script = dir_.path() / "program" / "setup";
    // The loop has an empty body and leaves dir holding the last argument, which is the result
    // folder. The line is added to "runs" before the body, so a run counts even if the body fails
    // or is cut short.
    testsupport::WriteFile(script, "#!/bin/sh\necho run >> \"" + (dir_.path() / "runs").string() +
                                       "\"\nfor dir in \"$@\"; do :; done\n" + body + "\n");
    ::chmod(script.c_str(), 0755);
    testsupport::WriteFile(dir_.path() / "program" / "_install.xml", "<data><Path>" + script.string() + "</Path></data>");
  }
  // Without a "runs" file the stream yields no lines and the count is 0.
  int Runs() const {
    std::ifstream in(dir_.path() / "runs");
    int n = 0;
    for (std::string line; std::getline(in, line);) ++n;
    return n;
  }
  void Make() {
    FrameUpdateCheck::Hooks hooks;
    hooks.post = [this](ui::MessageId id, ui::WParam w, ui::LParam l) { mail_.Post(id, w, l); };
    hooks.showUpdates = [this](const office_update::UpdateCheckResults& results, std::int64_t previous,
                               const std::u16string& installer) {
      // Records what the dialog would have been given and answers with installChosen_, which
      // stands for the user's choice: false is Close, true is install.
      shown_.push_back({results.featureUpdates.size(), previous, installer});
      return installChosen_;
    };
    hooks.closeFrame = [this] { ++closes_; };
    check_ = std::make_unique<FrameUpdateCheck>(std::move(hooks));
    check_->CreateChecker({(dir_.path() / "program").string(), (dir_.path() / "common").string()});
  }
  // Hands the next queued report to its handler, as the frame's message map does.
  ui::MessageId Deliver() {
    // Blocks until a report arrives. After a timeout the id is 0, neither handler is called, and
    // the caller's comparison of the returned id fails.
    const ui::Message m = mail_.Take();
    if (m.id == FoundUpdateMessage()) check_->OnUpdateFound(m.wParam, m.lParam);
    if (m.id == UpdateErrorMessage()) check_->OnUpdateError(m.wParam, m.lParam);
    return m.id;
  }
  std::optional<std::int64_t> LastCheck() {
    std::vector<std::uint8_t> value;
    if (!app_.GetProfileBinary(kProductUpdateSection, kLastUpdateCheckEntry, &value)) return std::nullopt;
    // EXPECT and not ASSERT, since a fatal assertion needs a function returning void.
    EXPECT_EQ(value.size(), 8u);
    return DecodeCheckTime(value);
  }
  std::vector<std::u16string> BoxTexts() const {
    std::vector<std::u16string> texts;
    for (const auto& box : boxes_->Boxes()) texts.push_back(box.text);
    return texts;
  }

  struct Shown {
    std::size_t features;
    std::int64_t previous;
    std::u16string installer;
  };
  // The process id keeps test runs going on at the same time out of each other's profile.
  const std::u16string key_ = platform::text::U16("HalFrameUpdateTest-" + std::to_string(::getpid()));
  platform::framework::CWinApp app_{u"Halcyra\\Devedu"};
  std::shared_ptr<ui::ScriptedMessageBoxService> boxes_ = std::make_shared<ui::ScriptedMessageBoxService>();
  ui::ScopedMessageBoxService scopedBoxes_{boxes_};
  testsupport::TempDir dir_;
  Mailbox mail_;
  std::vector<Shown> shown_;
  bool installChosen_ = false;
  int closes_ = 0;
  std::unique_ptr<FrameUpdateCheck> check_;
};

// The exit code goes with the content: 0 with an empty list for nothing found, 3 with a feature in
// the list for updates found. Both scripts rely on dir, which Install sets ahead of them.
const char* kNothingScript = "printf '<data/>' > \"$dir/update_info.xml\"; exit 0";
const char* kFoundScript =
    "printf '<data><feature name=\"Core\" desc=\"d\" digest=\"AA\" timestamp=\"5\" change-type=\"newinstalled\"/>"
    "</data>' > \"$dir/update_info.xml\"\nexit 3";

TEST_F(FrameUpdateCheckRun, AScheduledCheckRecordsItsTimeSilentlyAndWaitsForTheInterval) {
  Install(kNothingScript);
  Make();
  // Taken before the start, so the recorded time must lie between this value and the clock after
  // delivery.
  const std::int64_t before = std::time(nullptr);
  check_->ScheduledUpdateCheck();
  EXPECT_TRUE(check_->IsCheckCounted());
  EXPECT_TRUE(check_->IsScheduledCheck());
  EXPECT_EQ(Deliver(), FoundUpdateMessage());
  ASSERT_TRUE(LastCheck().has_value());
  EXPECT_GE(*LastCheck(), before);
  EXPECT_LE(*LastCheck(), static_cast<std::int64_t>(std::time(nullptr)));
  EXPECT_TRUE(BoxTexts().empty());  // a scheduled check that found nothing says nothing
  EXPECT_FALSE(check_->IsCheckCounted());
  EXPECT_FALSE(check_->IsScheduledCheck());

  // Checked just now: the next start-up does not look again; switched off, never.
  check_->ScheduledUpdateCheck();
  EXPECT_FALSE(check_->IsCheckCounted());
  // Time 0 makes a check long overdue, so the setting 2 written next is the sole reason none
  // starts.
  app_.WriteProfileBinary(kProductUpdateSection, kLastUpdateCheckEntry, EncodeCheckTime(0).data(), 8);
  app_.WriteProfileInt(u"", kCheckForUpdatesEntry, 2);
  check_->ScheduledUpdateCheck();
  EXPECT_FALSE(check_->IsCheckCounted());
  EXPECT_EQ(Runs(), 1);
}

TEST_F(FrameUpdateCheckRun, ARequestedCheckRunsOnceAndSaysWhenNothingWasFound) {
  // The delay keeps the first check running while the second request arrives; without it the first
  // might already be over.
  Install(std::string("sleep 1\n") + kNothingScript);
  Make();
  EXPECT_TRUE(check_->IsCheckCommandEnabled());
  check_->StartUpdateCheck(1);
  check_->StartUpdateCheck(1);  // chosen twice quickly: one check
  EXPECT_FALSE(check_->IsCheckCommandEnabled());
  EXPECT_EQ(Deliver(), FoundUpdateMessage());
  EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{u"No update found."});
  EXPECT_TRUE(mail_.Empty());
  EXPECT_EQ(Runs(), 1);
  EXPECT_TRUE(LastCheck().has_value());
}

TEST_F(FrameUpdateCheckRun, FoundUpdatesOpenTheDialogWithThePreviousCheckTime) {
  Install(kFoundScript);
  Make();
  // Far older than the interval, so the scheduled check is due, and a value easy to recognise when
  // the dialog receives it.
  app_.WriteProfileBinary(kProductUpdateSection, kLastUpdateCheckEntry, EncodeCheckTime(1000).data(), 8);
  // A scheduled check that finds something shows the dialog like a requested one; Close keeps
  // the program running.
  check_->ScheduledUpdateCheck();
  EXPECT_EQ(Deliver(), FoundUpdateMessage());
  ASSERT_EQ(shown_.size(), 1u);
  EXPECT_EQ(shown_[0].features, 1u);
  EXPECT_EQ(shown_[0].previous, 1000);  // the time before the check just finished
  EXPECT_EQ(platform::text::U8(shown_[0].installer), (dir_.path() / "program" / "setup").string());
  EXPECT_EQ(closes_, 0);

  // The user chooses to install: the frame closes.
  installChosen_ = true;
  // Read before the second check, whose report replaces the stored time with its own.
  const std::int64_t first = *LastCheck();
  check_->StartUpdateCheck(1);
  EXPECT_EQ(Deliver(), FoundUpdateMessage());
  ASSERT_EQ(shown_.size(), 2u);
  EXPECT_EQ(shown_[1].previous, first);
  EXPECT_EQ(closes_, 1);
  EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(FrameUpdateCheckRun, AFailedCheckSpeaksOnlyWhenRequestedAndKeepsTheLastTime) {
  Make();  // no installer: every check fails
  check_->ScheduledUpdateCheck();
  EXPECT_EQ(Deliver(), UpdateErrorMessage());
  EXPECT_TRUE(BoxTexts().empty());
  EXPECT_FALSE(LastCheck().has_value());  // tried again at the next start
  EXPECT_FALSE(check_->IsCheckCounted());

  // The same failure as above, now requested: the box appears, but still no time is stored.
  check_->StartUpdateCheck(1);
  EXPECT_EQ(Deliver(), UpdateErrorMessage());
  EXPECT_EQ(BoxTexts(),
            std::vector<std::u16string>{u"Updates checking failed: The system cannot find the file specified.."});
  EXPECT_FALSE(LastCheck().has_value());
}

TEST_F(FrameUpdateCheckRun, NoCheckerNoCheck) {
  // Empty hooks and no CreateChecker call: both ways of starting a check must return without
  // calling a hook or counting a check, and the command stays enabled.
  FrameUpdateCheck check({});
  check.StartUpdateCheck(1);
  check.ScheduledUpdateCheck();
  EXPECT_FALSE(check.IsCheckCounted());
  EXPECT_TRUE(check.IsCheckCommandEnabled());
}

TEST_F(FrameUpdateCheckRun, ACheckEndedWithTheFrameReportsNothing) {
  // With exec the shell becomes the sleep itself, so ending the installer's process leaves no
  // child behind. Ten minutes is far longer than the test, so the check is certainly unfinished
  // when the checker is destroyed.
  Install("exec sleep 600");
  Make();
  check_->StartUpdateCheck(1);
  check_->DestroyChecker();
  EXPECT_TRUE(mail_.Empty());
  EXPECT_EQ(check_->GetChecker(), nullptr);
}

}  // namespace
}  // namespace office
