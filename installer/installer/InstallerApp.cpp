#include "InstallerApp.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "HalAccessLocal.h"
#include "HalFileHelpers.h"
#include "AdminStub.h"
#include "ElevatedHelperClient.h"
#include "InstallLogLines.h"
#include "InstallationProcess.h"
#include "InstallerController.h"
#include "InstallerOptions.h"
#include "PackageScriptSteps.h"
#include "PrerequisitesLogic.h"
#include "StartPageFactory.h"
#include "LanguageManager.h"
#include "PageFinishLogic.h"
#include "ProcessWindows.h"
#include "RegistrationRuns.h"
#include "ResourceArchive.h"
#include "StartupHelpers.h"
#include "TimingLog.h"
#include "app_info.h"
#include "kit_bitmaps.h"
#include "UnattendedRun.h"
#include "UpdateRuns.h"
#include "WorkingFolder.h"
#include "installer_wizard_dlg.h"
#include "wizard_run.h"
#include "message_box.h"
#include "named_sync.h"
#include "utf.h"
#include "qvs_log.h"

namespace installer {

using namespace instlogic;

namespace {

constexpr const char16_t* kVersion = u"4.0";
constexpr const char16_t* kBuild = u"242361";
constexpr const char16_t* kCaption = u"Halcyra Installer";

void PrintTo(FILE* stream, const CQvsStringW& text) {
  const CQvsStringA bytes(text.c_str(), 65001u);
  std::fputs(bytes.c_str(), stream);
  std::fputc('\n', stream);
  std::fflush(stream);
}

// How the start-up code tells its messages: always in the log and on the standard error; in a run
// with a user on a display (not silent) also as the kit's message box under the installer's title.
struct StartupMessages {
  bool boxes = false;
  CQvsStringW caption = kCaption;
};
StartupMessages g_startup;

// Shows a start-up message with `style` (the box under `boxCaption` when given); the button that
// closed it (the default button's when no box was shown).
int ShowStartupMessage(const CQvsStringW& text, uint32_t style = platform::ui::kMbIconExclamation,
                       const CQvsStringW* boxCaption = nullptr) {
  WriteInstallLogBanner(text);
  PrintTo(stderr, g_startup.caption + u": " + text);
  if (g_startup.boxes) {
    const CQvsStringW& caption = boxCaption ? *boxCaption : g_startup.caption;
    const int button = wizard::ShowStartupBox(std::u16string(text.View()), std::u16string(caption.View()), style);
    if (button >= 0) return button;
  }
  return platform::ui::DefaultButtonResult(style);
}

// A load or preparation error, told with the error icon.
void ShowLoadError(int code) { ShowStartupMessage(LoadErrorText(code), platform::ui::kMbIconHand); }

// A question of the start-up code, asked like its messages; the answer goes to the log.
int AskStartupQuestion(const CQvsStringW& text, uint32_t style) {
  const int answer = ShowStartupMessage(text, style);
  CQvsStringW line;
  line.Format(u"The question was answered with %d", answer);
  WriteInstallLogLine(line);
  return answer;
}

// Whether the wizard could be shown: a display to open.
bool HasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

// The local time as "hh:mm:ss AM".
std::string ClockText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%I:%M:%S %p", &local);
  return text;
}

// Whether a file can be created beside `path`: a new temporary sibling is created and removed
// again, and the named file itself is never opened, so it is never truncated.
bool CheckConfigPathWritable(HalAccess& hal, const CQvsStringW& path) {
  const CQvsStringW probe = path + u".hcy-probe";
  bool created = false;
  const HalHandle h = hal.OpenFileWithFlags(probe, kHalCreateNew | kHalAccessWrite, &created);
  if (h == kHalNoHandle) return false;
  hal.CloseFile(h);
  hal.DeleteFile(probe);
  return true;
}

// The small installer that started this one: wait for it to end (at most a minute), then put
// this program in its place, but only over a file that is an installer (it carries an archive).
void ReplaceEmptyInstaller(const InstallerOptions& options, const CQvsStringW& fullInstallerPath, Ref<HalAccess> hal) {
  if (options.parentProcess > 0) {
    platform::process::Process parent;
    if (platform::process::OpenProcess(static_cast<pid_t>(options.parentProcess), &parent) == 0) parent.Wait(60000);
  }
  if (options.dontRemoveOrigInstaller || options.emptyInstallerPath.IsEmpty() ||
      IsSameInstallerPath(fullInstallerPath, options.emptyInstallerPath)) {
    return;
  }
  {
    ResourceArchive probe(hal);
    int code = 0;
    if (!probe.Open(options.emptyInstallerPath, &code)) {
      WriteInstallLogBanner(u"Not replacing a file that is no installer: " + options.emptyInstallerPath);
      return;
    }
  }
  const CQvsStringW self = GetRunningProgramPath();
  const auto start = std::chrono::steady_clock::now();
  do {
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    if (CopyFileAcrossHal(*hal, self, *hal, options.emptyInstallerPath)) return;
  } while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(8000));
  LogInvokeError(u"copying the installer over " + options.emptyInstallerPath + u" from " + self, hal->GetLastError());
}

}  // namespace

