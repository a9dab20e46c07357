/*
 * Expands variables against a target machine that HalTestDouble plays: the test fills in its
 * folders, device type, system version and policy values, and the code under test asks for them.
 * Program names and definitions come from the package, folders from the double, and the install
 * directory from the caller. The second test uses the same double for the user account control
 * check.
 */
#include <gtest/gtest.h>

#include "HalTestDouble.h"
#include "PackageDescription.h"
#include "Platforms.h"
#include "TargetVariables.h"

namespace {

TEST(TargetVariablesTest, FolderVariablesComeFromTheTarget) {
  HalTestDouble hal;
  // The keys are Windows folder numbers: 38 Program Files, 26 application data of the user, 35 the
  // common one.
  hal.folders[38] = W("/sandbox/Program Files/");
  hal.folders[26] = W("/home/u/.local/share");
  hal.folders[35] = W("/sandbox/ProgramData");
  PackageDescription pkg;
  pkg.GetSettings().SetProgramName(W("Survey"));
  auto def = std::make_shared<Definition>(W("Data"));
  // Only Win32 gets a value, so the expansions of Data further down depend on which platform the
  // target reports.
  def->SetValue(kPlatformWin32, W("<USERDEP_APPDATA>/<PROGRAMNAME>"));
  pkg.GetDefinitions().Add(def);
  CQvsStringW out;
  ASSERT_TRUE(ExpandVariablesForTarget(W("<PROGRAM_FILES>\\Tool"), pkg, true, hal, W("/opt/x"), &out));
  EXPECT_EQ(N(out), "/sandbox/Program Files/Tool");
  ASSERT_TRUE(ExpandVariablesForTarget(W("<INSTALLDIR>//bin"), pkg, true, hal, W("/opt/x"), &out));
  EXPECT_EQ(N(out), "/opt/x/bin");
  // With false the folder of the user, 26, is taken instead of 35; the program name then completes
  // the nested value.
  ASSERT_TRUE(ExpandVariablesForTarget(W("<Data>"), pkg, false, hal, W(""), &out));
  EXPECT_EQ(N(out), "/home/u/.local/share/Survey");
  EXPECT_FALSE(ExpandVariablesForTarget(W("<WINDOWS>"), pkg, true, hal, W(""), &out));  // not answered
  // Expansion only expands; the placement checks that a path stays below its root.
  ASSERT_TRUE(ExpandVariablesForTarget(W("<INSTALLDIR>\\..\\Common"), pkg, true, hal, W("/opt/x"), &out));
  EXPECT_EQ(N(out), "/opt/x\\..\\Common");
  EXPECT_FALSE(ExpandVariablesForTarget(W("<NOSUCHVAR>\\x"), pkg, true, hal, W("/opt/x"), &out));
  EXPECT_TRUE(out.IsEmpty());  // nothing half-expanded is left behind
  hal.deviceType = 16;  // a controller: Data has no value there
  HalTestDouble controller;
  controller.deviceType = 16;
  EXPECT_FALSE(ExpandVariablesForTarget(W("<Data>"), pkg, false, controller, W(""), &out));
  std::set<std::u16string> names;
  // The platform is given explicitly, so the controller type just set on hal does not get in the
  // way.
  EXPECT_TRUE(ExpandVariablesForPlatform(W("<Data>"), pkg, hal, kPlatformWin32, &names));
  EXPECT_FALSE(ExpandVariablesForPlatform(W("<Data>"), pkg, hal, kPlatformWin64, &names));  // name already used
}

TEST(TargetVariablesTest, EnableLuaFollowsVersionAndPolicy) {
  HalTestDouble hal;
  hal.osMajor = 5;
  // Major version 5 predates user account control, and the answer is true without any policy
  // value. From there on the policy decides, and a missing value counts as not set.
  EXPECT_TRUE(IsEnableLuaSet(hal));
  hal.osMajor = 10;
  EXPECT_FALSE(IsEnableLuaSet(hal));
  hal.dwords["EnableLUA"] = 1;
  EXPECT_TRUE(IsEnableLuaSet(hal));
  hal.dwords["EnableLUA"] = 0;
  EXPECT_FALSE(IsEnableLuaSet(hal));
}

}  // namespace
