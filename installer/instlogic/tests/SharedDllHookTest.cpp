// Shared files are counted per product in the machine registry; a file goes with the last count.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "HalAccessLocal.h"
#include "SharedDllHook.h"
#include "testsupport.h"

using namespace instlogic;

namespace {

// Points the system root at a temporary folder, so the counts are written there and not to the
// real machine registry.
class SharedDllHookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = ::getenv("HALCYRA_SYSTEM_ROOT");
    // Copied, because the setenv below may invalidate the pointer that getenv returned.
    if (old) m_saved = old;
    // Kept apart from the text so that TearDown can tell a variable that was empty from one that
    // was not set.
    m_hadRoot = old != nullptr;
    ::setenv("HALCYRA_SYSTEM_ROOT", (m_dir / "system").c_str(), 1);
    m_hal = std::make_shared<HalAccessWin32>();
  }
  void TearDown() override {
    // Released while the variable still names the test's folder.
    m_hal.reset();
    if (m_hadRoot) {
      ::setenv("HALCYRA_SYSTEM_ROOT", m_saved.c_str(), 1);
    } else {
      ::unsetenv("HALCYRA_SYSTEM_ROOT");
    }
  }
  // The stored count; -1 when there is none.
  int64_t Count(const CQvsStringW& name) {
    // The wider signed result keeps -1 distinct from every 32-bit count.
    uint32_t value = 0;
    if (!m_hal->ReadRegistryDwordValue(kHalKeyLocalMachine, kSharedDllsKey, kRegViewForce64, name, &value)) return -1;
    return value;
  }

  testsupport::TempDir m_dir;
  std::string m_saved;
  bool m_hadRoot = false;
  Ref<HalAccess> m_hal;
};

const CQvsStringW kPath(u"/opt/quorvane/bin/common.so");
// The registry value's name for kPath: the same path with backslashes.
const CQvsStringW kName(u"\\opt\\quorvane\\bin\\common.so");

}  // namespace

TEST_F(SharedDllHookTest, TwoProductsCountTwiceAndTheFileGoesWithTheLast) {
  SharedDllHook first(m_hal, false), second(m_hal, false);
  // The extra bit shows that the shared flag is tested on its own and other flags do not get in
  // its way.
  first.Begin(kFileFlagSharedDll | 0x10);
  first.Placed(kPath);
  second.Begin(kFileFlagSharedDll);
  second.Placed(kPath);
  EXPECT_EQ(Count(kName), 2);

  SharedDllHook remover(m_hal, false);
  remover.Begin(kFileFlagSharedDll);
  EXPECT_FALSE(remover.MayRemove(kPath, false));  // only asks
  EXPECT_EQ(Count(kName), 2);
  EXPECT_FALSE(remover.MayRemove(kPath, true));
  EXPECT_EQ(Count(kName), 1);
  // The last count goes from 1 to nothing: the value itself is deleted, not left at 0.
  EXPECT_TRUE(remover.MayRemove(kPath, true));
  EXPECT_EQ(Count(kName), -1);
  // Without a count the file may go.
  EXPECT_TRUE(remover.MayRemove(kPath, true));
}

TEST_F(SharedDllHookTest, PlainFilesAreNotCountedAndKeptCountsStay) {
  SharedDllHook hook(m_hal, false);
  hook.Begin(0x10);
  hook.Placed(kPath);
  EXPECT_EQ(Count(kName), -1);
  EXPECT_TRUE(hook.MayRemove(kPath, true));

  ASSERT_TRUE(m_hal->WriteRegistryDwordValue(kHalKeyLocalMachine, kSharedDllsKey, kRegViewForce64, kName, 2));
  SharedDllHook keeping(m_hal, true);
  keeping.Begin(kFileFlagSharedDll);
  // A refusal alone would prove little, since 2 would refuse while counting down too. The
  // unchanged count shows that this hook keeps it.
  EXPECT_FALSE(keeping.MayRemove(kPath, true));
  EXPECT_EQ(Count(kName), 2);

  // A damaged count of 0 lets the file go instead of wrapping round.
  ASSERT_TRUE(m_hal->WriteRegistryDwordValue(kHalKeyLocalMachine, kSharedDllsKey, kRegViewForce64, kName, 0));
  SharedDllHook hook2(m_hal, false);
  hook2.Begin(kFileFlagSharedDll);
  EXPECT_TRUE(hook2.MayRemove(kPath, true));
  EXPECT_EQ(Count(kName), -1);
}

TEST_F(SharedDllHookTest, ARolledBackRunTakesItsCountsBack) {
  ASSERT_TRUE(m_hal->WriteRegistryDwordValue(kHalKeyLocalMachine, kSharedDllsKey, kRegViewForce64, kName, 1));
  const CQvsStringW other(u"/opt/quorvane/bin/new.so");
  SharedDllHook hook(m_hal, true);
  hook.Begin(kFileFlagSharedDll);
  hook.Placed(kPath);
  hook.Placed(other);
  EXPECT_EQ(Count(kName), 2);
  // Takes back just what this hook added: kPath returns from 2 to the 1 it had before, and the new
  // file's value, which did not exist, is gone again.
  hook.UndoPlaced();
  EXPECT_EQ(Count(kName), 1);
  EXPECT_EQ(Count(u"\\opt\\quorvane\\bin\\new.so"), -1);
}