CQvsStringW WhyNoWizard(const InstallerOptions& options) {
  // The runs without a wizard of their own.
  if (options.silentMode || options.checkForUpdates || options.forMobile || options.finalizeRegistrations ||
      options.validateRegistrations || options.adminStubMode || options.queryVersionInfo || !options.minVerQuery.IsEmpty()) {
    return CQvsStringW();
  }
  // The configuration runs and the elevated continuation keep their own ways.
  if (options.configMode != 0 || options.rebootAsAdmin) return CQvsStringW();
  if (!HasDisplay()) return InstXlate(u"no display can be opened");
  if (options.updateMode == kUpdateFeatures) return InstXlate(u"the feature update runs without its wizard");
  return CQvsStringW();
}

CQvsStringW JoinArguments(const std::vector<std::u16string>& arguments) {
  CQvsStringW line;
  for (const std::u16string& a : arguments) {
    if (!line.IsEmpty()) line += u' ';
    const CQvsStringW text(a.c_str(), static_cast<int>(a.size()));
    if (a.empty() || a.find(u' ') != std::u16string::npos) line += u"\"" + text + u"\"";
    else line += text;
  }
  return line;
}

CQvsStringW FormatVersionText(const CQvsStringW& version, const CQvsStringW& build) {
  CQvsStringW text = version;
  if (!build.IsEmpty()) text += u" (build " + build + u")";
  return u"Version " + text;
}

int VersionTextToNumber(const CQvsStringW& text) {
  int pos = 0;
  while (pos < text.GetLength() && (text.GetAt(pos) == u' ' || text.GetAt(pos) == u'\t')) ++pos;
  int total = 0;
  int weight = 100;
  for (;;) {
    int number = 0;
    const int start = pos;
    while (pos < text.GetLength() && text.GetAt(pos) >= u'0' && text.GetAt(pos) <= u'9' && number < 100000) {
      number = number * 10 + (text.GetAt(pos) - u'0');
      ++pos;
    }
    if (pos == start) break;
    total += number * weight;
    weight /= 10;
    if (pos >= text.GetLength() || text.GetAt(pos) != u'.') break;
    ++pos;
  }
  return total;
}

bool WaitForShutdown(const CQvsStringW& eventName) {
  WriteInstallLogLine(u"Waiting for the program of the event " + eventName + u" to end");
  while (!WaitForEventToVanish(std::u16string(eventName.View()))) {
    if (AskStartupQuestion(InstXlate(u"The application is still executing.\n\nDo you want to continue waiting?"),
                           platform::ui::kMbYesNo | platform::ui::kMbIconQuestion) != platform::ui::kIdYes) {
      return false;
    }
  }
  WriteInstallLogLine(u"The program of the event " + eventName + u" has ended");
  return true;
}

bool LaunchInstalledProgram(InstallerController& controller) {
  CQvsStringW program, arguments;
  // A package script may have named another program (and its arguments) to offer.
  if (!controller.GetLaunchProgramOverride(&program, &arguments) || program.IsEmpty()) {
    program = controller.GetLaunchProgramPath();
    arguments.Empty();
  } else {
    CQvsStringW expanded;
    if (controller.ExpandVariables(program, &expanded)) program = expanded;
  }
  if (program.IsEmpty()) return false;
  if (controller.IsTargetWindows()) {
    std::thread opener([&] { ShellExecuteThread(program, arguments); });
    opener.join();
    return false;
  }
  HalProcessInformation started;
  if (controller.GetHalOut()->StartProcess(program, arguments, 0x20000, &started)) {
    if (started.process.valid()) WaitForIdleAndBringToFront(started.process, 10000, 250);
    WriteInstallLogLine(u"Started " + program + u" on the target");
  } else {
    WriteInstallLogBanner(u"Failed starting " + program + u" on the target");
  }
  started.Close();
  return true;
}

