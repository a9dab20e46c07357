// A dialog made from a dialog template of the program's resources (the framework's resource
// module), owned by the object: it is destroyed with it. Commands of its controls (WM_COMMAND,
// see dialog_builder.h) reach the handler set with OnCommand first; IDOK and IDCANCEL that the
// handler leaves alone end a modal dialog with that id.
#pragma once

#include <cstdint>
#include <functional>

class wxDialog;
class wxWindow;

namespace office {

class TemplateDialog {
 public:
  TemplateDialog() = default;
  ~TemplateDialog();
  TemplateDialog(const TemplateDialog&) = delete;
  TemplateDialog& operator=(const TemplateDialog&) = delete;

  // Makes the dialog, hidden, with its texts translated. False when the template is missing or
  // the dialog cannot be made.
  bool Create(std::uint32_t templateId, wxWindow* parent);
  wxDialog* Dialog() const { return dialog_; }
  // The control with this id, or null.
  wxWindow* Control(int id) const;
  // The handler gets the control id and the notification code; true when it handled them.
  void OnCommand(std::function<bool(unsigned id, unsigned code)> handler);

 private:
  wxDialog* dialog_ = nullptr;
};

}  // namespace office
