// The main window's own commands: the program's folders, the window list and a second window on
// the active document, exit, saving every modified document on a view's request, the Tools View
// program, the library refresh and the view background colours, and the commands and enable
// states of the buttons that belong to the active view.
#include <wx/frame.h>
#include <wx/menu.h>

#include <algorithm>
#include <wx/window.h>

#include <string>
#include <vector>

#include "frame_application.h"
#include "framework_ids.h"
#include "framework_strings.h"
#include "internal/active_job.h"
#include "kdx_files.h"
#include "job_host.h"
#include "kdrx_doc.h"
#include "kdx_app.h"
#include "kdx_settings.h"
#include "library_editors.h"
#include "main_frame.h"
#include "menu_builder.h"
#include "message_box.h"
#include "process.h"
#include "program_setup.h"
#include "qvs_xlate.h"
#include "style_managers.h"
#include "survey1_options.h"
#include "survey_view.h"
#include "udoc_template.h"
#include "utf.h"
#include "uview.h"
#include "win_app.h"
#include "window_list_dlg.h"

namespace office {

namespace fw = platform::framework;
namespace ui = platform::ui;

namespace {

constexpr unsigned kOpenDataFolder = 56102;
constexpr unsigned kOpenLibraryFolder = 56103;
constexpr unsigned kOpenTempFolder = 56104;
constexpr unsigned kOpenJobFolder = 56105;
constexpr unsigned kToolsView = 56020;
constexpr unsigned kProgramSettings = 56001;
constexpr unsigned kBackupRestore = 56009;
constexpr unsigned kProgramSetupWizard = 56053;
constexpr unsigned kStartupWizard = 56054;
constexpr unsigned kProjectWizard = 56055;
// The backup tool beside the program, and what it is started with.
constexpr char16_t kBackupTool[] = u"kdrxBackup";
constexpr char16_t kBackupArgument[] = u"/p3-1";
constexpr std::uint32_t kMinuteMs = 60000;
constexpr unsigned kViewToolbar = 59392;
constexpr unsigned kDisplaySettings = 56006;
constexpr unsigned kDtmSettings = 56007;
constexpr unsigned kStopLoading = 1201;
constexpr unsigned kAppAbout = 57664;
// Messages sent to the active view.
constexpr unsigned kViewToolbarMessage = 0x809F;
constexpr unsigned kDisplaySettingsMessage = 0x8096;
constexpr unsigned kDtmSettingsMessage = 0x8099;
constexpr unsigned kBackgroundColourMessage = 0x81F6;
// Commands sent to an active survey view after a library refresh.
constexpr unsigned kRefreshSymbolsCommand = 33022;
constexpr unsigned kRefreshLineStylesCommand = 33060;
// Messages the views send the main window.
constexpr unsigned kSaveAllModifiedMessage = 0x8081;
constexpr unsigned kRefreshLibrariesMessage = 0x812C;
// The window list: one item per pane from 60000, and "More windows ..." at 60050.
constexpr unsigned kFirstWindowItem = 60000;
// This id closes the range, which leaves 60000 to 60049 for panes; a pane's index is its id less
// 60000.
constexpr unsigned kMoreWindowsItem = 60050;
// With nine panes at most, each numbered label keeps a single digit as its key, "&1" to "&9". The
// others are reached through "More windows ...".
constexpr int kListedWindows = 9;

// Climbs the runtime class chain from the object's own class, so an object of a derived class
// matches too. Comparing names lets the frame test for view classes whose types it does not use
// here. A null object gives false.
bool IsKindOfName(const fw::CObject* object, const char* name) {
  for (const fw::CRuntimeClass* cls = object ? object->GetRuntimeClass() : nullptr; cls; cls = cls->m_pBaseClass)
    if (std::string_view(cls->m_lpszClassName) == name) return true;
  return false;
}

void Tell(const char16_t* text) { kdx::AppMessageBox(std::u16string(Xlate(text).View()), ui::kMbOk); }

}  // namespace

void CMainFrame::MapFrameCommands() {
  using ui::LParam;
  using ui::LResult;
  using ui::WParam;
  // The number picks the folder in OpenFolder: 0 data, 1 library, 2 temp, 3 current job.
  MapCommand(kOpenDataFolder, [this] { OpenFolder(0); });
  MapCommand(kOpenLibraryFolder, [this] { OpenFolder(1); });
  MapCommand(kOpenTempFolder, [this] { OpenFolder(2); });
  MapCommand(kOpenJobFolder, [this] { OpenFolder(3); });
  // The job folder's button is greyed when there is no folder to open. The other three have no
  // such test and answer with a message when their folder is not set.
  MapUpdateCommandUI(kOpenJobFolder, [this](fw::CCmdUI* ui) { ui->Enable(!GetCurrentJobFolder().empty()); });
  MapCommand(kToolsView, [this] { OnToolsView(); });
  MapCommand(kProgramSettings, [this] { OnProgramSettings(); });
  MapCommand(kBackupRestore, [this] { OnBackupRestore(); });
  MapCommand(kProgramSetupWizard, [] {
    if (FrameApplication* app = GetFrameApplication()) app->RunProgramSetupWizard();
  });
  MapCommand(kStartupWizard, [] {
    kdx::SetStartupDialogFlag(1);
    if (FrameApplication* app = GetFrameApplication()) app->ShowStartupDialog();
  });
  MapCommand(kProjectWizard, [this] {
    // File New, with the project wizard.
    kdx::SetUseProjectWizardFlag(1);
    // Posted rather than sent, so File New runs after this handler has returned, with the wizard
    // flag already set.
    PostMessage(ui::kWmCommand, fw::ID_FILE_NEW, 0);
  });
  MapUpdateCommandUI(kToolsView, [](fw::CCmdUI* ui) { kdx::UpdateExternalProgramCmdUI(ui); });
  MapUpdateCommandUIRange(kFirstWindowItem, kMoreWindowsItem, [this](fw::CCmdUI* ui) { OnUpdateWindowList(ui); });
  MapCommandRange(kFirstWindowItem, kMoreWindowsItem, [this](unsigned id) { OnWindowList(id); });
  MapCommand(fw::ID_WINDOW_NEW, [this] { OnWindowNew(); });
  MapCommand(kExitCommand, [this] { OnExit(); });
  MapMessage(kSaveAllModifiedMessage, [this](WParam, LParam) -> LResult {
    OnSaveAllModified();
    return 0;
  });
  MapMessage(kRefreshLibrariesMessage, [this](WParam, LParam) -> LResult {
    RefreshSurveyLibraries();
    return 0;
  });
  // Makes a handler that sends one message to the active view if the view passes the test. The
  // view is looked up when the command runs, not when it is mapped. The handler keeps its own
  // copies of the message and the test, since these parameters are gone by then; the test is a
  // plain function pointer, so the lambdas given for it cannot capture anything.
  const auto toView = [this](unsigned message, bool (*fits)(fw::CView*)) {
    return [this, message, fits] {
      fw::CView* view = GetActiveView();
      if (view && fits(view)) view->SendMessage(message, 0, 0);
    };
  };
  MapCommand(kViewToolbar, toView(kViewToolbarMessage, [](fw::CView*) { return true; }));
  // The enable state of this command below repeats the same three-part test; a view class added to
  // one has to be added to the other, or the button and its command disagree.
  MapCommand(kDisplaySettings, toView(kDisplaySettingsMessage, [](fw::CView* view) {
               return dynamic_cast<kdxutils::UView*>(view) || IsKindOfName(view, "UManualRoadEntryGridView") ||
                      IsKindOfName(view, "UManualEntryGridView");
             }));
  MapCommand(kDtmSettings, toView(kDtmSettingsMessage, [](fw::CView* view) { return dynamic_cast<kdxutils::UView*>(view) != nullptr; }));
  // A survey view gets the stop command itself. With another kind of view active it goes to the
  // main window, and without a view nothing is sent.
  MapCommand(kStopLoading, [this] {
    fw::CView* view = GetActiveView();
    if (!view) return;
    if (dynamic_cast<kdx::USurveyView*>(view))
      view->SendMessage(ui::kWmCommand, kdxutils::kIdStopLoading, 0);
    else
      SendMessage(ui::kWmCommand, kdxutils::kIdStopLoading, 0);
  });
  // Enable states by the class of the active view.
  MapUpdateCommandUI(kViewToolbar, [this](fw::CCmdUI* ui) {
    // The cast gives null for no view and for a view of another class, and both grey the button. A
    // view without toolbars greys it too.
    auto* view = dynamic_cast<kdxutils::UView*>(GetActiveView());
    ui->Enable(view && view->GetToolbarCount() > 0);
  });
  MapUpdateCommandUI(kDisplaySettings, [this](fw::CCmdUI* ui) {
    fw::CView* view = GetActiveView();
    ui->Enable(dynamic_cast<kdxutils::UView*>(view) || IsKindOfName(view, "UManualRoadEntryGridView") ||
               IsKindOfName(view, "UManualEntryGridView"));
  });
  // The state is narrower than the command's own test, which accepts any UView: the button is live
  // for these four kinds of view and classes derived from them.
  MapUpdateCommandUI(kDtmSettings, [this](fw::CCmdUI* ui) {
    fw::CView* view = GetActiveView();
    ui->Enable(IsKindOfName(view, "USurveyView") || IsKindOfName(view, "UIntersectionPlanView") ||
               IsKindOfName(view, "UIntersectionLSectView") || IsKindOfName(view, "UIntersectionXSectView"));
  });
  for (unsigned state : {56012u, 56013u, 56014u})
    MapUpdateCommandUI(state, [this](fw::CCmdUI* ui) { ui->Enable(IsKindOfName(GetActiveView(), "USurveyView")); });
  MapUpdateCommandUI(kAppAbout, [](fw::CCmdUI* ui) {
    ui->Enable(true);
    ui->SetText(std::u16string(Xlate(u"&About ...").View()));
  });
}

std::u16string CMainFrame::GetCurrentJobFolder() const {
  KdrxDoc* job = ActiveJobOfView(GetActiveView());
  if (!job) return {};
  const std::u16string& path = job->GetPathName();
  // Either kind of slash ends the folder part, and the result has no slash at its end: "/jobs/a"
  // gives "/jobs". A path without a slash, or with its last one at the very start such as "/a",
  // gives an empty result, which callers treat as having no job folder.
  const std::size_t separator = path.find_last_of(u"/\\");
  if (separator == std::u16string::npos || separator == 0) return {};
  return path.substr(0, separator);
}

kdx::USurveyDoc* CMainFrame::GetActiveSurveyDocument(CMainFrame* frame) {
  fw::CView* view = frame ? frame->GetActiveView() : nullptr;
  // The tests run from general to special: a UView, then an open job behind it, then a survey
  // view. Any of them failing gives null, as does a null frame.
  if (!dynamic_cast<kdxutils::UView*>(view)) return nullptr;
  if (!OpenJobOfView(view)) return nullptr;
  auto* survey = dynamic_cast<kdx::USurveyView*>(view);
  return survey ? survey->GetSurveyDocument() : nullptr;
}

void CMainFrame::OpenFolder(int kind) {
  // The setup object serves here as the source of the folder settings; its dialog is not shown. It
  // is made for each call, so no folder is remembered between calls.
  const kdx::UPSPrgSetup setup(nullptr, 0);
  std::u16string folder;
  // Each case sets the folder and the message for its absence together, so the check after the
  // switch can serve all four.
  const char16_t* missing = nullptr;
  switch (kind) {
    case 0: folder = setup.m_strDataFolder; missing = u"Data folder is not set."; break;
    case 1: folder = setup.m_strLibraryFolder; missing = u"Library folder is not set."; break;
    case 2: folder = setup.m_strTempFolder; missing = u"Temp folder is not set."; break;
    case 3: folder = GetCurrentJobFolder(); missing = u"Current job is not saved yet."; break;
    default: return;
  }
  if (folder.empty()) {
    Tell(missing);
    return;
  }
  FrameApplication* app = GetFrameApplication();
  if (app) app->OpenWithDesktop(folder);
}

void CMainFrame::OnProgramSettings() {
  kdx::UPSPrgSetup setup(nullptr, 0);
  const int result = setup.DoModal();
  // The four edit and new results close the dialog to go on in a library editor, and they keep the
  // settings just as OK does. Any other result leaves before anything is saved or any timer is
  // touched.
  if (result != ui::kIdOk && result != kdx::UPSPrgSetup::kEditSymbol && result != kdx::UPSPrgSetup::kEditLineStyle &&
      result != kdx::UPSPrgSetup::kNewSymbol && result != kdx::UPSPrgSetup::kNewLineStyle)
    return;
  setup.Save();
  RefreshSurveyLibraries();
  // The save timers start again from the new settings while a view is open.
  const kdx::UPPPrgSetupPreference& page = setup.m_Preference;
  const bool view = GetActiveView() != nullptr;
  // The reminder's timer is left running undisturbed unless its page asks for a reset. Setting it
  // again would start the wait from the beginning.
  if (page.IsTimerResetNeeded()) {
    kdx::SetAutoSaveInterval(page.m_nRemindInterval);
    if (page.m_bRemind && view)
      fw::CWnd::SetTimer(kSaveReminderTimer, static_cast<std::uint32_t>(page.m_nRemindInterval) * kMinuteMs);
    else
      fw::CWnd::KillTimer(kSaveReminderTimer);
  }
  // Unlike the reminder, the automatic save is armed or stopped on each accepted dialog, so its
  // wait starts over. An interval of 10 minutes becomes 600000 ms.
  if (page.m_bAutoSave && view)
    fw::CWnd::SetTimer(kAutoSaveTimer, static_cast<std::uint32_t>(page.m_nAutoSaveInterval) * kMinuteMs);
  else
    fw::CWnd::KillTimer(kAutoSaveTimer);
  if (page.AreBackColoursChanged()) ApplyViewBackgroundColours();
  const kdx::UPPPrgSetupLibrary& library = setup.m_Library;
  // The editors come last, once the settings, timers and colours are in place. The library names
  // and the selected item are read from the setup object's page, so that object has to live until
  // here.
  switch (result) {
    case kdx::UPSPrgSetup::kEditSymbol: kdx::USymbolLibDoc::EditLibSymbol(library.m_strSymbolLibrary, library.m_strSelectedItem); break;
    case kdx::UPSPrgSetup::kEditLineStyle:
      kdx::ULineStyleLibDoc::EditLibLineStyle(library.m_strLineStyleLibrary, library.m_strSelectedItem);
      break;
    case kdx::UPSPrgSetup::kNewSymbol: kdx::USymbolLibDoc::NewLibSymbol(library.m_strSymbolLibrary); break;
    case kdx::UPSPrgSetup::kNewLineStyle: kdx::ULineStyleLibDoc::NewLibLineStyle(library.m_strLineStyleLibrary); break;
    default: break;
  }
}

void CMainFrame::OnBackupRestore() {
  std::u16string folder = kdx::GetStartPathName();
  // The start path may carry quotes. They become spaces and the ends are then trimmed, so a quoted
  // /opt/office gives /opt/office and, with the slash added, the tool path /opt/office/kdrxBackup.
  // Spaces inside the path stay. An empty path gets no slash, which leaves the bare tool name.
  for (char16_t& c : folder)
    if (c == u'"') c = u' ';
  const std::size_t first = folder.find_first_not_of(u' ');
  folder = first == std::u16string::npos ? std::u16string() : folder.substr(first, folder.find_last_not_of(u' ') - first + 1);
  if (!folder.empty() && folder.back() != u'/') folder += u'/';
  const std::u16string tool = folder + kBackupTool;
  if (!kdx::IsFileExisting(tool)) {
    kdx::AppMessageBox(std::u16string(XlateFormat(u"{1} not found !", tool.c_str()).View()), ui::kMbOk);
    return;
  }
  // The tool has the jobs to itself: the program waits for its end.
  platform::process::Process backup;
  if (platform::process::StartProcess({tool, kBackupArgument}, platform::process::StartOptions{}, &backup) !=
      platform::kErrorSuccess)
    return;
  backup.Wait(platform::process::kInfinite);
}

void CMainFrame::OnToolsView() {
  FrameApplication* app = GetFrameApplication();
  // The message appears when the application reports a failed start; without an application object
  // the command does nothing.
  if (app && !app->StartToolsView())
    kdx::AppMessageBox(std::u16string(Xlate(u"This option is not available for this product.").View()), ui::kMbOk);
}

void CMainFrame::OnUpdateWindowList(fw::CCmdUI* ui) {
  std::vector<std::u16string> captions;
  const int count = kdxutils::CViewPane::GetPaneCaptions(captions);
  const unsigned id = ui->m_nID;
  if (id == kMoreWindowsItem) ui->SetText(std::u16string(Xlate(u"More windows ...").View()));
  const int n = static_cast<int>(id - kFirstWindowItem);
  kdxutils::CViewPane* active = kdxutils::CViewPane::GetActiveViewPane();
  // A pane is recognised by its caption, so panes with equal captions are all checked when one of
  // them is active. "More windows ..." is left out explicitly because its id gives n = 50, which
  // would be a valid index with more than 50 panes. The test against count has to stand before the
  // access to captions.
  ui->SetCheck(id != kMoreWindowsItem && n < count && active &&
                       active->GetWindowText() == captions[static_cast<std::size_t>(n)]
                   ? 1
                   : 0);
  ui->Enable(true);
}

void CMainFrame::OnWindowList(unsigned id) {
  std::vector<std::u16string> captions;
  // The captions are gathered again when the item is chosen, since panes can have come or gone
  // after the menu was filled. An index past the present end is ignored.
  const int count = kdxutils::CViewPane::GetPaneCaptions(captions);
  std::u16string caption;
  if (id == kMoreWindowsItem) {
    UKdrxWindowListDlg dialog(captions, nullptr);
    if (dialog.DoModal() != ui::kIdOk) return;
    caption = dialog.GetSelectedTitle();
  } else {
    const int n = static_cast<int>(id - kFirstWindowItem);
    if (n < 0 || n >= count) return;
    caption = captions[static_cast<std::size_t>(n)];
  }
  // An item of the menu itself can move the focus at once; a choice made in the dialog has to
  // wait, for the reason given below.
  if (id != kMoreWindowsItem) {
    FocusPaneWithCaption(caption);
    return;
  }
  // Once the list's window has gone and the main window is active again: the desktop gives the
  // focus back to where it was before the list, which would undo the choice.
  if (wxWindow* frame = GetWxWindow()) frame->CallAfter([caption] { FocusPaneWithCaption(caption); });
}

// Works from the caption alone and needs no frame object, so the delayed call can carry just a
// copied string. If the pane has closed by then, no caption matches and nothing happens. Among
// panes with the same caption the first in the list is taken.
void CMainFrame::FocusPaneWithCaption(const std::u16string& caption) {
  for (kdxutils::CViewPane* pane : kdxutils::CViewPane::m_ViewPanes) {
    if (!pane || pane->GetWindowText() != caption) continue;
    pane->ActivateFrame();
    if (fw::CView* view = pane->GetView())
      if (wxWindow* window = view->GetWxWindow()) window->SetFocus();
    break;
  }
}

void CMainFrame::RefreshWindowMenu(wxMenu* menu) {
  // The "More windows ..." item marks the menu that holds the window list; a menu without it is
  // left untouched.
  if (!menu || !menu->FindItem(ui::WxIdForCommand(static_cast<int>(kMoreWindowsItem)))) return;
  // The pane items of the previous filling go first, so that refreshing again does not pile them
  // up. The loop stops short of "More windows ...", which is needed below as the place to insert.
  for (unsigned id = kFirstWindowItem; id < kMoreWindowsItem; ++id)
    if (wxMenuItem* item = menu->FindItem(ui::WxIdForCommand(static_cast<int>(id)))) menu->Destroy(item);
  std::vector<std::u16string> captions;
  const int count = std::min(kdxutils::CViewPane::GetPaneCaptions(captions), kListedWindows);
  // The panes stand before "More windows ...", numbered for the keyboard.
  std::size_t at = 0;
  // The position is looked up after the removal, because taking items out shifts those behind
  // them.
  for (std::size_t i = 0; i < menu->GetMenuItemCount(); ++i)
    if (menu->FindItemByPosition(i)->GetId() == ui::WxIdForCommand(static_cast<int>(kMoreWindowsItem))) at = i;
  for (int n = 0; n < count; ++n) {
    const std::u16string label = u"&" + platform::text::U16(std::to_string(n + 1)) + u" " + captions[static_cast<std::size_t>(n)];
    // Adding n keeps the panes in order: with "More windows ..." at position 3, two panes go to 3
    // and 4 and push it to 5.
    menu->InsertCheckItem(at + static_cast<std::size_t>(n), ui::WxIdForCommand(static_cast<int>(kFirstWindowItem) + n),
                          wxString::FromUTF8(platform::text::U8(label)));
  }
}

void CMainFrame::OnWindowNew() {
  kdxutils::CViewPane* pane = kdxutils::CViewPane::GetActiveViewPane();
  fw::CDocument* doc = pane ? pane->GetDocument() : nullptr;
  // Without an active pane, or with one that has no document, there is nothing to open a second
  // window on, and the user gets the general failure message.
  if (!pane || !doc) {
    kdx::AppMessageBox(fw::AfxLoadString(fw::AFX_IDP_COMMAND_FAILURE), ui::kMbOk);
    return;
  }
  // The document's own template; a job's own template makes no panes, so then the template that
  // made the active pane (the one of its resource, with panes of its kind) makes the new one.
  auto* tmpl = dynamic_cast<kdxutils::UDocTemplate*>(doc->GetDocTemplate());
  if ((!tmpl || !tmpl->m_pFrameClass) && fw::AfxGetApp()) {
    tmpl = nullptr;
    fw::CWinApp* app = fw::AfxGetApp();
    // GetNextDocTemplate moves the position on and makes it null after the last template, so the
    // loop ends there or at the first match.
    for (fw::POSITION pos = app->GetFirstDocTemplatePosition(); pos && !tmpl;) {
      auto* candidate = dynamic_cast<kdxutils::UDocTemplate*>(app->GetNextDocTemplate(pos));
      // Both tests are needed: the resource must be the pane's own, and the pane's class must be
      // the template's frame class or derived from it.
      if (candidate && candidate->m_pFrameClass && candidate->GetResourceId() == pane->m_nIDHelp &&
          pane->GetRuntimeClass()->IsDerivedFrom(candidate->m_pFrameClass))
        tmpl = candidate;
    }
  }
  if (!tmpl) return;
  fw::CFrameWnd* frame = tmpl->CreateNewFrame(doc, nullptr);
  // The frame is created first and updated afterwards, since the initial update reaches the views
  // inside it. The last argument asks for the new window to be shown.
  if (frame) tmpl->InitialUpdateFrame(frame, doc, true);
}

void CMainFrame::OnSysCommand(unsigned command) {
  // The close box records the toolbars' states first.
  if (command == fw::SC_CLOSE) {
    // The close box takes the same way as the exit command, so work added to OnExit covers both.
    SendMessage(ui::kWmCommand, kExitCommand, 0);
    return;
  }
  UXTPMDIFrameWnd::OnSysCommand(command);
}

void CMainFrame::OnExit() {
  // No toolbar of the engineering libraries is docked in this frame: their states are kept by
  // the libraries themselves. The program closes through the frame's close.
  SendMessage(ui::kWmCommand, fw::ID_APP_EXIT, 0);
}

void CMainFrame::OnSaveAllModified() {
  // The loop runs over a copy of the list, so panes added or removed while a document is being
  // saved do not upset the iteration.
  for (kdxutils::CViewPane* pane : std::vector<kdxutils::CViewPane*>(kdxutils::CViewPane::m_ViewPanes)) {
    fw::CDocument* doc = pane ? pane->GetDocument() : nullptr;
    if (!doc) continue;
    if (auto* udoc = dynamic_cast<kdxutils::UDocument*>(doc)) {
      if (!udoc->IsModified()) continue;
      // A pane can show a document that is part of a job. The climb to the topmost parent finds
      // the job, which does the saving, while the modified flag tested and cleared is that of the
      // pane's own document. With the flag cleared, a second pane on the same document is passed
      // over.
      kdxutils::UDocument* top = udoc;
      while (top->GetParent()) top = top->GetParent();
      if (auto* job = dynamic_cast<KdrxDoc*>(top)) job->SaveModified();
      udoc->SetModified(0);
    } else if (doc->IsModified()) {
      doc->SaveModified();
      doc->SetModifiedFlag(false);
    }
  }
}

void CMainFrame::RefreshSurveyLibraries() {
  // The survey data live in the jobs that the survey view template shows: the first template with
  // survey views is visited, and each of its documents reads its libraries again.
  if (fw::CWinApp* app = fw::AfxGetApp()) {
    for (fw::POSITION pos = app->GetFirstDocTemplatePosition(); pos;) {
      auto* tmpl = dynamic_cast<kdxutils::UDocTemplate*>(app->GetNextDocTemplate(pos));
      // Templates are told apart by their view class; one without a view class, or with a view not
      // derived from the survey view, is passed over.
      if (!tmpl || !tmpl->m_pViewClass || !tmpl->m_pViewClass->IsDerivedFrom(&kdx::USurveyView::class_info())) continue;
      for (fw::POSITION doc = tmpl->GetFirstDocPosition(); doc;) {
        auto* survey = dynamic_cast<kdxutils::UDocument*>(tmpl->GetNextDoc(doc));
        if (!survey) continue;
        // Either manager can be null, so each is tested on its own and a document with just one of
        // them still has that one initialised.
        if (kdx::USymbolMgr* symbols = survey->GetSymbolManager()) symbols->Initialize(u"", 0);
        if (kdx::ULineStyleMgr* styles = survey->GetLineStyleManager()) styles->Initialize(u"", 0);
      }
      // The search ends with the first template that fits, even if it had no documents.
      break;
    }
  }
  // The active view is told after the managers have been initialised, so that its two refresh
  // commands run on the libraries as read again.
  if (auto* view = dynamic_cast<kdx::USurveyView*>(GetActiveView())) {
    view->SendMessage(ui::kWmCommand, kRefreshSymbolsCommand, 0);
    view->SendMessage(ui::kWmCommand, kRefreshLineStylesCommand, 0);
  }
}

int CMainFrame::ApplyViewBackgroundColours() {
  // Both colours are fetched once before the loop, so all views of one kind get the same value.
  const std::uint32_t survey = kdx::GetSurveyViewBackColourRGB();
  const std::uint32_t drawing = kdx::GetDrawingViewBackColourRGB();
  int visited = 0;
  for (kdxutils::CViewPane* pane : kdxutils::CViewPane::m_ViewPanes) {
    if (!pane) continue;
    // Panes are counted, not views: a pane counts once however many linked views it has, and also
    // when its view is of a kind that gets no colour.
    ++visited;
    auto* first = dynamic_cast<kdxutils::UView*>(pane->GetView());
    // The view and the views linked to it, each once.
    for (kdxutils::UView* view = first; view;) {
      if (IsKindOfName(view, "USurveyView")) view->SendMessage(kBackgroundColourMessage, survey, 0);
      else if (IsKindOfName(view, "UDrawingView")) view->SendMessage(kBackgroundColourMessage, drawing, 0);
      // The links may end in null or lead back to the start. For a ring of two views the first and
      // second are visited, and the return to the first ends the loop, which would otherwise run
      // on without end.
      view = view->GetNextLinkedView();
      if (view == first) break;
    }
  }
  return visited;
}

}  // namespace office
