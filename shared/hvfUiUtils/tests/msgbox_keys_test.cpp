// The kit's message box driven from outside: a child program shows the box on a private X
// display and the keys come from xdotool, as a user's would.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "private_display.h"
#include "process.h"
#include "testsupport.h"
#include "utf.h"

namespace {

using platform::process::Process;

constexpr const char* kChild = HVF_UI_MSGBOX_CHILD;

// Focus and keys belong to these tests alone.
const bool kDisplayRegistered = (::testing::AddGlobalTestEnvironment(new testsupport::PrivateDisplay), true);

std::string FindBox() {
  for (int i = 0; i < 600; ++i) {  // up to 30 s: a sanitizer build starts slowly
    auto found = testsupport::RunTool({"xdotool", "search", "--onlyvisible", "--name", "^KitKeys$"});
    if (found.exit_code == 0 && !found.output.empty()) return found.output.substr(0, found.output.find('\n'));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return {};
}

// Shows the box with the arguments, presses the keys, and answers the child's exit code.
int ShowAndPress(const std::vector<std::u16string>& args, const std::vector<std::string>& keys) {
  std::vector<std::u16string> argv{platform::text::U16(kChild)};
  argv.insert(argv.end(), args.begin(), args.end());
  platform::process::StartOptions options;
  options.environment = {{u"DISPLAY", platform::text::U16(testsupport::PrivateDisplay::display)}};
  options.std_out = platform::process::StdStream::Null();
  Process child;
  if (platform::process::StartProcess(argv, options, &child) != platform::kErrorSuccess) return -1;
  if (!keys.empty()) {
    const std::string window = FindBox();
    EXPECT_FALSE(window.empty()) << "the box did not appear";
    testsupport::RunTool({"xdotool", "windowfocus", window});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::vector<std::string> command{"xdotool", "key", "--delay", "80"};
    command.insert(command.end(), keys.begin(), keys.end());
    testsupport::RunTool(command);
  }
  if (child.Wait(60000) != platform::process::WaitResult::kSignalled) {
    child.Kill();
    ADD_FAILURE() << "the box did not close";
    return -1;
  }
  std::uint32_t code = 0;
  child.GetExitCode(&code);
  return static_cast<int>(code);
}

TEST(KitMessageBoxKeys, AnswersByStyleAndKeys) {
  ASSERT_TRUE(testsupport::HaveTool("xdotool"));
  struct Case {
    const char* name;
    std::vector<std::u16string> args;  // style, time-out, yes to all, no to all, check box
    std::vector<std::string> keys;
    int expected;  // answer x 10 + check box
  };
  const Case cases[] = {
      {"Yes/No, Enter takes the default Yes", {u"0x24", u"0", u"0", u"0", u"0"}, {"Return"}, 60},
      {"Yes/No with the second default, Enter takes No", {u"0x104", u"0", u"0", u"0", u"0"}, {"Return"}, 70},
      {"OK/Cancel, Escape cancels", {u"0x31", u"0", u"0", u"0", u"0"}, {"Escape"}, 20},
      {"Yes to All reached with Shift+Tab from Yes", {u"0x4", u"0", u"1", u"0", u"0"}, {"shift+Tab", "space"}, 240},
      {"No to All with both to-all buttons", {u"0x4", u"0", u"1", u"1", u"0"}, {"shift+Tab", "space"}, 250},
      {"Abort/Retry/Ignore, Tab to Retry", {u"0x12", u"0", u"0", u"0", u"0"}, {"Tab", "Return"}, 40},
      {"the check box is written back", {u"0x0", u"0", u"0", u"0", u"1"}, {"shift+Tab", "space", "Tab", "Return"}, 11},
      {"a time-out closes the box with its default", {u"0x104", u"400", u"0", u"0", u"0"}, {}, 70},
  };
  for (const Case& c : cases) EXPECT_EQ(ShowAndPress(c.args, c.keys), c.expected) << c.name;
}

}  // namespace
