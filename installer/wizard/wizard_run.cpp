#include "wizard_run.h"

#include <wx/app.h>
#include <wx/image.h>
#include <wx/init.h>

#include <algorithm>
#include <cstdio>

#include "installer_wizard_dlg.h"
#include "kit_colors.h"
#include "kit_layout.h"
#include "message_box.h"
#include "qvs_message_box.h"
#include "qvs_msgbox_dlg.h"
#include "qvs_tablet.h"
#include "resources.h"
#include "titlebar.h"
#include "ui_thread.h"
#include "wizard_ids.h"
#include "wizard_prompts.h"

namespace installer::wizard::detail {
extern const char kInstallerResources[];
extern const char kKitResources[];
}  // namespace installer::wizard::detail

namespace installer::wizard {

using namespace instlogic;

namespace {

// Message boxes of the package's scripts and actions, which may come from the installation's
// workers: shown as the kit's boxes on the wizard's thread.
class WizardMessageBoxes : public platform::ui::WxMessageBoxService {
 public:
  platform::ui::MessageBoxAnswer Show(const platform::ui::MessageBoxRequest& request) override {
    platform::ui::MessageBoxAnswer answer;
    RunOnUiThread([&] {
      answer.button =
          hvf_ui::ShowKitMessageBox(request.owner, request.text, request.caption, request.style, QvsMsgBoxParams());
    });
    return answer;
  }
};

// The module from the file beside the program, else the copy built into it (a kept copy of
// the installer has no files beside it).
void LoadResources(const char16_t* module, const char* builtIn) {
  auto& store = platform::ui::ResourceStore::Global();
  if (platform::ui::LoadModuleResources(module) == platform::kErrorSuccess && store.HasModule(module)) return;
  store.LoadText(builtIn, module, platform::ui::ProgramFolder());
}

bool g_uiStarted = false;

// Starts wxWidgets, the kit and the installer's resources once for the run; false when no window
// can be made.
bool StartUserInterface() {
  if (g_uiStarted) return true;
  static char arg0[] = "installer";
  int argc = 1;
  char* argv[] = {arg0, nullptr};
  wxApp::SetInstance(new wxApp);
  if (!wxEntryStart(argc, argv)) return false;
  wxInitAllImageHandlers();
  QvsUiStartup();
  LoadResources(u"hvfUiUtils", detail::kKitResources);
  LoadResources(kModule, detail::kInstallerResources);
  g_uiStarted = true;
  return true;
}

}  // namespace

void EndUserInterface() {
  if (!g_uiStarted) return;
  wxEntryCleanup();
  g_uiStarted = false;
}

int ShowStartupBox(const std::u16string& text, const std::u16string& caption, uint32_t style) {
  if (!StartUserInterface()) return -1;
  return hvf_ui::ShowKitMessageBox(platform::ui::WindowHandle::kNull, text, caption, style, QvsMsgBoxParams());
}

int RunWizard(InstallerController& controller, const InstallerOptions& options) {
  if (!StartUserInterface()) return -1;
  int result = -1;
  {
    auto previousBoxes = platform::ui::SetMessageBoxService(std::make_shared<WizardMessageBoxes>());
    // The screen decides full-screen (tablet) mode and whether dialogs may be dragged.
    const int cx = QvsGetSystemMetrics(0), cy = QvsGetSystemMetrics(1);
    hvf_ui::SetTabletMode(std::max(cx, cy) <= 1280);
    hvf_ui::CTitlebar::SetDragMoveEnabled(static_cast<long long>(cx) * cy > 786432);
    if (controller.GetThemeId() != -1) hvf_ui::SetColorScheme(controller.GetThemeId());

    WizardPrompts prompts;
    prompts.SetController(&controller);
    InstallerPrompts* previousPrompts = controller.GetPrompts();
    controller.SetPrompts(&prompts);
    {
      CInstallerWizardDlg wizard(options, controller);
      prompts.SetDialog(&wizard);
      result = wizard.DoModal();
      prompts.SetDialog(nullptr);
    }
    controller.SetPrompts(previousPrompts);
    platform::ui::SetMessageBoxService(previousBoxes);
  }
  EndUserInterface();
  return result;
}

}  // namespace installer::wizard