CQvsStringW LoadErrorText(int code) {
  switch (code) {
    case 100: return InstXlate(u"Error reading file.");
    case 200: return InstXlate(u"Error locating resources.");
    case 201: return InstXlate(u"Failed CRC comparison.");
    case 202: return InstXlate(u"Error reading resources.");
    case 205: return InstXlate(u"Cannot find or open the specified administrative log file.");
    case 206: return InstXlate(u"The administrative log file format is not compatible with this installer.");
    case 207: return InstXlate(u"Error reading installer information.");
    case 209: return InstXlate(u"The application may be installed only on 64bit OS");
    case 210: return InstXlate(u"The application may be installed only on 32bit OS");
    case 211: return InstXlate(u"Another installer is changing this product. Try again when it has finished.");
    case 212: return InstXlate(u"An earlier installation of this product was interrupted, and its journal cannot be read.");
    case 213: return InstXlate(u"The package's program id is not a name a folder can have.");
    case 214: return InstXlate(u"The package names no destination folder for this platform.");
    default: return InstXlate(u"Undefined error.");
  }
}

// The elevated helper: "admin_stub_mode" and the path of the installer's socket. It serves only
// the installer that started it; without one it has nothing to do. The run ends with no exit code
// of its own (0).
static int32_t RunAdminStub(const std::u16string& socketPath, const Ref<HalAccess>& halIn) {
  const int socket = socketPath.empty() ? -1 : ConnectToInstaller(platform::text::U8(socketPath));
  if (socket < 0) {
    WriteInstallLogBanner(u"The elevated helper found no installer that started it");
    return 0;
  }
  InstallerOptions options;
  options.adminStubMode = true;
  InstallerController controller(options, halIn);
  AdminStub stub(controller, socket);
  stub.Run();
  return 0;
}

namespace {

// A run without a user: every message box (a package script may ask one) is answered with its
// default button, and the question and the answer go to the log.
class SilentMessageBoxes : public platform::ui::MessageBoxService {
 public:
  platform::ui::MessageBoxAnswer Show(const platform::ui::MessageBoxRequest& request) override {
    const int button = request.modeless ? platform::ui::kIdCancel : platform::ui::DefaultButtonResult(request.style);
    CQvsStringW line;
    line.Format(u"Message box answered with %d: ", button);
    WriteInstallLogLine(line + CQvsStringW(std::u16string_view(request.text)));
    return {button, false};
  }
  std::optional<std::u16string> Prompt(const platform::ui::PromptRequest&) override { return std::nullopt; }
};

constexpr const char16_t* kHandedOverLine = u"A newer build of the installer continues this run.";

// A run handed over to a newer build of the installer ends with that build's result: it is
// waited for, so that whoever started this run never hears of success when the newer build
// could not go on. The working folders' mutex is the newer build's to take meanwhile.
int32_t EndHandedOverRun(WorkingFolder& workingFolder, const std::shared_ptr<platform::process::Process>& newer) {
  WriteInstallLogLine(kHandedOverLine);
  workingFolder.ReleaseMutex();
  uint32_t code = 1;
  if (!newer || newer->Wait(platform::process::kInfinite) != platform::process::WaitResult::kSignalled ||
      !newer->GetExitCode(&code)) {
    code = 1;
  }
  if (code != 0) {
    CQvsStringW line;
    line.Format(u"The newer build of the installer ended with the exit code %u", static_cast<unsigned>(code));
    WriteInstallLogBanner(line);
  }
  return static_cast<int32_t>(code);
}

enum StartChecksResult { kChecksPassed, kChecksFailed, kChecksHandedOver };

// The start page's checks without a wizard: the archive verified, the target detected and
// checked, and, when the run searches for updates, the bulletin fetched (a newer build of the
// installer may take the run over from here: `newer` receives its process).
StartChecksResult RunStartChecks(InstallerController& controller, std::shared_ptr<platform::process::Process>* newer) {
  HttpDownloader downloader;
  PagePrerequisitesLogic prerequisites(controller, downloader);
  const bool passed = prerequisites.RunUnattended();
  prerequisites.OnLeave();
  if (prerequisites.HandedOver()) {
    *newer = prerequisites.GetNewerBuild();
    return kChecksHandedOver;
  }
  return passed ? kChecksPassed : kChecksFailed;
}

}  // namespace

