/*
 * Selects the package's custom actions for the current run and executes them. RunTrigger and
 * RunFeatureScriptAction look actions up by name, filter them with IsActionApplicable and pass
 * them to RunAction; the Collect methods use the same filter but run nothing. RunAction makes a
 * temporary folder, extracts the payload, points the "ScriptFolder" definition at it, starts the
 * program or script and deletes the folder. m_runningPid is set while a program runs, so that
 * another thread can raise its window.
 */
#include "CustomActionRunner.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "FilePlacement.h"
#include "HalFileHelpers.h"
#include "InstallLogLines.h"
#include "InstallerScriptHost.h"
#include "PathHelpers.h"
#include "ProcessWindows.h"
#include "ScriptApi.h"
#include "ShellStart.h"
#include "TargetVariables.h"
#include "utf.h"

namespace instlogic {
namespace {

constexpr uint32_t kErrorElevationRequired = 740;

void LogMissing(const CQvsStringW& name) { WriteInstallLogBanner(u"Custom action " + name + u" not found."); }

std::string Native(const CQvsStringW& path) {
  std::u16string text(path.View());
  for (char16_t& c : text)
    if (c == u'\\') c = u'/';
  return platform::text::U8(text);
}

// A fresh folder "<temp>/<name>.XXXXXX" of ours, closed to other users; empty when none could be
// made.
CQvsStringW MakeActionFolder(HalAccess& hal, const CQvsStringW& name) {
  CQvsStringW temp;
  // The name becomes part of a path, so it must be a single component that cannot lead out of the
  // temp folder.
  if (!IsSafePathComponent(name) || !hal.GetTempPath(&temp)) return CQvsStringW();
  std::string pattern = Native(JoinPath(temp, name)) + ".XXXXXX";
  // mkdtemp replaces the six X in `pattern` itself, which then holds the real path; it creates the
  // folder with mode 0700.
  if (!::mkdtemp(pattern.data())) return CQvsStringW();
  return CQvsStringW(std::u16string_view(platform::text::U16(pattern)));
}

// The program extracted into our private folder may run: the payload does not carry modes.
bool MakeRunnable(const CQvsStringW& path) {
  const int fd = ::open(Native(path).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  // Checking and changing the mode through one descriptor means both concern the same file,
  // whatever happens to its name meanwhile. The file must be regular and belong to the effective
  // user.
  const bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && ::fchmod(fd, 0700) == 0;
  ::close(fd);
  return ok;
}

}  // namespace

// Wizard mode 5 with a version difference gives 2 | 8 = 10. A mode not listed adds nothing, which
// leaves 8 or 0; with 0 no action applies.
int CustomActionRunner::GetRunBits() const {
  int bits = 0;
  switch (m_controller.GetNavigator().GetWizardMode()) {
    case 2: case 7: bits = 1; break;
    case 5: bits = 2; break;
    case 3: case 4: case 6: case 9: case 10: bits = 4; break;
    default: break;
  }
  if (m_controller.GetVersionComparison() != 0) bits |= 8;
  return bits;
}

bool CustomActionRunner::IsActionApplicable(const CustomAction& action) const {
  // Installer types: 0 WindowsOnly, 1 ControllerOnly, anything else both.
  if (m_controller.IsControllerInstaller() ? action.installerType == 0 : action.installerType == 1) return false;
  if ((action.GetPlatforms() & m_controller.GetTargetPlatformMask()) == 0) return false;
  // One common bit is enough: mask 5 (1 and 4) does not apply to run bits 10 (2 and 8), but mask 9
  // does through the 8.
  return (action.executionMask & GetRunBits()) != 0;
}

void CustomActionRunner::CollectApplicableActions(const CQvsStringArray& names,
                                                  std::vector<Ref<CustomAction>>* actions) const {
  for (size_t i = 0; i < names.size(); ++i) {
    const Ref<CustomAction> action = m_controller.GetPackage().FindCustomAction(names[i]);
    // Unknown names are passed over silently here, while RunTrigger logs them and stops.
    if (action && IsActionApplicable(*action)) actions->push_back(action);
  }
}

void CustomActionRunner::CollectTriggerActions(const CQvsStringW& trigger, std::vector<Ref<CustomAction>>* actions) const {
  CQvsStringArray names;
  if (m_controller.GetPackage().GetCustomActionSequence(trigger, &names)) CollectApplicableActions(names, actions);
}

void CustomActionRunner::CollectAllSequencedActions(std::vector<Ref<CustomAction>>* actions) const {
  CQvsStringArray names;
  if (m_controller.GetPackage().GetAllSequencedCustomActions(&names)) CollectApplicableActions(names, actions);
}

bool CustomActionRunner::RunTrigger(const CQvsStringW& trigger, const std::set<std::u16string>* chosen) {
  CQvsStringArray names;
  if (!m_controller.GetPackage().GetCustomActionSequence(trigger, &names)) return true;
  for (size_t i = 0; i < names.size(); ++i) {
    const Ref<CustomAction> action = m_controller.GetPackage().FindCustomAction(names[i]);
    // Tested before the `chosen` filter, so a missing action stops the sequence even when `chosen`
    // does not name it.
    if (!action) {
      LogMissing(names[i]);
      return false;
    }
    if (chosen && (action->postInstallMode == 0 || !chosen->count(std::u16string(names[i].View())))) continue;
    // Type 2 is the feature-script action, which RunFeatureScriptAction runs instead.
    if (action->actionType == 2 || !IsActionApplicable(*action)) continue;
    if (!RunAction(*action)) return false;
  }
  return true;
}

bool CustomActionRunner::RunFeatureScriptAction(const CQvsStringW& name) {
  const Ref<CustomAction> action = m_controller.GetPackage().FindCustomAction(name);
  if (!action) {
    LogMissing(name);
    return false;
  }
  if (action->actionType != 2 || !IsActionApplicable(*action)) return true;
  return RunAction(*action);
}

bool CustomActionRunner::ExtractAction(const CustomAction& action, const CQvsStringW& folder) {
  const Ref<HalAccess> hal = m_controller.GetHalIn();
  SetCustomActionExecFolder(folder);
  const PackageDescription& package = m_controller.GetPackage();
  const bool forAnyone = m_controller.IsForAnyone();
  // "<TARGETDIR>" (and "<INSTALLDIR>") is the action folder.
  InstallTarget target([&](const CQvsStringW& variable, CQvsStringW* resolved) {
    return ExpandVariablesForTarget(variable, package, forAnyone, *hal, folder, resolved);
  });
  // The writer works with `target` and `placement`, so both are declared before it and outlive it.
  TargetPlacement placement(hal);
  PayloadWriter writer(&target, placement, hal);
  // End is asked only after a complete read, and the files are committed only when both succeed;
  // otherwise they are rolled back.
  const bool ok = m_controller.GetArchive().ReadEntry(u"CustomAction/" + action.GetName(), writer) && writer.End();
  if (ok) placement.Commit();
  else placement.Rollback();
  return ok;
}

// There is no early return: each failure clears `ok`, and control still reaches the folder's
// removal and the closing log line.
bool CustomActionRunner::RunAction(const CustomAction& action) {
  const CQvsStringW name = action.GetName();
  WriteInstallLogLine(u"Executing " + name + u" custom action");
  const Ref<HalAccess> hal = m_controller.GetHalIn();
  const CQvsStringW folder = MakeActionFolder(*hal, name);
  bool ok = !folder.IsEmpty();
  // A compressed size of 0 means there is nothing to extract, as for a script whose text is in
  // `command`. The action still gets its own folder.
  if (ok && action.GetCompressedSize() != 0 && !ExtractAction(action, folder)) {
    WriteInstallLogBanner(u"Error while extracting custom action packages");
    ok = false;
  }
  if (ok) {
    DefinitionList& definitions = m_controller.GetPackage().GetDefinitions();
    Ref<Definition> scriptFolder = definitions.Find(u"ScriptFolder");
    if (!scriptFolder) {
      scriptFolder = std::make_shared<Definition>(CQvsStringW(u"ScriptFolder"));
      definitions.Add(scriptFolder);
    }
    // The definition is reused from action to action, and its old value names a folder that has
    // already been deleted. It has to be replaced before the program or script starts.
    scriptFolder->ClearValues();
    scriptFolder->SetValue(1000, folder);
    // Type 0 is a program, 1 and 2 are scripts, and another type fails the action.
    if (action.actionType == 0) ok = RunProgram(action, folder);
    else if (action.actionType == 1 || action.actionType == 2) ok = RunScript(action);
    else ok = false;
  }
  if (!folder.IsEmpty()) {
    DeleteTree(*hal, folder, nullptr);
    hal->RemoveDirectory(folder);
  }
  if (ok) WriteInstallLogLine(u"Custom action " + name + u" executed");
  else WriteInstallLogBanner(u"Custom action " + name + u" failed");
  return ok;
}

bool CustomActionRunner::RunProgram(const CustomAction& action, const CQvsStringW& folder) {
  CQvsStringW command, parameters;
  if (!m_controller.ExpandVariables(action.command, &command) || !m_controller.ExpandVariables(action.param, &parameters))
    return false;
  const CQvsStringW path = JoinPath(folder, command);
  MakeRunnable(path);
  HalAccess& hal = *m_controller.GetHalIn();
  platform::process::Process process;
  HalProcessInformation info;
  // If the start fails because elevation is required, ShellStart tries again with "runas"; another
  // error is logged and fails the action.
  if (hal.StartProcess(path, parameters, 0x20000, &info)) {
    process = std::move(info.process);
  } else if (hal.GetLastError() != kErrorElevationRequired || !ShellStart(u"runas", path, parameters, &process)) {
    LogInvokeError(path, hal.GetLastError());
    return false;
  }
  // The action's window comes to the front once it shows; the finish page brings it back while
  // the program runs.
  m_runningPid.store(process.pid());
  WaitForIdleAndBringToFront(process, kActionIdleWaitMs, kActionIdleWaitMs);
  // The wait for the window above ends after 30 seconds at the latest, but this one has no limit,
  // because the exit code and the removal of the folder both need the program to be over.
  process.Wait(platform::process::kInfinite);
  // Cleared once the program has ended, so that BringActionWindowToFront does not go by a process
  // id that is no longer in use or belongs to another process.
  m_runningPid.store(0);
  uint32_t exitCode = 1;
  // An exit code that cannot be read counts as a failure, just as a nonzero one does.
  if (!process.GetExitCode(&exitCode) || exitCode != 0) {
    LogInvokeError(path + u" " + parameters, exitCode);
    return false;
  }
  return true;
}

void CustomActionRunner::BringActionWindowToFront() {
  // Read once, so the test and the call use the same id even if the program ends in between; 0
  // means that no program is running.
  const pid_t pid = m_runningPid.load();
  if (pid > 0) BringProcessWindowsToFront(pid);
}

bool CustomActionRunner::RunScript(const CustomAction& action) {
  InstallerScriptHost host(m_controller);
  // The script text is `command` itself, not an extracted file. No results are requested from
  // "exec", so only a failed load or call fails the action, not what the function returns.
  return host.LoadScriptText(action.command) && CallScriptFunction(host, u"exec", {}, 0, nullptr);
}

}  // namespace instlogic
