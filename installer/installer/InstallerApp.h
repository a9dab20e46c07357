// The installer program's start-up: the command line, the run mode, the controller, the run
// without a wizard and the exit code.
//
// Exit codes beyond those of the runs themselves, chosen so that a failed start-up never exits 0
// and never reads as the update check's flags 0x1 and 0x2:
//   kExitLoadError | code   the archive or its data could not be loaded or prepared (code 100..210)
//   kExitAnotherInstance    another installer holds the single-instance mutex
//   kExitWizardUnavailable  a run that shows the wizard found no display to show it on
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "InstTypes.h"
#include "InstallerController.h"

namespace installer {

inline constexpr int32_t kExitMalformedCommandLine = -1;
inline constexpr int32_t kExitConfigNotWritable = -2;
inline constexpr int32_t kExitConfigRunFailed = -2;  // a configuration-file run that failed
inline constexpr int32_t kExitShutdownRefused = -3;  // the user stopped waiting for the program to end
inline constexpr int32_t kExitVersionQuery = 400;
inline constexpr int32_t kExitMinVersionQuery = 3;
inline constexpr int32_t kExitLoadError = 0x40000000;
inline constexpr int32_t kExitAnotherInstance = 0x40000001;
inline constexpr int32_t kExitWizardUnavailable = 0x20000000;

// The application kind the installer gives the dialog kit.
inline constexpr int kInstallerApplicationKind = 7;
// Gives the dialog kit the installer's application kind and host interface (done first by
// RunInstaller).
void RegisterKitHost();

// The whole run for the arguments after the program name; returns the exit code.
int32_t RunInstaller(const std::vector<std::u16string>& arguments);

// Why a run that would show the wizard goes on in its unattended form (said in the log); empty
// for a run that has no wizard or shows it.
CQvsStringW WhyNoWizard(const instlogic::InstallerOptions& options);
// The arguments joined into the installer's command-line text (values with spaces quoted), for
// the log.
CQvsStringW JoinArguments(const std::vector<std::u16string>& arguments);
// "Version 4.0 (build 242361)" for version "4.0" and build "242361".
CQvsStringW FormatVersionText(const CQvsStringW& version, const CQvsStringW& build);
// Dot-separated numbers weighted 100, 10, 1...: "4.0" gives 400, "4.12" gives 520.
int VersionTextToNumber(const CQvsStringW& text);
// Codes of a settings file that cannot be used (use_config, reboot_as_admin).
inline constexpr int kLoadSettingsMissing = 205;
inline constexpr int kLoadSettingsUnreadable = 206;

// The text shown for a load or preparation error code.
CQvsStringW LoadErrorText(int code);

// Waits while the named event of a program that must end first exists, asking after each ten
// seconds whether to go on waiting; false when the answer is no.
bool WaitForShutdown(const CQvsStringW& eventName);

// Starts the program a finished installation offers (a package script's choice first): on a
// computer target through the desktop's default action, on a controller through the target.
// True when it was handed to the target; false on a computer target or without a program.
bool LaunchInstalledProgram(instlogic::InstallerController& controller);

}  // namespace installer
