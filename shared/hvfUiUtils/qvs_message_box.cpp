#include "qvs_message_box.h"

#include <wx/app.h>
#include <wx/window.h>

#include "desktop_metrics.h"
#include "message_box.h"
#include "messages.h"
#include "qvs_hooks.h"
#include "qvs_resources.h"
#include "qvs_tablet.h"
#include "qvs_msgbox_dlg.h"
#include "qvs_xlate.h"
#include "resource_strings.h"
#include "wx_window.h"

namespace {

using namespace platform::ui;

std::u16string OrEmpty(const char16_t* text) { return text ? std::u16string(text) : std::u16string(); }

// Asked anew for every box, so a translation loaded later shows in the next box.
std::u16string TranslatedWarningCaption() {
  return OrEmpty(GetQvsTextTranslator()->Translate(u"Warning!").c_str());
}

WindowHandle MainWindow() {
  return wxTheApp && wxTheApp->GetTopWindow() ? HandleOf(wxTheApp->GetTopWindow()) : WindowHandle::kNull;
}

// The kit as the utility library's message reporter and text translator, and the window layer
// as its source of system metrics, tablet settings and string resources. Built during static
// initialisation (on the program's main thread, which is its user-interface thread) and installed
// for the life of the process; it sits in this file so that every program that links the kit's
// message box links it too.
class QvsUiBridge final : public IQvsMessageReporter, public IQvsTextTranslator {
 public:
  QvsUiBridge() { Install(); }
  void Install() {
    SetQvsMessageReporter(this);
    SetQvsTextTranslator(this);
    hvf_ui::InstallDesktopMetrics();
    hvf_ui::InstallResourceStrings();
  }
  ~QvsUiBridge() override {
    SetQvsStringResources(nullptr);
    SetQvsTabletSettingsProvider(nullptr);
    SetQvsSystemMetricsProvider(nullptr);
    SetQvsMessageReporter(nullptr);
    SetQvsTextTranslator(nullptr);
  }

  qvs_text::CQvsStringW Translate(const char16_t* text) override { return Xlate(text); }

  int ShowWarning(const char16_t* text) override {
    return QvsMessageBoxEx(WindowHandle::kNull, text, u"Warning", kMbOk | kMbIconExclamation);
  }
  int AskYesNo(const char16_t* text, unsigned int options) override {
    // Bits 16-17 of the options name the default button: 1, 2 or 3 for the second to fourth.
    std::uint32_t defaultButton = ((options >> 16) & 0x3u) << 8;
    int answer = QvsMessageBoxEx(WindowHandle::kNull, text, u"Warning",
                                 kMbYesNo | kMbIconQuestion | defaultButton);
    return answer == kIdYes ? kIdYes : kIdNo;
  }
  int ShowInfo(const char16_t* text) override {
    return QvsMessageBoxEx(WindowHandle::kNull, text, u"Info", kMbOk | kMbIconAsterisk);
  }
  int ShowError(const char16_t* text) override { return ShowWarning(text); }
  qvs_text::CQvsStringW PassText(const char16_t* text) override { return qvs_text::CQvsStringW(text); }
};

QvsUiBridge g_bridge;

}  // namespace

void QvsUiStartup() { g_bridge.Install(); }

int QvsMessageBoxEx(WindowHandle parent, const char16_t* text, const char16_t* caption,
                    std::uint32_t type, const QvsMsgBoxParams& options) {
  MessageBoxRequest request;
  request.text = OrEmpty(text);
  request.caption = OrEmpty(caption);
  if (request.caption.empty()) request.caption = TranslatedWarningCaption();
  request.style = type;
  request.modeless = options.modeless;
  request.owner = IsWindow(parent) ? parent : MainWindow();
  if (options.dontShowAgain)
    request.checkBoxText = OrEmpty(GetQvsTextTranslator()->Translate(u"Do not show this dialog again").c_str());
  std::shared_ptr<MessageBoxService> service = GetMessageBoxService();
  if (!service) return kIdCancel;
  // The kit shows its own box unless a test or an unattended run installed a service.
  if (dynamic_cast<WxMessageBoxService*>(service.get()))
    return hvf_ui::ShowKitMessageBox(parent, request.text, request.caption, type, options);
  MessageBoxAnswer answer = service->Show(request);
  if (options.modeless) return kIdCancel;
  if (options.dontShowAgain) *options.dontShowAgain = answer.checked;
  return answer.button;
}

int QvsMessageBoxToActive(const char16_t* text, const char16_t* caption, std::uint32_t type) {
  // A null owner lets the service place the box over the active window.
  MessageBoxRequest request;
  request.text = OrEmpty(text);
  request.caption = OrEmpty(caption);
  if (request.caption.empty()) request.caption = TranslatedWarningCaption();
  request.style = type;
  std::shared_ptr<MessageBoxService> service = GetMessageBoxService();
  if (service && dynamic_cast<WxMessageBoxService*>(service.get()))
    return hvf_ui::ShowKitMessageBox(WindowHandle::kNull, request.text, request.caption, type, QvsMsgBoxParams());
  return service ? service->Show(request).button : kIdCancel;
}
