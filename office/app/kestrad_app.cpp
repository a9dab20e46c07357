#include "kestrad_app.h"

#include <sys/stat.h>

#include <wx/cmndata.h>
#include <wx/printdlg.h>

#include <filesystem>
#include <set>
#include <system_error>
#include <vector>

#include "after_exit.h"
#include "app_messages.h"
#include "app_text.h"
#include "cmd_dlg.h"
#include "error_log_file.h"
#include "framework_ids.h"
#include "framework_strings.h"
#include "instance_channel.h"
#include "job_services.h"
#include "key_state.h"
#include "accelerate_keys.h"
#include "kdrx_doc.h"
#include "kdx_app.h"
#include "kdx_settings.h"
#include "main_doc_template.h"
#include "main_frame.h"
#include "menu_configuration.h"
#include "about_dlg.h"
#include "crash_reporter.h"
#include "desktop_open.h"
#include "help_request.h"
#include "kdx_files.h"
#include "language.h"
#include "redline_settings.h"
#include "u_file_dialog.h"
#include "udoc_template.h"
#include "uview.h"
#include "message_box.h"
#include "message_dialogs.h"
#include "product_configuration.h"
#include "project_recovery_dlg.h"
#include "startup_dialog.h"
#include "startup_splash.h"
#include "program_setup.h"
#include "program_setup_wizard.h"
#include "qvs_crash.h"
#include "qvs_fs_path.h"
#include "job_host.h"
#include "qvs_log.h"
#include "qvs_string.h"
#include "qvs_xlate.h"
#include "recent_files.h"
#include "registry.h"
#include "resources.h"
#include "survey1_options.h"
#include "survey_doc.h"
#include "survey_view.h"
#include "uhint_dialog.h"
#include "utf.h"
#include "xlate_wnd.h"
#include "db_transaction.h"

