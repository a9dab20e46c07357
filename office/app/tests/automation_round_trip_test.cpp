// The automation round trip against the real office program: started hidden for automation on a
// bus and display of the test's own, it is driven by the python3 bus client as a separate
// process, which opens a job and makes a new one over the bus, round-trips every object kind,
// and sends copy-data of kinds 1 to 3.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "program_sandbox.h"
#include "utf.h"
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

// Bad paths (a device, a FIFO, a folder, a file that is no job, a relative path), a name with an
// unpaired surrogate and the caps of one client, each answered with its code at once by the
// program started hidden; no message box waits for a user who is not there.
TEST(OfficeProgramAutomation, BadPathsNamesAndCapsAreAnsweredAtOnceByTheHiddenProgram) {
  OfficeSandbox box;
  const std::filesystem::path job = box.Dir() / "site.rvp";
  ASSERT_TRUE(MakeJobFile(job, 3));
  platform::process::Process program = box.Start({"/Automation"});
  ASSERT_TRUE(program.valid());

  const testsupport::ToolResult client =
      testsupport::RunTool({"/usr/bin/python3", BOUNDS_BUS_TEST, "--attach", job.string()});
  EXPECT_EQ(client.exit_code, 0) << client.output << box.Output();
  EXPECT_NE(client.output.find("OK"), std::string::npos) << client.output;
  // The refused opens were logged, not shown.
  const std::string log = ProgramLog(box);
  EXPECT_NE(log.find("OpenCAD_ProjectFile refused"), std::string::npos) << log;
  EXPECT_NE(log.find("It is not a regular file"), std::string::npos) << log;
  EXPECT_EQ(WaitForWindow(program.pid(), ".", 2000), 0u);
  program.Kill();
  program.Wait(platform::process::kInfinite);
}

// Another process owns the bus name: the program started for automation says why it cannot
// serve, ends, and leaves the name to its owner.
TEST(OfficeProgramAutomation, AProgramThatFindsTheBusNameTakenSaysSoAndEnds) {
  OfficeSandbox box;
  ASSERT_TRUE(box.Bus().Running()) << box.Bus().Error();
  static constexpr const char* kHolder = R"PY(
import sys, time
from gi.repository import Gio, GLib
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
taken = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
                      GLib.Variant("(su)", ("org.halcyra.kestrad.Application", 4)), GLib.VariantType("(u)"),
                      0, -1, None).unpack()[0]
print("held" if taken == 1 else "refused", bus.get_unique_name(), flush=True)
time.sleep(600)
)PY";
  const std::filesystem::path said = box.Dir() / "holder.txt";
  platform::process::StartOptions options;
  options.std_out = platform::process::StdStream::File(said);
  platform::process::Process holder;
  ASSERT_EQ(platform::process::StartProcess({u"/usr/bin/python3", u"-c", platform::text::U16(kHolder)}, options,
                                            &holder),
            platform::kErrorSuccess);
  std::string held;
  for (int k = 0; k < 1200 && held.find('\n') == std::string::npos; ++k) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    held = testsupport::ReadFile(said);
  }
  ASSERT_EQ(held.rfind("held :", 0), 0u) << held;
  const std::string holder_name = held.substr(5, held.find('\n') - 5);

  const RunResult run = box.Run({"/Automation"});
  EXPECT_EQ(run.exit_code, 1u) << run.output;
  EXPECT_NE(run.output.find("not the running automation object"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("another program is registered"), std::string::npos) << run.output;
  const testsupport::ToolResult owner = testsupport::RunTool(
      {"/usr/bin/python3", "-c",
       "from gi.repository import Gio, GLib\n"
       "bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)\n"
       "print(bus.call_sync('org.freedesktop.DBus', '/org/freedesktop/DBus', 'org.freedesktop.DBus', 'GetNameOwner',"
       " GLib.Variant('(s)', ('org.halcyra.kestrad.Application',)), GLib.VariantType('(s)'), 0, -1, None)"
       ".unpack()[0])"});
  EXPECT_EQ(owner.output.substr(0, owner.output.find('\n')), holder_name) << "the name stays with its owner";
  holder.Kill();
  holder.Wait(platform::process::kInfinite);
}

}  // namespace
}  // namespace officetest
