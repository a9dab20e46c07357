// A program on the framework whose exit code and profile the tests check from outside:
//   probe init-fails              InitInstance fails; ExitInstance answers 42
//   probe quit-early              a quit with code 5 posted before the loop starts
//   probe thread-quit             thread message 0x41 reaches PreTranslateMessage, which quits with 9
//   probe mru <key> <path>...     adds the paths to the recent-file list under the profile key
#include <string>

#include "utf.h"
#include "messages.h"
#include "win_app.h"

namespace {

using namespace platform::framework;

class ProbeApp : public CWinApp {
 public:
  ProbeApp() : CWinApp(u"Probe") {}

  bool InitInstance() override {
    scenario_ = m_argv.size() > 1 ? platform::text::U8(m_argv[1]) : "";
    if (scenario_ == "quit-early") {
      AfxPostQuitMessage(5);
      return true;
    }
    if (scenario_ == "thread-quit") return platform::ui::PostThreadMessage(0x41);
    if (scenario_ == "mru" && m_argv.size() > 2) {
      SetRegistryKey(m_argv[2]);
      LoadStdProfileSettings(8);
      for (std::size_t i = 3; i < m_argv.size(); ++i) AddToRecentFileList(m_argv[i]);
      AfxPostQuitMessage(0);
      return true;
    }
    return false;
  }

  bool PreTranslateMessage(MSG& msg) override {
    if (msg.hwnd == platform::ui::WindowHandle::kNull && msg.message == 0x41) {
      AfxPostQuitMessage(9);
      return true;
    }
    return false;
  }

  int ExitInstance() override {
    const int code = CWinApp::ExitInstance();
    return scenario_ == "init-fails" ? 42 : code;
  }

 private:
  std::string scenario_;
};

}  // namespace

int main(int argc, char** argv) {
  ProbeApp app;
  return AfxWinMain(app, argc, argv);
}
