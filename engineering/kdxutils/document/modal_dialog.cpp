/*
 * Sends modal dialogs through a replaceable hook guarded by a mutex.
 */
#include "modal_dialog.h"

#include <wx/dialog.h>

#include <mutex>

namespace kdxutils {
namespace {

std::mutex& HookMutex() {
  static std::mutex mutex;
  return mutex;
}

ModalDialogHook& InstalledHook() {
  static ModalDialogHook hook;
  return hook;
}

}  // namespace

int RunModalDialog(wxDialog& dialog) {
  ModalDialogHook hook;
  {
    std::lock_guard lock(HookMutex());
    // The hook is copied under the lock and run after its release, so it may open another dialog
    // or replace the hook without a deadlock.
    hook = InstalledHook();
  }
  return hook ? hook(dialog) : dialog.ShowModal();
}

ModalDialogHook SetModalDialogHook(ModalDialogHook hook) {
  std::lock_guard lock(HookMutex());
  return std::exchange(InstalledHook(), std::move(hook));
}

}  // namespace kdxutils
