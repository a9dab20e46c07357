// CKestradApp: the office program's application object. It runs the start-up (InitInstance),
// keeps one instance per user, parses the command line and runs the batch exporter, registers
// the document templates, owns File New and File Open, sweeps jobs whose last view closed, and
// serves the engineering libraries the job behind the active view.
//
// The start-up shows the splash (which prepares the menu descriptions), offers the jobs an
// earlier run left behind once the main window exists, and, without a file to open, shows the
// start-up wizard. File New and File Open are in kestrad_app_files.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "automation_bridge.h"
#include "automation_server.h"
#include "cloud_manager.h"
#include "command_line_info.h"
#include "customise_file.h"
#include "external_programs.h"
#include "frame_application.h"
#include "frame_templates.h"
#include "kdx_win_app.h"

namespace kdx {
class USurveyDoc;
}
namespace kdxutils {
class UDocTemplate;
}

namespace office {

class CMainFrame;
class InstanceChannel;
class UCmdDlg;
}
namespace kdxutils {
class UHintDialog;
}
namespace office {
class UMainDocTemplate;

// The product's title: the main window's caption.
inline constexpr std::u16string_view kProductTitle = u"Halcyra Office";
// The exporter's results (the process exit code in exporter mode).
// The exit code of a normal start that could not start (its main window, the job named on its
// command line).
inline constexpr int kStartFailedExit = 1;
enum ExportResult : int { kExportOk = 0, kExportTooFewParameters = 1, kExportUnknownFormat = 2, kExportOpenFailed = 3, kExportFailed = 4 };
// The thread message a job posts when its last view closed: sweep documents without views.
inline constexpr unsigned kSweepDocumentsMessage = 0x41;

class CKestradApp : public kdxutils::KDX_WinApp, public FrameApplication {
  DECLARE_DYNAMIC(CKestradApp)

 public:
  CKestradApp();
  ~CKestradApp() override;

  bool InitInstance() override;
  int ExitInstance() override;
  // Serves automation on the session bus; false (logged, and said to the user when another
  // program holds the bus name) when it cannot.
  bool StartAutomation();
  // Logs that this program is not the running automation object, and why; with `tellUser`, says
  // so to the user too.
  void TellAutomationNotServed(const std::u16string& reason, bool tellUser);
  // The compact-project command: rewrites a chosen project file without its unused space.
  void OnCompactProjectFile();
  bool PreTranslateMessage(platform::framework::MSG& msg) override;
  // A key the user configured (virtual-key code, shift mode 0/1/2) becomes its command for the
  // main window: true when it did. F1 without a configured command records the help command.
  bool TranslateConfiguredKey(int virtualKey, int shiftMode);
  platform::framework::CDocument* OpenDocumentFile(std::u16string_view path) override;
  // A new job that imports a machine-control file (".kqz") into its survey data. Answers the
  // document of the survey view that holds those data, or null when the new job shows no survey
  // view (nothing is imported then).
  platform::framework::CDocument* NewJobWithOrtecFile(std::u16string_view path);

  // Services for the engineering libraries.
  bool ExportActiveJobAsProject(const std::u16string& folder) override;
  bool ExportActiveJob(const std::u16string& folder, std::u16string& path, const std::u16string& fileName,
                       int format) override;
  std::u16string GetActiveJobName() override;
  bool ImportIntoActiveJob(const std::u16string& path) override;
  bool SetLayerInActiveView() override;
  std::intptr_t ForwardToCloudManager1(std::intptr_t argument) override { return m_cloud.Forward1(argument); }
  std::intptr_t ForwardToCloudManager2(std::intptr_t argument) override { return m_cloud.Forward2(argument); }
  std::intptr_t ForwardToCloudManager3(bool flag) override { return m_cloud.ShowRedlines(flag); }
  CloudApplicationManager* GetCloudApplicationManager() { return &m_cloud; }

  // Commands.
  void OnFileNew();
  void OnFileOpen();
  // Command 32787: shows the command-alias window for the active engineering view (made on the
  // first call, its lists read again on later ones); without such a view it stays hidden.
  void OnCommandAliases();
  UCmdDlg* GetCommandAliasWindow() const { return m_pCmdDlg.get(); }
  // The About box (ID_APP_ABOUT).
  void OnAppAbout();
  // Print setup (ID_FILE_PRINT_SETUP): the printer dialog, then the libraries' device scale.
  void OnFilePrintSetup();
  // Redline settings (33914) for the job of the active view pane (none without one).
  void OnRssSettings();
  // News (33920): the news feed of the RSS template.
  void OnOpenRssFeed();
  // The configured "Tools View" programs (56020); says so when one cannot start.
  void OnToolsView();

  // Help: every help request (F1, the Help command) arrives here. In compiled-help mode the
  // request is mapped (MapHelpRequest) and the help file opened with the desktop's handler;
  // otherwise the manual is opened.
  void WinHelpInternal(std::uintptr_t data, unsigned command);
  void ShowManualForActiveView() override;
  bool m_bHtmlHelp = true;
  std::u16string m_strHelpFilePath;
  // The program's open/save prompt for the job's save flow; `version` receives 0x80002 for the
  // first filter, 0x80001 for the second, else 0. True when the user chose a file.
  bool DoPromptFileNameEx(std::u16string& path, std::uint32_t titleId, std::uint32_t flags, bool open,
                          platform::framework::CDocTemplate* tmpl, std::uint32_t& version);