namespace office {

namespace fw = platform::framework;

using kdxutils::KDX_WinApp;
IMPLEMENT_DYNAMIC(CKestradApp, KDX_WinApp)

bool g_bFileOpenCommandActive = false;

namespace {

constexpr std::u16string_view kProfileName = u"Halcyra\\Devedu";
constexpr std::u16string_view kRegistryKey = u"Quorvane";
constexpr int kHandOverTimeoutSeconds = 30;
constexpr unsigned kCompactProjectCommand = 32783;
constexpr unsigned kCommandAliasesCommand = 32787;
constexpr platform::ui::MessageId kWmSysKeyDown = 0x0104;
constexpr int kVkF1 = 0x70;
constexpr unsigned kPrintSetupCommand = 0xE106;  // ID_FILE_PRINT_SETUP
constexpr unsigned kRssSettingsCommand = 33914;
constexpr unsigned kRssNewsCommand = 33920;
constexpr unsigned kToolsViewCommand = 56020;
constexpr unsigned kHelpCommand = 0xE146;  // ID_HELP
constexpr unsigned kHelpContext = 1;       // HELP_CONTEXT

// The own templates in the order the document sweep visits them: the job templates 2, 1, 4,
// then 5, 8, 6, 7 (3 is not swept).
constexpr int kSweepJobOrders[] = {2, 1, 4};
constexpr int kSweepOtherOrders[] = {5, 8, 6, 7};

// The program's own folder, with a separator: its product files lie there.
std::u16string ProgramFolder() {
  return platform::text::U16(platform::ui::ProgramFolder().string()) + u"/";
}

// The command line handed to a running instance: the parameters joined by blanks, each path made
// absolute first (the running instance has another current folder).
std::u16string HandOverText(const std::vector<std::u16string>& argv) {
  std::u16string text;
  for (std::size_t i = 1; i < argv.size(); ++i) {
    if (!text.empty()) text += u' ';
    const std::u16string& arg = argv[i];
    text += arg.empty() || arg[0] == u'-' ? arg : qvs_fs::MakeAbsolutePath(arg);
  }
  return text;
}

}  // namespace

CKestradApp* GetKestradApp() { return dynamic_cast<CKestradApp*>(fw::AfxGetApp()); }

CKestradApp::CKestradApp() : KDX_WinApp(kProductTitle) {
  kdx::g_pErrorLogFile = new kdx::UErrorLogFile;
  MapCommand(fw::ID_FILE_NEW, [this] { OnFileNew(); });
  MapCommand(fw::ID_FILE_OPEN, [this] { OnFileOpen(); });
  MapCommand(fw::ID_APP_EXIT, [this] { OnAppExit(); });
  // The cloud panel: its commands go to the cloud manager, which also decides their state.
  MapCommandRange(33901, 33913, [this](unsigned id) { m_cloud.RunCommand(id); });
  MapCommand(33915, [this] { ForwardToCloudManager3(true); });
  MapUpdateCommandUIRange(33901, 33915, [this](fw::CCmdUI* ui) { m_cloud.UpdateCommand(ui); });
  MapCommand(kCompactProjectCommand, [this] { OnCompactProjectFile(); });
  MapCommand(kCommandAliasesCommand, [this] { OnCommandAliases(); });
  MapCommand(fw::ID_APP_ABOUT, [this] { OnAppAbout(); });
  MapCommand(kPrintSetupCommand, [this] { OnFilePrintSetup(); });
  MapCommand(kRssSettingsCommand, [this] { OnRssSettings(); });
  MapCommand(kRssNewsCommand, [this] { OnOpenRssFeed(); });
  MapCommand(kToolsViewCommand, [this] { OnToolsView(); });
  MapCommand(kHelpCommand, [this] { WinHelpInternal(kGenericHelpData, kHelpContext); });
}

void CKestradApp::OnFilePrintSetup() {
  // The desktop's page setup: the printer to format for, the paper and its orientation.
  static wxPageSetupDialogData setup;
  wxPageSetupDialog dialog(m_pMainWnd ? m_pMainWnd->GetWxWindow() : nullptr, &setup);
  if (dialog.ShowModal() == wxID_OK) setup = dialog.GetPageSetupDialogData();
  kdx::SetPPMM();
}

void CKestradApp::OnRssSettings() {
  // The survey data of the active view pane's job, when there is one.
  kdx::USurveyDoc* survey = nullptr;
  if (kdxutils::CViewPane* pane = kdxutils::CViewPane::GetActiveViewPane())
    if (auto* view = dynamic_cast<kdxutils::UView*>(pane->GetView()))
      if (kdxutils::UDocument* doc = view->GetDocument()) survey = doc->GetSurveyDocument();
  kdxutils::RSSettingDlg dialog(survey, false, nullptr);
  if (dialog.DoModal() == wxID_OK) dialog.DoSave();
}

void CKestradApp::OnOpenRssFeed() {
  if (m_pRssTemplate) m_pRssTemplate->OpenRssFeed();
}

void CKestradApp::OnToolsView() {
  if (!StartExternalApplication(u"Tools View", GetExternalPlaceholders()))
    TellUser(u"This option is not available for this product.");
}

void CKestradApp::WinHelpInternal(std::uintptr_t data, unsigned command) {
  if (!m_bHtmlHelp) {
    ShowManualForActiveView();
    return;
  }
  if (!m_pMainWnd) return;
  const HelpRequest request = MapHelpRequest(data, command, m_nHelpCommandId);
  const int topic = static_cast<int>(static_cast<std::int32_t>(request.data & 0xFFFFFFFFu));
  QvsLogPrintf(u"Help: %s, command %d, topic %d", m_strHelpFilePath.c_str(), static_cast<int>(request.command), topic);
  // The compiled help opens with the desktop's handler; a missing help file says nothing.
  if (kdx::IsFileExisting(m_strHelpFilePath)) platform::process::OpenWithDesktop(m_strHelpFilePath);
  if (m_bShowHelpMessage) {
    platform::ui::MessageBoxRequest box;
    box.owner = m_pMainWnd->GetSafeHwnd();
    box.caption = Xlate(u"Help").View();
    box.text = XlateFormat(u"Showing help:\n URL {1}, id= {2}", m_strHelpFilePath.c_str(),
                           platform::text::U16(std::to_string(topic)).c_str())
                   .View();
    platform::ui::GetMessageBoxService()->Show(box);
  }
}

void CKestradApp::OnAppAbout() {
  CAboutDlg about(m_pMainWnd ? m_pMainWnd->GetWxWindow() : nullptr);
  about.DoModal();
}

CKestradApp::~CKestradApp() {
  m_pCmdDlg.reset();
  m_pHintsWindow.reset();
  delete kdx::g_pErrorLogFile;
  kdx::g_pErrorLogFile = nullptr;
  UnloadTranslateFile();
}

bool CKestradApp::InitInstance() {
  if (StartUp()) return true;
  // A start that ends before its message loop ends non-zero: the exporter with its result (the
  // export failed unless an earlier step said why), a normal start with kStartFailedExit. A start
  // that handed its command line over keeps the hand-over's code.
  if (!m_bSecondInstance) {
    m_bStartFailed = true;
    if (kdx::IsRunAsExporter() && m_nExportResult == kExportOk) m_nExportResult = kExportFailed;
  }
  return false;
}

bool CKestradApp::StartUp() {
  file_log::CreateLogFile(u"HalcyraOffice", true);
  file_log::InitStdLog();
  file_log::DumpEnvorimentInfo();
  file_log::DumpModuleVersion(nullptr);

  UCommandLineInfo info;
  const std::vector<std::u16string> parameters(m_argv.size() > 1 ? m_argv.begin() + 1 : m_argv.end(), m_argv.end());
  fw::ParseCommandLine(parameters, info);
  const bool exporter = kdx::IsRunAsExporter();
  if (exporter) {
    InstallUnattendedMessages();  // a batch run never waits for a user
    if (info.m_nParamCount < 4)
      m_nExportResult = kExportTooFewParameters;
    else if (info.m_nFormat == kFormatNone)
      m_nExportResult = kExportUnknownFormat;
    if (m_nExportResult != kExportOk) {
      fw::AfxPostQuitMessage(m_nExportResult);
      return true;
    }
  }

  // A file name that is not valid UTF-8 would reach the system changed by the conversion to the
  // program's text: it is refused, its bytes shown, and nothing is opened or written under it.
  const std::vector<std::string> parameterBytes(m_argvBytes.size() > 1 ? m_argvBytes.begin() + 1 : m_argvBytes.end(),
                                                m_argvBytes.end());
  if (const std::vector<int> bad = FileParametersNotUtf8(parameterBytes, exporter); !bad.empty()) {
    for (int index : bad)
      TellUser(u"The file name is not valid UTF-8 text, so it cannot be used:\n" + ShowBytes(parameterBytes[index]) +
               u"\nRename the file and try again.");
    if (exporter) {
      m_nExportResult = bad.front() == 1 ? kExportOpenFailed : kExportFailed;
      fw::AfxPostQuitMessage(m_nExportResult);
      return true;
    }
    info.m_nShellCommand = fw::CCommandLineInfo::FileNothing;
    info.m_strFileName.clear();
  }

  // Whether another program already is the running automation object, asked before this one
  // could be; a batch run serves no automation.
  const bool otherAutomationObject = !exporter && automation::IsActiveObjectRegistered();
  // A program started for automation has no user to answer a box: its messages go to the log.
  const bool forAutomation = info.m_bRunEmbedded || info.m_bRunAutomated;
  if (forAutomation) InstallUnattendedMessages();

  // One instance per user; a batch run always does its own work.
  if (!exporter && !ClaimSingleInstance(info)) return false;
  if (otherAutomationObject) {
    // Clients reach the other program: this one never claims to be the running object. Started
    // only to serve them it has nothing to do; started by a user it runs on without automation.
    TellAutomationNotServed(u"another program is registered as the running automation object", true);
    if (forAutomation) return false;
  }
  // The crash lines, the dumps and the crash report of a crash that ends the program (a start
  // that only handed its command line over has no log of its own to add them to).
  m_bCrashHandlers = qvs::fault_handling::InstallCrashHandlers();

  // The profile: HKEY_CURRENT_USER\Software\Quorvane\Halcyra\Devedu.
  const std::u16string appName = m_pszAppName;
  m_pszAppName = kProfileName;
  SetRegistryKey(kRegistryKey);
  m_pszAppName = appName;

  // The working copy of the ribbon descriptions is prepared by the splash's loading sequence; an
  // exporter run shows no splash but needs it too, for its hidden main window.
  if (exporter)
    PrepareMenuConfiguration();
  else
    RunStartupDialog();

  // Help: compiled help in the folder "help" beside the program's folder.
  m_bHtmlHelp = true;
  m_bShowHelpMessage = EqualsNoCase(GetProfileString(u"", u"HXO_HTML_HELP_SHOW_DLG", u"No"), u"Yes");
  m_strHelpFilePath = ProgramFolder() + u"../help/Halcyra_Office_help.chm";
  bool newProfile = true;
  {
    platform::registry::ScopedKey key;
    newProfile = platform::registry::RegOpenKeyEx(platform::registry::HKEY_CURRENT_USER, ProfileKeyPath(),
                                                  platform::registry::KEY_READ, key.put()) != platform::kErrorSuccess;
  }
  LoadStdProfileSettings(8);
  RemoveStaleFilesBesideRecentJobs();
  if (!kdx::LoadSystemSettings()) kdx::SaveSystemSettings();
  if (newProfile) {
    kdx::SetFirstTimeUserFlag(1);
    kdx::SetStartupDialogFlag(1);
    kdx::SetUseProjectWizardFlag(1);
    kdx::SetUseProgramSetupWizardFlag(1);
    // Kept, so that the start-up wizard comes at every start until the user turns it off.
    kdx::SaveSystemSettings();
  }
  // The keys the user configured for the libraries' commands.
  kdx::g_UAccelerateKeyItems.Initialize(false);
  StartShiftKeyTracking();
  LoadCustomiseFile(ProgramFolder(), m_customise);
  OpenErrorLog();
  kdx::SetAutoSaveInterval(kdx::GetDefaultAutoSaveInterval());
  // The user's language, when its translation is there.
  if (const std::u16string language = kdx::GetCurrentLanguagePath(); !language.empty() && kdx::IsFileExisting(language))
    LoadTranslateFile(qvs_text::CQvsStringW(language.c_str()));
  else
    kdx::CleanUpLanguageCode();

  // The product variant decides a few of the jobs' defaults.
  kdx::SetQVSProduct(ReadProductVariant(ProgramFolder()));
  // What the About box and the crash reports say about this release.
  kdx::UUpdateCheck::SetLocalProgramInfo(ReadProgramInfo(ProgramFolder()));
  if (m_bCrashHandlers) {
    std::u16string name, version;
    kdx::UUpdateCheck().GetLocalProgramInfoforUpdates(name, version);
    if (!PrepareCrashReport(CrashReportPrefix(name, version), kdx::GetTempDir(false)))
      QvsLogPrintf(u"Start-up: no crash report can be written in the temporary folder");
  }
  {
    struct stat program {};
    if (::stat("/proc/self/exe", &program) == 0) kdx::g_tmBuildTime = program.st_mtime;
  }
  fw::AfxSetResourceModule(u"HalcyraOffice");
  platform::ui::LoadModuleResources(u"HalcyraOffice");
  RegisterTemplates();
  // Started only to serve automation, a program that cannot serve it has nothing to do.
  if (!exporter && !otherAutomationObject && !StartAutomation() && forAutomation) return false;

  auto* frame = new CMainFrame;
  if (!frame->LoadFrame(kMainFrameResourceId)) {
    if (!frame->DestroyWindow()) delete frame;
    QvsLogPrintf(u"Start-up: the main window could not be made");
    TellUser(u"Halcyra Office cannot start: its main window could not be made.", platform::ui::kMbIconExclamation);
    return false;
  }
  XlateWnd(frame->GetSafeHwnd());
  // The program setup: its data folder becomes the current folder, and a new profile keeps its
  // defaults.
  {
    kdx::UPSPrgSetup setup(nullptr, 0);
    bool current = false;
    if (!setup.m_strDataFolder.empty()) {
      const std::filesystem::path data = platform::paths::ToPosixPath(setup.m_strDataFolder);
      std::error_code ec;
      std::filesystem::create_directories(data, ec);
      if (!ec) std::filesystem::current_path(data, ec);
      current = !ec;
    }
    if (!current)
      QvsLogPrintf(u"Start-up: the data folder %s cannot be the current folder", setup.m_strDataFolder.c_str());
    if (newProfile) setup.Save();
  }
  frame->m_engineeringTemplates = m_engineeringTemplates;
  frame->SetFilePrompt([this](std::u16string& name, std::uint32_t titleId, std::uint32_t flags) -> std::uint32_t {
    std::uint32_t version = 0;
    return DoPromptFileNameEx(name, titleId, flags, false, nullptr, version) ? version : 0;
  });
  // Once the message loop runs, the jobs an earlier run left behind are offered.
  frame->SetPostCreateHandler([this] { OfferProjectRecovery(); });
  frame->SetSaveAsProjectPrompt([frame] { return UPromptSaveAsProjectDlg(frame->GetWxWindow()).DoModal(); });
  frame->SetCustomisedMessagePrompt([frame](const std::u16string& message, const std::u16string& caption,
                                            const std::u16string& first, const std::u16string& second) {
    return UCustomisedMessageDlg(message, caption, first, second, frame->GetWxWindow()).DoModal();
  });
  m_pMainWnd = frame;
  frame->DragAcceptFiles(true);  // files dropped from the desktop are imported or opened
  frame->m_strTitle = kProductTitle;
  frame->OnUpdateFrameTitle(true);
  if (info.m_bRunEmbedded || info.m_bRunAutomated) return true;  // serves automation, hidden
  if (info.m_nShellCommand == fw::CCommandLineInfo::FileNew) info.m_nShellCommand = fw::CCommandLineInfo::FileNothing;
  // The crash reports an earlier run left, before the main window can cover their message.
  if (!exporter) StartCrashReporter(ProgramFolder(), kdx::GetTempDir(false));
  if (!exporter) frame->ShowFirstTime();
  frame->AddStatusBarButtons();
  if (!ProcessShellCommand(info)) return false;
  if (exporter && m_nExportResult != kExportOk) {
    fw::AfxPostQuitMessage(m_nExportResult);
    return true;
  }
  if (!exporter && kdx::GetUseProgramSetupWizardFlag()) RunProgramSetupWizard();
  if (!exporter && info.m_nShellCommand == fw::CCommandLineInfo::FileNothing && kdx::GetStartupDialogFlag())
    ShowStartupDialog();
  ShowHintsWindow();
  if (exporter) {
    RunExport(info.m_nFormat, info.m_strOutputPath);
    fw::AfxPostQuitMessage(m_nExportResult);
  }
  return true;
}

bool CKestradApp::ClaimSingleInstance(const UCommandLineInfo&) {
  m_channel = std::make_unique<InstanceChannel>(u"HalcyraOffice");
  InstanceChannel::Claim claim = m_channel->TryClaim();
  if (claim == InstanceChannel::Claim::kSecond) {
    claim = m_channel->HandOver(HandOverText(m_argv), kHandOverTimeoutSeconds);
    if (claim != InstanceChannel::Claim::kFirst) {
      m_bSecondInstance = true;
      m_nHandOverExit = claim == InstanceChannel::Claim::kSecond ? 0 : 1;
      if (m_nHandOverExit != 0)
        std::fprintf(stderr, "HalcyraOffice: the running instance did not take the command line\n");
      return false;
    }
  }
  if (claim == InstanceChannel::Claim::kFailed) {
    // Without the lock there is no channel; the program still runs.
    m_channel.reset();
    return true;
  }
  m_channel->Serve([this](const std::u16string& commandLine) { OnHandedOver(commandLine); });
  return true;
}

void CKestradApp::OnHandedOver(const std::u16string& commandLine) {
  if (auto* frame = dynamic_cast<CMainFrame*>(m_pMainWnd)) {
    frame->ShowWindow(fw::SW_SHOW);
    frame->ActivateFrame();
  }
  // The whole command line is one file name.
  if (!commandLine.empty()) OpenDocumentFile(commandLine);
}

bool CKestradApp::PrepareMenuConfiguration() {
  Kdx_XML_ResourceWriter writer;
  writer.SetSourceFolder(ProgramFolder() + u"Menu/");
  writer.SetTargetFolder(kdxutils::RibbonDescriptionFolder());
  if (writer.WriteMenuSet()) return true;
  TellUser(u"Unable to configure menu.\nDefault set will be used", platform::ui::kMbOk, u"Halcyra Devedu");
  writer.RemoveMenuSet();
  return false;
}

void CKestradApp::RunStartupDialog() {
  CHalcyraOfficeDlg splash(ProgramFolder(), [this] { PrepareMenuConfiguration(); });
  splash.DoModal();
}

void CKestradApp::RunProgramSetupWizard() {
  kdx::UPSPrgSetup setup;
  for (;;) {
    if (kdx::UPrgSetupWizardDetails(setup).DoModal() != wxID_OK) break;
    kdx::UPrgSetupWizardUnitSet units(setup);
    const int result = units.DoModal();
    if (units.IsBack()) continue;
    if (result == wxID_OK) setup.Store();
    break;
  }
  // Asked once: later starts go straight on.
  kdx::SetUseProgramSetupWizardFlag(0);
  kdx::SaveSystemSettings();
}

void CKestradApp::ShowStartupDialog() {
  UStartupDialog wizard(nullptr);
  const int result = wizard.DoModal();
  fw::CWnd* frame = m_pMainWnd;
  switch (result) {
    case kStartupRecentChosen:
      if (!wizard.GetChosenPath().empty()) OpenDocumentFile(wizard.GetChosenPath());
      break;
    case 56009:
    case fw::ID_FILE_NEW:
    case fw::ID_FILE_OPEN:
      if (frame) frame->PostMessage(platform::ui::kWmCommand, static_cast<platform::ui::WParam>(result), 0);
      break;
    default:
      break;
  }
}

void CKestradApp::OfferProjectRecovery() {
  // The working folders of the jobs this run has open are theirs, not left behind.
  std::set<std::u16string> inUse;
  for (fw::POSITION pos = GetFirstDocTemplatePosition(); pos;) {
    fw::CDocTemplate* tmpl = GetNextDocTemplate(pos);
    for (fw::POSITION doc = tmpl->GetFirstDocPosition(); doc;)
      if (auto* job = dynamic_cast<KdrxDoc*>(tmpl->GetNextDoc(doc)); job && !job->GetArchiveDirectory().empty())
        inUse.insert(job->GetArchiveDirectory());
  }
  office::OfferProjectRecovery(inUse, nullptr);
}

void CKestradApp::OpenErrorLog() {
  const std::u16string temp = kdx::GetTempDir(false);
  if (temp.empty() || !kdx::g_pErrorLogFile) return;
  const std::u16string path = temp + u"ErrorLog.txt";
  if (kdx::g_pErrorLogFile->Open(path))
    kdx::g_pErrorLogFile->SeekToEnd();
  else
    kdx::g_pErrorLogFile->Create(path);
}

bool CKestradApp::ProcessShellCommand(const UCommandLineInfo& info) {
  switch (info.m_nShellCommand) {
    case fw::CCommandLineInfo::FileOpen:
      if (OpenDocumentFile(info.m_strFileName)) return true;
      if (m_nExportResult == kExportOk) m_nExportResult = kExportOpenFailed;
      return false;
    case fw::CCommandLineInfo::FileNew:
      OnFileNew();
      return true;
    case fw::CCommandLineInfo::FileNothing:
      if (kdx::IsRunAsExporter()) m_nExportResult = kExportOpenFailed;  // no job was named
      return true;
    default:
      return true;
  }
}

bool CKestradApp::StartAutomation() {
  std::string error;
  m_automation = automation::StartAutomationServer(m_automationHost, &error);
  if (!m_automation) {
    // Without a session bus there is nothing to serve and nobody to tell: the log says why. A
    // name another program took meanwhile is said to the user.
    TellAutomationNotServed(platform::text::Utf8ToUtf16(error), automation::IsActiveObjectRegistered());
    return false;
  }
  SetJobClosingListener([this](KdrxDoc& job) {
    if (m_automation) m_automation->JobClosing(job);
  });
  return true;
}

void CKestradApp::TellAutomationNotServed(const std::u16string& reason, bool tellUser) {
  QvsLogPrintf(u"Automation: not served (%s)", reason.c_str());
  if (tellUser)
    TellUser(u"Other programs cannot drive Halcyra Office: it is not the running automation object (" + reason +
             u", bus name " + platform::text::Utf8ToUtf16(automation::kBusName) + u").");
}

int CKestradApp::ExitInstance() {
  m_channel.reset();
  m_pCmdDlg.reset();
  m_pHintsWindow.reset();
  // The server goes before the jobs and the host it serves.
  SetJobClosingListener(nullptr);
  m_automation.reset();
  if (kdx::IsRunAsExporter() || !m_pMainWnd) {
    // A batch run closes its job (and removes its working folder) before it ends.
    CloseAllDocuments(false);
    if (m_pMainWnd) m_pMainWnd->DestroyWindow();
    m_pMainWnd = nullptr;
  }
  kdx::g_UAccelerateKeyItems.Uninitialize();
  StopShiftKeyTracking();
  if (kdx::g_pErrorLogFile) kdx::g_pErrorLogFile->Close();
  file_log::CloseLogFile();
  const int code = KDX_WinApp::ExitInstance();
  // The installer chosen in the available-updates dialog, once everything of this run is closed.
  StartPendingProcessAfterExit();
  if (m_bSecondInstance) return m_nHandOverExit;
  if (kdx::IsRunAsExporter()) return m_nExportResult;
  if (m_bStartFailed) return kStartFailedExit;
  return code;
}

bool CKestradApp::PreTranslateMessage(fw::MSG& msg) {
  if (msg.message == kSweepDocumentsMessage && msg.hwnd == platform::ui::WindowHandle::kNull) {
    SweepDocuments();
    return true;
  }
  if ((msg.message == platform::ui::kWmKeyDown || msg.message == kWmSysKeyDown) && IsForegroundFreeOfModalLoop() &&
      TranslateConfiguredKey(static_cast<int>(msg.wParam), CurrentShiftMode()))
    return true;
  return KDX_WinApp::PreTranslateMessage(msg);
}

bool CKestradApp::TranslateConfiguredKey(int virtualKey, int shiftMode) {
  kdx::AccelerateKeyItem item;
  if (kdx::g_UAccelerateKeyItems.FindByKey(virtualKey, shiftMode, item, -1)) {
    if (item.commandId == 0) return false;  // configured without a command: the key goes on
    fw::CWnd* frame = kdx::UAppUIMgr::GetMainFrameWnd();
    if (!frame) return false;
    frame->PostMessage(platform::ui::kWmCommand, item.commandId, 0);
    return true;
  }
  if (virtualKey == kVkF1) {
    // The help describes the ribbon element under the mouse, when there is one.
    m_nHelpCommandId = 0;
    if (auto* frame = dynamic_cast<CMainFrame*>(m_pMainWnd)) m_nHelpCommandId = static_cast<int>(frame->GetRibbonHelpCommand());
    QvsLogPrintfA("Help topic: command %d", m_nHelpCommandId);
    // The framework's help follows: the main window's generic request for that topic.
    if (m_pMainWnd) m_pMainWnd->PostMessage(platform::ui::kWmCommand, kHelpCommand, 0);
  }
  return false;
}

void CKestradApp::SweepDocuments() {
  const auto sweep = [this](int order) {
    UMainDocTemplate* tmpl = GetOwnTemplate(order);
    if (!tmpl) return;
    for (fw::POSITION pos = tmpl->GetFirstDocPosition(); pos;) {
      fw::CDocument* doc = tmpl->GetNextDoc(pos);  // advanced before the document goes
      if (doc->GetViewCount() != 0) continue;
      // The document's own close releases its storages and removes the job's own working
      // folder (and nothing else), then deletes the document.
      doc->m_bAutoDelete = true;
      doc->OnCloseDocument();
    }
  };
  for (int order : kSweepJobOrders) sweep(order);
  for (int order : kSweepOtherOrders) sweep(order);
}

bool CKestradApp::ShowJobView(fw::CDocument* doc) {
  if (!doc || doc->GetViewCount() != 0 || !m_pSurveyTemplate || !m_pMainWnd) return doc != nullptr;
  if (!dynamic_cast<kdxutils::UDocument*>(doc)) return true;
  fw::CFrameWnd* frame = m_pSurveyTemplate->CreateNewFrame(doc, nullptr);
  if (!frame) return false;
  m_pSurveyTemplate->InitialUpdateFrame(frame, doc, true);
  return true;
}

fw::CDocument* CKestradApp::OpenDocumentFile(std::u16string_view path) {
  // Reports may go to the editor the user prefers, 3D views to the 3D viewer.
  if (OpenInExternalReportEditor(path, GetProfileString(u"", kdx::GetPreferredReportEditorRegKey())) ||
      OpenIn3DViewer(path))
    return OpenedOutside(path);
  // The extension of the file name, compared whole.
  if (EqualsNoCase(qvs_fs::ExtensionOf(path), u".kqz"))
    if (fw::CDocument* doc = NewJobWithOrtecFile(path)) return doc;
  m_bOpeningDocument = true;
  fw::CDocument* doc = KDX_WinApp::OpenDocumentFile(path);
  m_bOpeningDocument = false;
  if (!doc) return nullptr;
  QvsLogPrintfA("Opened %s as %s", platform::text::U8(path).c_str(), doc->GetRuntimeClass()->m_lpszClassName);
  ShowJobView(doc);
  if (const ActiveJob active = FindActiveJob(); active.view && active.survey) SetOtherLayersGroup(*active.survey);
  return doc;
}

fw::CDocument* CKestradApp::OpenedOutside(std::u16string_view path) {
  if (m_pRecentFileList) {
    bool listed = false;
    for (std::size_t i = 0; i < m_pRecentFileList->GetSize() && !listed; ++i)
      listed = EqualsNoCase((*m_pRecentFileList)[i], path);
    // A name already listed stays where it is when File Open chose it, and comes to the top when
    // it came another way (the list holds each name once).
    if (!listed || !g_bFileOpenCommandActive) AddToRecentFileList(path);
  }
  auto* frame = dynamic_cast<fw::CFrameWnd*>(m_pMainWnd);
  fw::CView* view = frame ? frame->GetActiveView() : nullptr;
  return view ? view->GetDocument() : nullptr;
}

void CKestradApp::OnCompactProjectFile() {
  fw::CFileDialog dialog(true, {}, {}, fw::OFN_HIDEREADONLY | fw::OFN_FILEMUSTEXIST, {},
                         m_pMainWnd ? m_pMainWnd->GetSafeHwnd() : platform::ui::WindowHandle::kNull);
  std::u16string filter;
  AppendFilterText(filter, dialog.m_ofn, Xlate(u"Project Files (*.kdxx)|*.kdxx").View());
  dialog.m_ofn.lpstrFilter = filter;
  dialog.m_ofn.lpstrInitialDir = kdx::GetInitialOpenSaveJobDir();
  if (dialog.DoModal() != platform::ui::kIdOk) return;
  const std::u16string path = dialog.GetPathName();
  kdx::SetLastOpenSaveJobDir(path);
  // The project is rewritten through a copy beside it; a project in use is never replaced, and
  // when the copy cannot take its place the project stays as it was.
  KdrxDoc scratch;
  if (!KdrxDoc::CompactProjectFile(scratch, path))
    TellUser(XlateFormat(u"The project file could not be compacted:\n{1}", path.c_str()).View());
}

bool CKestradApp::DoPromptFileNameEx(std::u16string& path, std::uint32_t titleId, std::uint32_t flags, bool open,
                                     fw::CDocTemplate* tmpl, std::uint32_t& version) {
  if (path.find_first_of(u"/\\") == std::u16string::npos) {
    const std::u16string folder = kdx::GetInitialOpenSaveJobDir();
    if (!folder.empty()) path = qvs_fs::JoinPath(folder, path);
  }
  UFileDialog dialog(open, {}, {}, 0x80006 | flags, {},
                     m_pMainWnd ? m_pMainWnd->GetSafeHwnd() : platform::ui::WindowHandle::kNull);
  dialog.m_ofn.lpstrTitle = fw::AfxLoadString(titleId);
  std::u16string filter, defaultExt;
  if (tmpl) {
    AppendTemplateFilter(filter, dialog.m_ofn, tmpl, &defaultExt, nullptr);
  } else {
    AppendTemplateFilter(filter, dialog.m_ofn, GetOwnTemplate(1), &defaultExt, nullptr);
    const std::u16string drawing(Xlate(u"Autocad Drawing Files (*.dwg, *.dxf)").View());
    for (fw::POSITION pos = GetFirstDocTemplatePosition(); pos;) {
      fw::CDocTemplate* t = GetNextDocTemplate(pos);
      auto* udoc = dynamic_cast<kdxutils::UDocTemplate*>(t);
      if (udoc && udoc->GetCreatorName() == u"NREPORTDOCTEMPLATE") continue;
      if (t == GetOwnTemplate(8) || t == GetOwnTemplate(1) || t == GetOwnTemplate(2) || t == GetOwnTemplate(6)) continue;
      std::u16string extension;
      if (t->GetDocString(extension, fw::CDocTemplate::filterExt)) {
        const std::u16string lower = qvs_text::QvsToLower(extension);
        if (lower == u".kdxx" || lower == u".kdx6" || lower == u".cfg" || lower == u".rep") continue;
      }
      AppendTemplateFilter(filter, dialog.m_ofn, t, nullptr, t == GetOwnTemplate(7) ? drawing.c_str() : nullptr);
    }
  }
  filter += fw::AfxLoadString(fw::AFX_IDS_ALLFILTER);
  filter += u'\0';
  filter += u"*.*";
  filter += u'\0';
  dialog.m_ofn.lpstrFilter = filter;
  dialog.m_ofn.lpstrFile = std::u16string(qvs_fs::WithoutExtension(path));
  const int answer = dialog.DoModal();
  version = dialog.m_ofn.nFilterIndex == 1 ? 0x80002u : dialog.m_ofn.nFilterIndex == 2 ? 0x80001u : 0u;
  if (answer != platform::ui::kIdOk) return false;
  path = dialog.GetPathName();
  kdx::SetLastOpenSaveJobDir(path);
  return true;
}

bool CKestradApp::RunExport(int format, const std::u16string& output) {
  // An existing folder named without a trailing "/" is a folder all the same: the export goes
  // into it under the job's title.
  std::u16string outputPath = output;
  std::error_code ec;
  if (!outputPath.empty() && outputPath.back() != u'/' &&
      std::filesystem::is_directory(platform::paths::ToPosixPath(outputPath), ec))
    outputPath += u'/';
  const std::u16string folder(qvs_fs::FolderOf(outputPath));
  const std::u16string name(qvs_fs::FileNameOf(outputPath));
  std::u16string written;
  const bool ok = ExportActiveJob(folder.empty() && !outputPath.empty() && outputPath[0] == u'/' ? u"/" : folder,
                                  written, name, format);
  if (!ok && kdx::IsRunAsExporter() && m_nExportResult == kExportOk) m_nExportResult = kExportFailed;
  if (ok) QvsLogPrintf(u"Exporter: wrote %s", written.c_str());
  return ok;
}

bool CKestradApp::ExportActiveJobAsProject(const std::u16string& folder) {
  const ActiveJob active = FindActiveJob();
  if (!active.job) return false;
  const std::u16string target = qvs_fs::JoinPath(folder, ProjectArchiveName(active.job->GetTitle()));
  // The job's own path stays; the archive is written beside, through a sibling and a rename.
  const bool modified = active.job->IsModified();
  const bool ok = active.job->SaveJobFile(target, false);
  active.job->SetModifiedFlag(modified);
  if (!ok) QvsLogPrintf(u"Export as project to %s failed", target.c_str());
  return ok;
}

bool CKestradApp::ExportActiveJob(const std::u16string& folder, std::u16string& path, const std::u16string& fileName,
                                  int format) {
  const ActiveJob active = FindActiveJob();
  if (!active.survey) return false;
  kdx::UDBSQLiteTransaction transaction(active.survey);
  if (!active.job) return false;
  if (ExportExtension(format).empty()) {
    SetExportResult(kExportUnknownFormat);
    return false;
  }
  path = ExportTargetPath(folder, fileName, active.job->GetTitle(), format);
  switch (format) {
    case kFormatDwg: return active.survey->ExportAcad(path, active.survey->GetActiveOrFirstSurveyView(), 7);
    case kFormatRvd: return kdx::ExportTervikJob(path, 0, active.survey);
    case kFormatKqz:
      return kdx::USurvey1Options::ExportOrtecUniqueFile(active.survey, active.survey->GetActiveOrFirstSurveyView(), path,
                                                         u"", kdx::IsRunAsExporter());
    case kFormatXml: {
      std::u16string out;
      return kdx::USurvey1Options::ExportHalcyraOfficeXML(active.survey, path, true, false, out);
    }
    default: {
      kdx::USurvey1Options options;
      return options.ExportLandXML(active.survey, active.survey->GetActiveOrFirstSurveyView(), path);
    }
  }
}

std::u16string CKestradApp::GetActiveJobName() {
  const ActiveJob active = FindActiveJob();
  return active.job ? active.job->GetTitle() : std::u16string();
}

bool CKestradApp::ImportIntoActiveJob(const std::u16string& path) {
  const ActiveJob active = FindActiveJob();
  if (!active.survey) return false;
  kdx::UDBSQLiteTransaction transaction(active.survey);
  kdx::USurveyView* view = active.survey->GetActiveOrFirstSurveyView();
  int count = 0;
  switch (ImportKindOf(path)) {
    case ImportKind::kKqz: return kdx::USurvey1Options::ImportOrtecUniqueFile(active.survey, path, view, count, false);
    case ImportKind::kDwg: {
      std::u16string file = path;
      return kdx::ImportAutoCAD(u"dwg", u"CL2", active.survey, view, file, &count, nullptr, 0.0, 0.0, false, 0);
    }
    case ImportKind::kRvd:
      // The road-job importer answers nothing: an import it ran counts as done.
      kdx::ImportTervikJob(path, view, 0);
      return true;
    default: return false;
  }
}

bool CKestradApp::SetLayerInActiveView() {
  // The main window's active view, not the active view pane.
  auto* frame = dynamic_cast<fw::CFrameWnd*>(m_pMainWnd);
  auto* view = frame ? dynamic_cast<kdx::USurveyView*>(frame->GetActiveView()) : nullptr;
  if (!view) return false;
  view->SetLayer();
  return true;
}

}  // namespace office