// The end of a run: the line of its outcome in the log and, for a configuration-file run, on its
// console.
int32_t EndRun(bool ok, int32_t failureCode, bool console) {
  const CQvsStringW line = ok ? CQvsStringW(u"Installation done correctly.") : CQvsStringW(u"An error occurred during installation process.");
  WriteInstallLogLine(line);
  if (console) {
    if (ok) std::printf("[%s] Installation done correctly.\n", ClockText().c_str());
    else std::printf("An error occurred during installation process.\n");
    std::fflush(stdout);
  }
  return ok ? 0 : failureCode;
}

namespace {

// The wizard over the prepared controller, and what its result asks for: a restart of the
// target, the launch of the installed program, or the end of the run. A configuration-file run
// ends with 0 or -2 and says so on its console.
int32_t RunWizardRun(InstallerController& controller, const InstallerOptions& options, WorkingFolder& workingFolder) {
  controller.SetStartPageFactory(MakeStartPageFactory());
  const int result = wizard::RunWizard(controller, options);
  const bool handedOver = StartPageHandedOver(controller);
  const std::shared_ptr<platform::process::Process> newer = StartPageNewerBuild(controller);
  // The logic of the page the wizard ended on finishes its work.
  controller.EndPageLogic();
  if (result < 0) {
    ShowStartupMessage(InstXlate(u"The installation wizard cannot be shown: its window cannot be made on this display."));
    return kExitWizardUnavailable;
  }
  if (handedOver) return EndHandedOverRun(workingFolder, newer);
  if (options.configMode == 1) {
    if (result == wizard::kWizardFinished) return EndRun(true, kExitConfigRunFailed, true);
    if (result == wizard::kWizardCancelled) return EndRun(false, kExitConfigRunFailed, true);
    WriteInstallLogLine(u"The wizard of the configuration-file run ended without a result");
    return 1;
  }
  switch (result) {
    case wizard::kWizardRestartTarget:
      WriteInstallLogLine(u"The wizard ended with a restart of the target");
      controller.GetHalOut()->Reboot();
      return 0;
    case wizard::kWizardLaunchProgram:
      LaunchInstalledProgram(controller);
      return EndRun(true, 1, false);
    case wizard::kWizardFinished: return EndRun(true, 1, false);
    default:
      WriteInstallLogLine(u"The wizard was cancelled or the run failed");
      return 1;
  }
}

}  // namespace

namespace {

// The installer's host interface for the dialog kit: the title bar's menu button shows the kit's
// own menu picture of each screen layout.
class InstallerKitHost final : public IQvsApplicationHost {
 public:
  bool QueryResource(int kind, QvsHostResource& answer) override {
    answer.module = u"hvfUiUtils";
    if (kind != kQueryTitlebarBitmap) return false;
    for (int layout = 0; layout < 4; ++layout)
      answer.ids[layout] = static_cast<std::uint32_t>(hvf_ui::LayoutBitmap(hvf_ui::kBmpMenu, layout));
    return true;
  }
};

}  // namespace

void RegisterKitHost() {
  static InstallerKitHost host;
  QvsSetApplicationInfo(kInstallerApplicationKind, &host);
}

