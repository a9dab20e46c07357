// The script host every installer caller uses: it publishes the script API into the state
// before each script is loaded.
#pragma once

#include <memory>

#include "ScriptHost.h"

class HalAccess;

namespace instlogic {

class InstallerController;
struct ScriptApiContext;

class InstallerScriptHost : public ScriptHost {
 public:
  explicit InstallerScriptHost(InstallerController& controller);
  // The system-access objects of the computer the installer runs on and of the install target
  // (the same object when the target is that computer); they outlive the host.
  InstallerScriptHost(InstallerController* controller, HalAccess* halIn, HalAccess* halOut);
  ~InstallerScriptHost() override;

 protected:
  void PrepareState(const CQvsStringW& text) override;

 private:
  void RegisterLuaApi();

  std::unique_ptr<ScriptApiContext> m_context;
};

}  // namespace instlogic
