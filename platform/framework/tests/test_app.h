// Shared pieces of the framework's tests: an application object with its own profile key and
// scripted message boxes and file dialogs.
#pragma once

#include <unistd.h>

#include <memory>
#include <string>

#include "file_dialog.h"
#include "message_box.h"
#include "registry.h"
#include "utf.h"
#include "win_app.h"

namespace platform::framework::testing {

// A profile key of its own per test program run, removed afterwards.
inline std::u16string UniqueRegistryKey(std::string_view name) {
  return text::U16("HalFrameworkTest-" + std::string(name) + "-" + std::to_string(::getpid()));
}

inline void DeleteRegistryKey(std::u16string_view registryKey) {
  registry::RegDeleteTree(registry::HKEY_CURRENT_USER, u"Software\\" + std::u16string(registryKey));
  registry::RegDeleteKey(registry::HKEY_CURRENT_USER, u"Software\\" + std::u16string(registryKey));
}

// Message boxes and file dialogs answered by scripts for the life of the object.
struct ScriptedServices {
  std::shared_ptr<ui::ScriptedMessageBoxService> boxes = std::make_shared<ui::ScriptedMessageBoxService>();
  std::shared_ptr<ScriptedFileDialogService> dialogs = std::make_shared<ScriptedFileDialogService>();
  ui::ScopedMessageBoxService boxScope{boxes};
  std::shared_ptr<FileDialogService> previousDialogs = SetFileDialogService(dialogs);
  ~ScriptedServices() { SetFileDialogService(previousDialogs); }
};

}  // namespace platform::framework::testing