int32_t RunInstaller(const std::vector<std::u16string>& arguments) {
  RegisterKitHost();
  // Nothing the installer creates is writable by group or others.
  ::umask(::umask(022) | 022);
  // The helper's socket path is no option word: it is taken before the command line is read.
  if (arguments.size() == 2 && arguments[0] == u"admin_stub_mode")
    return RunAdminStub(arguments[1], std::make_shared<HalAccessWin32>());
  InstallerOptions options;
  CQvsStringW fullInstallerPath;
  // Each argument is one token, as the system handed it over: nothing is joined and split again.
  std::vector<CQvsStringW> tokens;
  for (const std::u16string& a : arguments) tokens.emplace_back(std::u16string_view(a));
  if (!ParseArguments(tokens, &options, &fullInstallerPath)) return kExitMalformedCommandLine;
  if (options.queryVersionInfo) {
    if (!options.silentMode) PrintTo(stdout, FormatVersionText(kVersion, kBuild));
    return VersionTextToNumber(kVersion);
  }
  if (options.checkForUpdates || options.uninstallMode || options.noWelcome || options.updateMode != 0) {
    options.configMode = 0;
  }
  WriteInstallLogLine(u"Installer started: " + JoinArguments(arguments));
  if (const CQvsStringW why = WhyNoWizard(options); !why.IsEmpty()) {
    // The run the wizard would show goes on in its unattended form.
    WriteInstallLogBanner(u"The run goes on without its wizard: " + why);
    options.silentMode = true;
  }
  // Moves postponed until a restart are carried out first.
  RunPendingFileRenameOperations();
  if (options.takeTimes) EnableTimingLog();
  // Messages of the start-up are boxes in a run with a user on a display; the user interface
  // they or the wizard start ends with the run.
  g_startup.boxes = !options.silentMode && HasDisplay();
  struct UserInterfaceEnd {
    ~UserInterfaceEnd() { wizard::EndUserInterface(); }
  } userInterfaceEnd;
  if (options.showMessageForDebug) {
    // A plain box without a caption.
    const CQvsStringW noCaption;
    ShowStartupMessage(u"Message", platform::ui::kMbOk, &noCaption);
  }
  Ref<HalAccess> halIn = std::make_shared<HalAccessWin32>();
  if (options.adminStubMode) return RunAdminStub(std::u16string(), halIn);

  InstallerController controller(options, halIn);
  // Removed with all it holds when the run ends, before the controller goes.
  WorkingFolder workingFolder;
  workingFolder.Create();
  controller.SetWorkingFolder(CQvsStringW(std::u16string_view(platform::text::Utf8ToUtf16(workingFolder.Path()))));
  controller.SetWorkingFolderHolder(&workingFolder);
  InstallLogEvents silentPrompts;
  controller.SetPrompts(&silentPrompts);
  int code = 0;
  if (!controller.LoadInstallerData(options.useFullInstaller ? fullInstallerPath : CQvsStringW(), &code)) {
    ShowLoadError(code);
    // An update check reads every code above 0xFFFF as an error; this one is.
    return kExitLoadError | code;
  }
  // Later messages are captioned with the package's installer title.
  g_startup.caption = CQvsStringW(std::u16string_view(wizard::GetInstallerTitle(controller, true)));
  if (options.configMode == 2 && !CheckConfigPathWritable(*halIn, options.configPath)) return kExitConfigNotWritable;
  if (!options.shutdownEventName.IsEmpty() && !WaitForShutdown(options.shutdownEventName)) return kExitShutdownRefused;

  platform::process::NamedMutex single;
  if (!options.rebootAsAdmin && !options.checkForUpdates && !options.dontCheckUniqueInstance && !options.emptyInstaller) {
    const std::u16string name(u"QuorvaneSuperInstaller");
    if (platform::process::CreateMutex(name, true, &single) == platform::kErrorAlreadyExists) {
      ShowStartupMessage(InstXlate(u"Another instance of a Quorvane installer is running.\nPlease, finish the other installation first."));
      return kExitAnotherInstance;
    }
  }
  if (!options.minVerQuery.IsEmpty()) return kExitMinVersionQuery;
  if (options.emptyInstaller) ReplaceEmptyInstaller(options, fullInstallerPath, halIn);

  if (!controller.PrepareRun(&code)) {
    if (code != kPrepareNoInstalledLog) ShowLoadError(code);
    return kExitLoadError | code;
  }
  LanguageManager languages(controller, halIn, false);
  languages.LoadTranslationMap();
  languages.ActivateLanguage(controller.GetLanguageId());
  if (options.finalizeRegistrations) return FinalizeRegistrations(controller) ? 0 : 1;
  if (options.validateRegistrations) return ValidateRegistrations(controller) ? 0 : 1;
  if (options.forMobile) {
    // The computer's side of a controller installation: only its removal has anything to do.
    if (!options.uninstallMode) return 0;
    InstallationProcess process(controller);
    const bool ok = process.UninstallForMobile();
    WriteInstallLogLine(ok ? CQvsStringW(u"Uninstallation done correctly.") : CQvsStringW(u"An error occurred during uninstallation process."));
    return ok ? 0 : 1;
  }
  if (options.checkForUpdates) return static_cast<int32_t>(RunUpdateCheck(controller, options.updateCheckFolder));

  // A resumed run takes up the choices its first run saved; a configuration-file run those of
  // the file.
  if (options.rebootAsAdmin) {
    controller.LoadLastBulletin();
    controller.DeleteLastBulletin();
  }
  const bool useConfig = options.configMode == 1;
  if (useConfig || options.rebootAsAdmin) {
    bool formatError = false;
    const CQvsStringW settingsPath = options.rebootAsAdmin ? controller.GetPreviousSettingsPath() : options.configPath;
    if (!controller.LoadSettingsFile(settingsPath, options.rebootAsAdmin, &formatError)) {
      code = formatError ? kLoadSettingsUnreadable : kLoadSettingsMissing;
      ShowLoadError(code);
      return kExitLoadError | code;
    }
  }
  if (useConfig) {
    OpenConsole();
    std::printf("[%s] Begin of installation\n", ClockText().c_str());
  }
  const CQvsStringW downloads(std::u16string_view(platform::text::Utf8ToUtf16(workingFolder.Path())));
  controller.SetDownloadFolder(downloads);
  // A resumed or configuration-file run that would show the wizard where no display can be
  // opened goes on without it.
  const bool resumed = useConfig || options.rebootAsAdmin;
  const bool headless = (resumed || options.configMode == 2) && !options.silentMode && !HasDisplay();
  if (headless) WriteInstallLogLine(u"No display can be opened: the run goes on without the wizard");
  const bool unattended = options.updateMode == kUpdateNewVersion || options.silentMode || headless;
  if (unattended) {
    // Custom actions, feature scripts and redistributables of the package.
    platform::ui::SetMessageBoxService(std::make_shared<SilentMessageBoxes>());
  }
  // Every other run shows the wizard: a plain, maintenance, uninstall or welcome-less run, a
  // configuration-file run and a resumed run on a display. (A feature update without
  // "silent_mode" was made unattended above.)
  const bool wizard = !unattended;
  PackageScriptSteps scriptSteps(controller);
  if (resumed) {
    // The saved language, target and flags; a relaunch goes back to its page.
    controller.RestorePreviousSettings();
    // The resumed run's file is used up; a new one is written when the run ends.
    if (options.rebootAsAdmin) halIn->DeleteFile(controller.GetPreviousSettingsPath());
  }
  // An update run checks before it goes its own way; a silent installation's walk begins on the
  // start page.
  if (unattended && options.updateMode != 0) {
    std::shared_ptr<platform::process::Process> newer;
    switch (RunStartChecks(controller, &newer)) {
      case kChecksHandedOver: return EndHandedOverRun(workingFolder, newer);
      case kChecksFailed:
        WriteInstallLogBanner(options.updateMode == kUpdateNewVersion ? u"The checks before the new version's download failed"
                                                                     : u"The checks before the feature update failed");
        WriteInstallLogLine(u"An error occurred during installation process.");
        return 1;
      case kChecksPassed: break;
    }
  }
  if (options.updateMode == kUpdateNewVersion) {
    const uint32_t result = RunNewVersionUpdate(controller);
    WriteInstallLogLine(result == 0 ? CQvsStringW(u"Installation done correctly.") : CQvsStringW(u"An error occurred during installation process."));
    return static_cast<int32_t>(result);
  }
  if (options.updateMode == kUpdateFeatures && options.silentMode) {
    const bool ok = RunFeatureUpdate(controller, downloads);
    WriteInstallLogLine(ok ? CQvsStringW(u"Installation done correctly.") : CQvsStringW(u"An error occurred during installation process."));
    return ok ? 0 : 1;
  }
  if (wizard) return RunWizardRun(controller, options, workingFolder);

  // The walk creates the start page like any other page. (Update runs checked before they went
  // their own way, so they walk on from the start page without it.)
  controller.SetStartPageFactory(MakeStartPageFactory());
  const bool ok = RunUnattended(controller);
  const bool handedOver = !ok && StartPageHandedOver(controller);
  const std::shared_ptr<platform::process::Process> newer = StartPageNewerBuild(controller);
  // A run stopped by the start checks leaves the start page while the package's scripts can
  // still hear it.
  if (controller.GetNavigator().GetCurrentPageId() == kPageStart) controller.EndPageLogic();
  if (handedOver) return EndHandedOverRun(workingFolder, newer);
  if (options.silentMode) return EndRun(ok, 1, useConfig);
  // The wizard's run without its window ends as the wizard would with its pages' defaults: a
  // configuration-file run fails with -2, and the finish page's launch box is checked when it
  // offers a program.
  CQvsStringW offered;
  const auto* finish = dynamic_cast<PageFinishLogic*>(controller.GetPageLogic());
  if (ok && options.configMode == 0 && finish && finish->CanLaunchProgram(&offered)) LaunchInstalledProgram(controller);
  return EndRun(ok, useConfig ? kExitConfigRunFailed : 1, useConfig);
}

}  // namespace installer
