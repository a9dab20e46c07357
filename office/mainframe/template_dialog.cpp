/*
 * Wraps a dialog built from a resource template. Create has to succeed first: until then Control
 * finds nothing and OnCommand drops its handler.
 */
#include "template_dialog.h"

#include <wx/dialog.h>

#include "dialog_builder.h"
#include "framework_strings.h"
#include "messages.h"
#include "resources.h"
#include "wx_window.h"
#include "xlate_wnd.h"

namespace office {

namespace ui = platform::ui;

TemplateDialog::~TemplateDialog() {
  // wxWidgets windows are ended with Destroy rather than delete, so that events still pending for
  // the dialog can finish.
  if (dialog_) dialog_->Destroy();
}

bool TemplateDialog::Create(std::uint32_t templateId, wxWindow* parent) {
  const ui::DialogTemplate* tmpl =
      ui::ResourceStore::Global().FindDialog(platform::framework::AfxGetResourceModule(), ui::ResourceId(templateId));
  if (!tmpl) return false;
  auto* dialog = new wxDialog;
  ui::DialogBuilder builder;
  if (!builder.Build(dialog, parent, *tmpl)) return false;  // the builder destroyed it
  // Stored only after a successful build, so the destructor never destroys a dialog the builder
  // has already ended.
  dialog_ = dialog;
  XlateWnd(ui::HandleOf(dialog_));
  return true;
}

wxWindow* TemplateDialog::Control(int id) const { return dialog_ ? dialog_->FindWindow(id) : nullptr; }

void TemplateDialog::OnCommand(std::function<bool(unsigned id, unsigned code)> handler) {
  if (!dialog_) return;
  ui::SetMessageHandler(ui::HandleOf(dialog_), [handler = std::move(handler)](ui::Message& msg) {
    // False lets the message go on to its usual handling.
    if (msg.id != ui::kWmCommand) return false;
    return handler(ui::LowWord(msg.wParam), ui::HighWord(msg.wParam));
  });
}

}  // namespace office
