// The global functions ("Hji_...") through which the package's Lua scripts reach the installer:
// its controller and variables, the services of the computer, the Windows Installer and .NET
// registration tools of the target, message boxes and the shell.
#pragma once

#include "InstTypes.h"

struct lua_State;
class HalAccess;

namespace instlogic {

// Publishes the thirty functions into the state; they reach the controller and the
// system-access objects only through the state's script API context.
void RegisterScriptApi(lua_State* state);

// The folder in which the last custom action with files was extracted (process-wide; empty until
// the first). Thread-safe.
void SetCustomActionExecFolder(const CQvsStringW& folder);
CQvsStringW GetCustomActionExecFolder();

// Windows Installer's product-state answer from the registry store: 5 (installed) when the
// machine's uninstall list, "SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\<code>", holds
// the product in either registry view with the double word "WindowsInstaller" set to 1; else -1
// (unknown product).
int QueryInstallerProductState(HalAccess& hal, const CQvsStringW& productCode);

// The sum of the named constants that appear as whole items of a list separated by "|", ";" or
// "," (only the first occurrence of each name is looked at); used for the service constants.
struct NamedValue {
  const char16_t* name;
  uint32_t value;
};
uint32_t SumNamedItems(const CQvsStringW& list, const NamedValue* names, size_t count);

}  // namespace instlogic
