// The automation round trip against the real office program: started hidden for automation on a
// bus and display of the test's own, it is driven by the python3 bus client as a separate
// process, which opens a job and makes a new one over the bus, round-trips every object kind,
// and sends copy-data of kinds 1 to 3.
#include <gtest/gtest.h>

#include <filesystem>

#include "program_sandbox.h"
#include "testsupport.h"

namespace officetest {
namespace {

TEST(OfficeProgramAutomation, TheBusClientRoundTripRunsAgainstTheProgramStartedHidden) {
  PrivateSessionBus bus;
  ASSERT_TRUE(bus.Running()) << bus.Error();
  OfficeSandbox box;
  const std::filesystem::path job = box.Dir() / "site.rvp";
  ASSERT_TRUE(MakeJobFile(job, 3));
  platform::process::Process program = box.Start({"/Automation"});
  ASSERT_TRUE(program.valid());

  const testsupport::ToolResult client =
      testsupport::RunTool({"/usr/bin/python3", BUS_CLIENT_TEST, "--attach", job.string()});
  EXPECT_EQ(client.exit_code, 0) << client.output << box.Output();
  EXPECT_NE(client.output.find("OK"), std::string::npos) << client.output;
  // Opening and making jobs over the bus showed no window: the program stays hidden.
  EXPECT_EQ(WaitForWindow(program.pid(), "Halcyra Office", 2000), 0u);
  program.Kill();
  program.Wait(platform::process::kInfinite);
}

}  // namespace
}  // namespace officetest
