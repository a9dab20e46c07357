#include "named_sync.h"

#include <chrono>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "internal/lock_file.h"
#include "internal/testing_hooks.h"
#include "test_helpers.h"
#include "utf.h"

namespace platform::process {
namespace {

using namespace std::chrono_literals;
using testing::ReadLine;
using testing::StartChild;
using testing::UniqueName;
using text::U16;
using Clock = std::chrono::steady_clock;

TEST(ObjectFileName, KeepsEveryNameInsideTheFolderAndApart) {
  struct Case {
    const char* name;
    std::u16string object;
    std::string file;
  };
  const Case cases[] = {
      {"plain", u"QuorvaneSuperInstaller", "mutex-QuorvaneSuperInstaller"},
      {"safe punctuation", u"hcy_inst_tmp-fld.1", "mutex-hcy_inst_tmp-fld.1"},
      {"path traversal", u"../../etc/passwd", "mutex-..%2F..%2Fetc%2Fpasswd"},
      {"dot dot alone", u"..", "mutex-.."},
      {"percent is escaped too", u"a%2Fb", "mutex-a%252Fb"},
      {"session prefixes dropped", u"Global\\name", "mutex-name"},
      {"local prefix", u"Local\\name", "mutex-name"},
      {"other backslash", u"My\\name", "mutex-My%5Cname"},
      {"non-ASCII as UTF-8", u"\u00E9", "mutex-%C3%A9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(internal::ObjectFileName("mutex", c.object), c.file);
  }
  const std::u16string long_a(300, u'a');
  const std::u16string long_b = long_a + u"b";
  const std::string file_a = internal::ObjectFileName("event", long_a);
  const std::string file_b = internal::ObjectFileName("event", long_b);
  EXPECT_LE(file_a.size(), 255u);
  EXPECT_NE(file_a, file_b);
}

TEST(NamedMutex, CreatedInOneProcessExistsInAnother) {
  const std::string name = UniqueName("mutex");
  Process holder = StartChild({"hold-mutex", name}, /*pipe_stdin=*/true);
  ASSERT_TRUE(holder.valid());
  EXPECT_EQ(ReadLine(holder.stdout_fd()), "created");

  NamedMutex mutex;
  EXPECT_EQ(CreateMutex(U16(name), /*initially_owned=*/true, &mutex), kErrorAlreadyExists);
  ASSERT_TRUE(mutex.valid());
  EXPECT_EQ(mutex.Release(), kErrorNotOwner);  // initial ownership is not granted on an existing mutex
  EXPECT_EQ(mutex.Wait(0), WaitResult::kTimeout);
  const auto start = Clock::now();
  EXPECT_EQ(mutex.Wait(100), WaitResult::kTimeout);
  EXPECT_GE(Clock::now() - start, 100ms);

  // The holder dies without releasing: the next owner learns that it was abandoned.
  holder.CloseStdin();
  EXPECT_EQ(mutex.Wait(60000), WaitResult::kAbandoned);
  EXPECT_EQ(holder.Wait(60000), WaitResult::kSignalled);
  EXPECT_EQ(mutex.Wait(0), WaitResult::kSignalled);  // taken again by the owner thread
  EXPECT_EQ(mutex.Release(), kErrorSuccess);
  EXPECT_EQ(mutex.Release(), kErrorSuccess);
  EXPECT_EQ(mutex.Release(), kErrorNotOwner);

  // Released properly this time: not abandoned.
  EXPECT_EQ(mutex.Wait(0), WaitResult::kSignalled);
  EXPECT_EQ(mutex.Release(), kErrorSuccess);
}

TEST(NamedMutex, ExistsWhileAnyProcessHoldsAHandle) {
  const std::string name = UniqueName("mutex");
  NamedMutex mine;
  ASSERT_EQ(CreateMutex(U16(name), /*initially_owned=*/false, &mine), kErrorSuccess);
  Process other = StartChild({"hold-mutex", name}, /*pipe_stdin=*/true);
  ASSERT_TRUE(other.valid());
  EXPECT_EQ(ReadLine(other.stdout_fd()), "exists");
  // Not owned by the other process either: its initial ownership was not granted.
  EXPECT_EQ(mine.Wait(0), WaitResult::kSignalled);
  EXPECT_EQ(mine.Release(), kErrorSuccess);

  mine.Close();
  NamedMutex again;
  EXPECT_EQ(CreateMutex(U16(name), false, &again), kErrorAlreadyExists);  // the other still holds it
  again.Close();
  other.CloseStdin();
  EXPECT_EQ(other.Wait(60000), WaitResult::kSignalled);
  EXPECT_EQ(OpenMutex(U16(name), &again), kErrorFileNotFound);  // nobody holds it any more
  EXPECT_EQ(CreateMutex(U16(name), false, &again), kErrorSuccess);
}

TEST(NamedMutex, BelongsToAThreadWithinTheProcess) {
  const std::string name = UniqueName("mutex");
  NamedMutex first, second;
  ASSERT_EQ(CreateMutex(U16(name), /*initially_owned=*/true, &first), kErrorSuccess);
  EXPECT_EQ(CreateMutex(U16(name), false, &second), kErrorAlreadyExists);
  EXPECT_EQ(second.Wait(0), WaitResult::kSignalled);  // same thread, another handle: taken again

  WaitResult other_thread = WaitResult::kFailed;
  std::thread([&] { other_thread = second.Wait(50); }).join();
  EXPECT_EQ(other_thread, WaitResult::kTimeout);
  std::thread([&] { EXPECT_EQ(first.Release(), kErrorNotOwner); }).join();

  EXPECT_EQ(first.Release(), kErrorSuccess);
  EXPECT_EQ(first.Release(), kErrorSuccess);
  std::thread([&] {
    EXPECT_EQ(second.Wait(60000), WaitResult::kSignalled);
    EXPECT_EQ(second.Release(), kErrorSuccess);
  }).join();
}

TEST(NamedMutex, RefusesBadNamesAndMissingMutexes) {
  NamedMutex mutex;
  EXPECT_EQ(CreateMutex(u"", false, &mutex), kErrorInvalidName);
  EXPECT_EQ(CreateMutex(u"Local\\", false, &mutex), kErrorInvalidName);
  EXPECT_EQ(OpenMutex(U16(UniqueName("never")), &mutex), kErrorFileNotFound);
  EXPECT_FALSE(mutex.valid());
  EXPECT_EQ(mutex.Wait(0), WaitResult::kFailed);
  EXPECT_EQ(mutex.Release(), kErrorInvalidHandle);
}

// Event waits, with inotify and with the polling fallback.
class NamedEventWait : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override { internal::DisableInotifyForTesting(GetParam()); }
  void TearDown() override { internal::DisableInotifyForTesting(false); }
};
INSTANTIATE_TEST_SUITE_P(Inotify, NamedEventWait, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Polling" : "Inotify"; });

TEST_P(NamedEventWait, SetInAnotherProcessWakesTheWaiter) {
  const std::string name = UniqueName("event");
  NamedEvent event;
  ASSERT_EQ(CreateEvent(U16(name), /*manual_reset=*/false, /*initially_set=*/false, &event), kErrorSuccess);
  Process setter = StartChild({"set-event", name, "100"});
  ASSERT_TRUE(setter.valid());
  // Woken by the set: the limit is far beyond anything a loaded machine needs, so a timeout
  // means the wake-up was lost.
  EXPECT_EQ(event.Wait(60000), WaitResult::kSignalled);
  EXPECT_EQ(setter.Wait(60000), WaitResult::kSignalled);
  uint32_t code = 1;
  EXPECT_TRUE(setter.GetExitCode(&code));
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(event.Wait(0), WaitResult::kTimeout);  // auto reset
}

TEST(NamedEvent, ManualAndAutoReset) {
  struct Case {
    const char* name;
    bool manual;
    WaitResult second_wait;
  };
  const Case cases[] = {
      {"manual reset stays set", true, WaitResult::kSignalled},
      {"auto reset releases one wait", false, WaitResult::kTimeout},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    NamedEvent event, other;
    const std::u16string name = U16(UniqueName("event"));
    ASSERT_EQ(CreateEvent(name, c.manual, /*initially_set=*/true, &event), kErrorSuccess);
    // An existing event keeps its kind and state whatever a later create asks for.
    ASSERT_EQ(CreateEvent(name, !c.manual, /*initially_set=*/false, &other), kErrorAlreadyExists);
    EXPECT_EQ(other.Wait(0), WaitResult::kSignalled);
    EXPECT_EQ(event.Wait(0), c.second_wait);
    EXPECT_EQ(event.Set(), kErrorSuccess);
    EXPECT_EQ(event.Reset(), kErrorSuccess);
    EXPECT_EQ(other.Wait(0), WaitResult::kTimeout);
  }
}

TEST_P(NamedEventWait, TimesOutOrIsCancelled) {
  NamedEvent event;
  ASSERT_EQ(CreateEvent(U16(UniqueName("event")), true, false, &event), kErrorSuccess);
  auto start = Clock::now();
  EXPECT_EQ(event.Wait(150), WaitResult::kTimeout);
  EXPECT_GE(Clock::now() - start, 150ms);  // never early

  CancelEvent cancel;
  std::thread canceller([&] {
    std::this_thread::sleep_for(50ms);
    cancel.Set();
  });
  EXPECT_EQ(event.Wait(kInfinite, &cancel), WaitResult::kCancelled);  // only the cancel can end it
  canceller.join();
}

TEST(NamedEvent, AutoResetReleasesOneWaitingProcessPerSet) {
  const std::string name = UniqueName("event");
  NamedEvent event;
  ASSERT_EQ(CreateEvent(U16(name), /*manual_reset=*/false, false, &event), kErrorSuccess);
  Process waiters[2] = {StartChild({"wait-event", name, "60000"}), StartChild({"wait-event", name, "60000"})};
  ASSERT_TRUE(waiters[0].valid() && waiters[1].valid());
  // An auto-reset event stays set until one waiter takes it, however late the waiters start.
  EXPECT_EQ(event.Set(), kErrorSuccess);

  // Exactly one ends; the other keeps waiting until the next Set.
  const auto deadline = Clock::now() + 60s;
  int ended = -1;
  while (ended < 0 && Clock::now() < deadline) {
    for (int i = 0; i < 2; ++i)
      if (waiters[i].Wait(0) == WaitResult::kSignalled) ended = i;
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_GE(ended, 0);
  const Process& other = waiters[1 - ended];
  EXPECT_EQ(other.Wait(200), WaitResult::kTimeout);
  EXPECT_EQ(event.Set(), kErrorSuccess);
  EXPECT_EQ(other.Wait(60000), WaitResult::kSignalled);
  for (const auto& waiter : waiters) {
    uint32_t code = 1;
    EXPECT_TRUE(waiter.GetExitCode(&code));
    EXPECT_EQ(code, 0u);
  }
}

TEST(NamedEvent, OpenFindsOnlyEventsSomeProcessHolds) {
  const std::string name = UniqueName("event");
  NamedEvent event;
  EXPECT_EQ(OpenEvent(U16(name), &event), kErrorFileNotFound);
  Process holder = StartChild({"hold-event", name}, /*pipe_stdin=*/true);
  ASSERT_TRUE(holder.valid());
  ASSERT_EQ(ReadLine(holder.stdout_fd()), "created");
  EXPECT_EQ(OpenEvent(U16(name), &event), kErrorSuccess);
  event.Close();
  holder.CloseStdin();
  EXPECT_EQ(holder.Wait(60000), WaitResult::kSignalled);
  // The holder has gone, and with it the event, though its lock file stays.
  EXPECT_EQ(OpenEvent(U16(name), &event), kErrorFileNotFound);
  EXPECT_FALSE(event.valid());
}

}  // namespace
}  // namespace platform::process