  // The exporter.
  int GetExportResult() const { return m_nExportResult; }
  void SetExportResult(int result) { m_nExportResult = result; }
  bool RunExport(int format, const std::u16string& outputPath);

  // Deletes every job (and import document) without a view, with the job's working folder.
  void SweepDocuments();
  // The templates (registered by InitInstance, or by a test through RegisterTemplates).
  void RegisterTemplates();
  UMainDocTemplate* GetOwnTemplate(int order) const { return order >= 1 && order <= 8 ? m_ownTemplates[order - 1] : nullptr; }
  kdxutils::UDocTemplate* GetSurveyTemplate() const { return m_pSurveyTemplate; }
  // The libraries' templates in registration order (the survey view first), and those the
  // application keeps for the jobs' template queries.
  const std::vector<kdxutils::UDocTemplate*>& GetLibraryTemplates() const { return m_libraryTemplates; }
  const EngineeringTemplates& GetEngineeringTemplates() const { return m_engineeringTemplates; }
  kdxutils::UDocTemplate* GetRssTemplate() const { return m_pRssTemplate; }
  // What the configured external applications are handed: this process, the main window and the
  // active job's path.
  ExternalPlaceholders GetExternalPlaceholders();
  // Shows a job in a view pane of the main window when it has no view yet.
  bool ShowJobView(platform::framework::CDocument* doc);
  // The active child frame gets a usable size when it has no height yet (a frame not laid out):
  // 80 % of the main window's client width and 60 % of its height, at 0,0.
  void SizeActiveChildFrame();

  const CustomiseValues& GetCustomise() const { return m_customise; }

  // What the main window asks of the application.
  bool IsOpeningDocument() const override { return m_bOpeningDocument; }
  // The hints window: made once (template 26520, owned by the main window) when the profile's "DisplayHints"
  // is empty or not 0, placed 5 pixels inside the main window's right edge.
  void ShowHintsWindow() override;
  kdxutils::UHintDialog* GetHintsWindow() const override { return m_pHintsWindow.get(); }
  bool OpenWithDesktop(const std::u16string& target) override;
  bool StartToolsView() override;
  KdrxDoc* NewJobInView() override;
  // The splash and its loading sequence (the working copy of the menu descriptions).
  void RunStartupDialog();
  // The program-setup wizard of a first start: the details page, then the units (Back returns to
  // the details); the program setup is kept when the units page ends. Asked once.
  void RunProgramSetupWizard() override;
  // The start-up wizard; acts on its choice (File New, File Open, a recent project).
  void ShowStartupDialog() override;
  // Offers the jobs an earlier run left in the temporary folder (never in exporter mode);
  // the working folders of the jobs open in this run are not offered.
  void OfferProjectRecovery();

  int m_nExportResult = kExportOk;
  bool m_bOpeningDocument = false;
  int m_nHelpCommandId = 0;
  bool m_bShowHelpMessage = false;
  bool m_bSecondInstance = false;

 private:
  bool StartUp();
  // The crash handlers are installed: crashes that end the program leave a crash report.
  bool m_bCrashHandlers = false;
  bool ClaimSingleInstance(const UCommandLineInfo& info);
  // What killed writes left beside the recent jobs (stale temporary siblings, compaction copies)
  // goes at start-up; each removal is logged.
  void RemoveStaleFilesBesideRecentJobs();
  bool PrepareMenuConfiguration();
  void OpenErrorLog();
  void OnHandedOver(const std::u16string& commandLine);
  bool ProcessShellCommand(const UCommandLineInfo& info);
  // A job shown in a survey view starts with the layers outside every display group as a group
  // of their own, switched off.
  static void SetOtherLayersGroup(kdx::USurveyDoc& survey);
  // A file that a program of its own took (a report editor, the 3D viewer): named in the recent
  // list; answers the document of the main window's active view, or null.
  platform::framework::CDocument* OpenedOutside(std::u16string_view path);

  std::unique_ptr<InstanceChannel> m_channel;
  // The automation server (null without a session bus) and what it asks of the program.
  ProgramAutomationHost m_automationHost;
  std::unique_ptr<automation::AutomationServer> m_automation;
  int m_nHandOverExit = 0;  // the exit code of a start that handed its command line over
  bool m_bStartFailed = false;  // the start ended before the message loop (not by a hand-over)
  std::array<UMainDocTemplate*, 8> m_ownTemplates{};
  kdxutils::UDocTemplate* m_pSurveyTemplate = nullptr;
  kdxutils::UDocTemplate* m_pRssTemplate = nullptr;
  std::vector<kdxutils::UDocTemplate*> m_libraryTemplates;
  EngineeringTemplates m_engineeringTemplates;
  CustomiseValues m_customise;
  CloudApplicationManager m_cloud;
  bool m_bTemplatesRegistered = false;
  std::unique_ptr<UCmdDlg> m_pCmdDlg;
  std::unique_ptr<kdxutils::UHintDialog> m_pHintsWindow;
};

// The application object, or null.
CKestradApp* GetKestradApp();
// Set while the File Open command opens a file.
extern bool g_bFileOpenCommandActive;

}  // namespace office
