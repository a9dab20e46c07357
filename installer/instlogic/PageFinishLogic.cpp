/*
 * Tells how the run ended, decides whether a program launch or a restart is offered, and runs the
 * closing actions. StartPostInstall hands the "POST-EXIT" actions to a worker, which reports to
 * the observer; OnPostInstallFinished is the step after that, registering the per-user components
 * and choosing the final notice. An unattended run goes straight to the registration. Registry
 * writes go through m_halIn, while the controller's output side is asked for the type of the
 * target device.
 */
#include "PageFinishLogic.h"

#include "InstallLogLines.h"
#include "PagePrompts.h"
#include "PathHelpers.h"

namespace instlogic {

namespace {

bool IsDeviceType(int32_t type) { return type == 15 || type == 16 || type == 17; }

int32_t DeviceType(HalAccess& hal) {
  int32_t type = 0;
  hal.GetDeviceType(&type, false);
  return type;
}

bool WriteComponent(HalAccess& hal, const CQvsStringW& keyPath, const CQvsStringW& title, const CQvsStringW& command,
                    const CQvsStringW& version) {
  HalKey key = 0;
  if (!hal.RegCreateKey(kHalKeyLocalMachine, keyPath, kRegViewDefault, &key)) return false;
  const auto setText = [&](const char16_t* name, const CQvsStringW& text) {
    // The size is in bytes and includes the terminating null: the text "1,2" takes (3 + 1) * 2 = 8
    // bytes.
    return hal.RegSetValue(key, CQvsStringW(name), kRegSz, reinterpret_cast<const uint8_t*>(text.c_str()),
                           static_cast<uint32_t>((text.GetLength() + 1) * sizeof(char16_t)));
  };
  const uint32_t installed = 1;
  bool ok = setText(u"", title);
  // The call stands before "&& ok" so that each value is attempted even after an earlier one
  // failed; the result still remembers the failure.
  ok = hal.RegSetValue(key, CQvsStringW(u"IsInstalled"), kRegDword, reinterpret_cast<const uint8_t*>(&installed),
                       sizeof installed) && ok;
  ok = setText(u"StubPath", command) && ok;
  ok = setText(u"Version", version) && ok;
  hal.RegCloseKey(key);
  return ok;
}

}  // namespace

PageFinishLogic::PageFinishLogic(InstallerController& controller, Ref<HalAccess> halIn)
    : PageLogic(controller), m_halIn(std::move(halIn)) {
  controller.RunCustomActions(u"POST-ENTER");
}

PageFinishLogic::~PageFinishLogic() {
  // Waits until the "POST-EXIT" actions have ended, because the worker uses the controller,
  // m_context and the observer through this object.
  if (m_worker.joinable()) m_worker.join();
}

bool PageFinishLogic::RunUnattended() {
  RegisterActiveSetup();
  return true;
}

void PageFinishLogic::GetOutcome(int* wizardMode, int* installResult) const {
  *wizardMode = Controller().GetNavigator().GetWizardMode();
  *installResult = Controller().GetInstallResult();
}

bool PageFinishLogic::NeedsReboot() const {
  if (Controller().GetInstallResult() != 0 || Controller().GetOptions().noWelcome) return false;
  return Controller().IsRebootRequired();
}

bool PageFinishLogic::WasInstalledOnDevice() const {
  return Controller().GetNavigator().GetWizardMode() == kModeInstall && Controller().GetInstallResult() == 0 &&
         IsDeviceType(DeviceType(*Controller().GetHalOut()));
}

bool PageFinishLogic::CanLaunchProgram(CQvsStringW* name) const {
  const int result = Controller().GetInstallResult();
  const int mode = Controller().GetNavigator().GetWizardMode();
  if (result != 0 && result != 2) return false;
  if (mode != kModeInstall && mode != kModeUpdate && mode != 4 && mode != kModeMaintenance && mode != kModeInstallOver) return false;
  // WasInstalledOnDevice and NeedsReboot both demand result 0, so after result 2 only the
  // comparison of the device types can refuse here.
  if (DeviceType(*Controller().GetHalOut()) != DeviceType(*m_halIn) || WasInstalledOnDevice() || NeedsReboot()) return false;
  // Checked before the override is read, so an override alone does not make a launch possible.
  if (Controller().GetLaunchProgramPath().IsEmpty()) return false;
  CQvsStringW program, arguments;
  Controller().GetLaunchProgramOverride(&program, &arguments);
  *name = program.IsEmpty() ? Controller().GetPackage().GetSettings().GetProgramName() : program;
  return true;
}

// Names without a matching action and actions with mode 0 are passed over; mode 1 is offered
// checked, other modes unchecked. When the answer is false, the output arguments are left
// untouched.
bool PageFinishLogic::GetPostExitAction(CQvsStringW* command, CQvsStringW* parameters, bool* checked) const {
  const PackageDescription& package = Controller().GetPackage();
  CQvsStringArray names;
  if (!package.GetCustomActionSequence(u"POST-EXIT", &names)) return false;
  for (const CQvsStringW& name : names) {
    const Ref<CustomAction> action = package.FindCustomAction(name);
    if (!action || action->postInstallMode == 0) continue;
    *command = name;
    *parameters = action->param;
    *checked = action->postInstallMode == 1;
    return true;
  }
  return false;
}

void PageFinishLogic::StartPostInstall(const std::set<std::u16string>& context) {
  // Assigning to a std::thread that is still joinable terminates the process. The join also
  // ensures that no worker is reading m_context when it is replaced below.
  if (m_worker.joinable()) m_worker.join();
  m_running = true;
  m_context = context;
  if (m_observer) m_observer->DisableFinishControls();
  m_worker = std::thread([this] {
    const bool ok = Controller().RunCustomActions(u"POST-EXIT", m_context);
    // Cleared before the observer is told, so IsPostInstallRunning already answers false inside
    // that call. The call runs on the worker itself, so the observer must not destroy this page or
    // start another run from within it: both would join the thread they run on.
    m_running = false;
    if (m_observer) m_observer->RunFinishAction(ok);
  });
}

void PageFinishLogic::OnPostInstallFinished(bool succeeded, bool* showSpecial) {
  // Comes first and does not depend on `succeeded`, so failed actions do not keep the components
  // from being registered.
  RegisterActiveSetup();
  if (!succeeded) ReportPostInstallError(Controller().GetPrompts());
  // An installation on a device shows its notice without asking about a restart. Otherwise the
  // user is asked only when a restart is needed, and without prompts the answer is false.
  if (WasInstalledOnDevice()) *showSpecial = true;
  else *showSpecial = NeedsReboot() && Controller().GetPrompts() && Controller().GetPrompts()->AskReboot();
}

bool PageFinishLogic::RegisterActiveSetup() {
  InstallerController& c = Controller();
  if (!c.IsRebootRequired() || c.GetInstalledLog().GetFeatureCount() == 0) return true;
  const ProjectSettings& settings = c.GetPackage().GetSettings();
  // The kept installer runs from an argument list: its path is quoted.
  const CQvsStringW program = u"\"" + JoinPath(c.GetProductDataFolder(), kKeptInstallerName) + u"\"";
  CQvsStringW version = settings.GetProgramVersionText();
  // Active Setup expects the parts of a version to be separated by commas, so "1.2.3" is written
  // as "1,2,3".
  version.Replace(u'.', u',');
  const CQvsStringW name = settings.GetProgramName();
  const CQvsStringW uuid = settings.GetProgramUuid();
  // The result is kept in a variable so that the second component is attempted even when this one
  // fails. The ">" in front of the second identifier gives it a key of its own.
  const bool first = WriteComponent(*m_halIn, CQvsStringW(kActiveSetupKey) + uuid, name + u" - Component registrations",
                                    program + u" finalize_registrations", version);
  const bool second = WriteComponent(*m_halIn, CQvsStringW(kActiveSetupKey) + u">" + uuid, name + u" - Validation",
                                     program + u" validate_registrations", version);
  if (!first || !second) WriteInstallLogBanner(u"The per-user setup components could not be registered");
  return first && second;
}

}  // namespace instlogic
