// Runs the libraries' own wx dialogs modally through one replaceable step, so that tests and
// unattended runs can fill and end a real dialog without a user.
#pragma once

#include <functional>

class wxDialog;

namespace kdxutils {

// Answers the dialog's result (a control id such as wxID_OK or one of the dialog's own ids)
// instead of showing it; it may set the dialog's controls first.
using ModalDialogHook = std::function<int(wxDialog&)>;

// Shows the dialog modally, or hands it to the installed hook. Answers the result.
int RunModalDialog(wxDialog& dialog);
// Installs a hook process-wide (empty: show dialogs again); returns the one it replaces.
ModalDialogHook SetModalDialogHook(ModalDialogHook hook);

}  // namespace kdxutils
