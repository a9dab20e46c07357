// Two small questions of the job's save road that a plain message box does not fit:
// UCustomisedMessageDlg (a message with the caller's caption and the caller's two button texts,
// e.g. "Retry" and "Cancel") and UPromptSaveAsProjectDlg (save a ".kdx6" job as a project file,
// as a job file, or not at all). Both run through kdxutils::RunModalDialog.
#pragma once

#include <wx/dialog.h>

#include <string>

namespace office {

inline constexpr int kCustomisedMessageTextId = 1217;

class UCustomisedMessageDlg : public wxDialog {
 public:
  // The button texts replace the template's: callers pass translated texts.
  UCustomisedMessageDlg(const std::u16string& message, const std::u16string& caption, const std::u16string& first,
                        const std::u16string& second, wxWindow* parent = nullptr);
  // IDOK for the first button; IDCANCEL for the second, Escape or the close box.
  int DoModal();
};

class UPromptSaveAsProjectDlg : public wxDialog {
 public:
  explicit UPromptSaveAsProjectDlg(wxWindow* parent = nullptr);
  // IDYES, IDNO or IDCANCEL (also Escape and the close box).
  int DoModal();
};

}  // namespace office
