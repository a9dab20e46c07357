// CKestradApp's templates and its File New and File Open commands.
#include <unistd.h>

#include <wx/window.h>

#include "app_text.h"
#include "db_transaction.h"
#include "drain_templates.h"
#include "drawings_templates.h"
#include "framework_strings.h"
#include "job_files.h"
#include "job_services.h"
#include "kdrx_doc.h"
#include "kdx_app.h"
#include "kdx_settings.h"
#include "kestrad_app.h"
#include "library_template.h"
#include "main_doc_template.h"
#include "main_frame.h"
#include "nedit_templates.h"
#include "new_job_data_dlg.h"
#include "new_job_steps.h"
#include "open_file_preview_dialog.h"
#include "program_setup.h"
#include "qvs_log.h"
#include "qvs_xlate.h"
#include "recent_files.h"
#include "report_templates.h"
#include "road_kerb_templates.h"
#include "roads_templates.h"
#include "service_templates.h"
#include "sewer_templates.h"
#include "survey1_options.h"
#include "survey3_templates.h"
#include "survey4_templates.h"
#include "survey_doc.h"
#include "survey_view.h"
#include "symbol_template.h"

namespace office {

namespace fw = platform::framework;

// Gathers the recent-file paths into a plain list and leaves the deleting to jobfile. Without a
// recent-file list nothing is removed.
void CKestradApp::RemoveStaleFilesBesideRecentJobs() {
  if (!m_pRecentFileList) return;
  std::vector<std::u16string> jobs;
  for (std::size_t i = 0; i < m_pRecentFileList->GetSize(); ++i) jobs.push_back((*m_pRecentFileList)[i]);
  // The count is declared in the condition, so a start that finds nothing to remove logs nothing.
  if (const int removed = jobfile::RemoveStaleFilesBesideJobs(jobs))
    QvsLogPrintfA("start-up: removed %d files that interrupted writes left beside the recent jobs", removed);
}

// The flag is set before any template is made, so a repeated call returns at once and no template
// is registered twice. The order of the calls below fixes the order in which File Open lists the
// filters.
void CKestradApp::RegisterTemplates() {
  if (m_bTemplatesRegistered) return;
  m_bTemplatesRegistered = true;
  m_ownTemplates = MakeOwnTemplates();
  for (UMainDocTemplate* tmpl : m_ownTemplates) AddDocTemplate(tmpl);

  // The libraries' templates, in the order the libraries expect; some are kept for the jobs'
  // template queries.
  const auto add = [this](kdxutils::UDocTemplate* tmpl) {
    // Each library template goes into both the application's own list and the framework's. The
    // pointer is handed back so that a caller can also store it.
    m_libraryTemplates.push_back(tmpl);
    AddDocTemplate(tmpl);
    return tmpl;
  };
  // Registers like add and also files the template under its kind. A template passed to add alone
  // cannot be found through m_engineeringTemplates.
  const auto keep = [this, &add](EngineeringTemplate kind, kdxutils::UDocTemplate* tmpl) {
    m_engineeringTemplates.Set(kind, add(tmpl));
  };
  // This has to stay the first add call, because GetLibraryTemplates promises the survey view at
  // its front.
  m_pSurveyTemplate = add(kdx::SurveyInitialTemplate());
  // A job opened by name is shown in a survey view pane made before it loads.
  for (std::size_t order = 0; order < 4; ++order)
    m_ownTemplates[order]->SetJobWindowMaker([this](fw::CDocument* doc) -> fw::CFrameWnd* {
      // The members are read when a job opens, not at registration, so the templates can be
      // registered before a main window exists. Until then the maker answers null.
      return m_pMainWnd && m_pSurveyTemplate ? m_pSurveyTemplate->CreateNewFrame(doc, nullptr) : nullptr;
    });
  add(kdx::InitialSurveySplitterViewTemplate());
  keep(EngineeringTemplate::kDrawing, kdx::DrawingInitialTemplate());
  m_pRssTemplate = add(kdx::RssDocTemplate());
  keep(EngineeringTemplate::kPreview, kdxutils::PreviewDocTemplate());
  keep(EngineeringTemplate::kSymbol, kdx::SymbolInitialTemplate());
  keep(EngineeringTemplate::kRoad, kdx::RoadViewInitialTemplate());
  keep(EngineeringTemplate::kResurface, kdx::PavementViewInitialTemplate());
  keep(EngineeringTemplate::kDrain, kdx::DrainViewInitialTemplate());
  keep(EngineeringTemplate::kDrainSurface, kdx::SurfaceViewInitialTemplate());
  keep(EngineeringTemplate::kSewer, kdx::SewerViewInitialTemplate());
  keep(EngineeringTemplate::kTrench, kdx::TrenchViewInitialTemplate());
  add(kdx::SymbolLibInitialTemplate());
  add(kdx::LineStyleLibInitialTemplate());
  add(kdx::ReportInitialTemplate());
  add(kdx::NReportInitialTemplate());
  add(kdx::NeditInitialTemplate());
  add(kdx::KerbViewInitialTemplate());
  add(kdx::TempKerbViewInitialTemplate());
  add(kdx::IntersectionViewInitialTemplate());
  add(kdx::ManualEntryViewInitialTemplate());
  add(kdx::ManualPointEntryViewInitialTemplate());
  add(kdx::ManualDeedEntryViewInitialTemplate());
  add(kdx::ManualRoadEntryViewInitialTemplate());
  add(kdx::ManualTraverseEntryViewInitialTemplate());
  add(kdx::CutFillViewInitialTemplate());
  add(kdx::Survey3DInitialTemplate());
  add(kdx::TempKerbViewQuickProfileInitialTemplate());
}

ExternalPlaceholders CKestradApp::GetExternalPlaceholders() {
  ExternalPlaceholders values;
  values.processId = static_cast<long>(::getpid());
  // The handle is narrowed to 32 bits and then sign-extended: 0x80000001 is handed over as
  // -2147483647. Without a main window the field keeps its default.
  if (m_pMainWnd)
    values.mainWindow =
        static_cast<long>(static_cast<std::int32_t>(static_cast<std::intptr_t>(m_pMainWnd->GetSafeHwnd())));
  const ActiveJob active = FindActiveJob();
  if (active.job) values.projectPath = active.job->GetPathName();
  return values;
}

void CKestradApp::SetOtherLayersGroup(kdx::USurveyDoc& survey) {
  survey.GetSurveySettings().SetDisplayGroupLayerOthers(true);
  survey.GetSurveySettings().SetDisplayGroupLayerOthersOn(false);
}

void CKestradApp::SizeActiveChildFrame() {
  auto* frame = dynamic_cast<fw::CMDIFrameWnd*>(m_pMainWnd);
  fw::CMDIChildWnd* child = frame ? frame->MDIGetActive() : nullptr;
  wxWindow* pane = child ? child->GetWxWindow() : nullptr;
  // Only a height of exactly 0 counts as not laid out, so a pane that already has a size keeps it.
  if (!pane || pane->GetClientSize().GetHeight() != 0 || !frame->GetWxWindow()) return;
  const wxSize area = frame->GetWxWindow()->GetClientSize();
  // Multiplying before dividing keeps the integer arithmetic from becoming 0 (8 / 10 is 0). A
  // client area of 1023 by 700 gives a pane of 818 by 420.
  pane->SetSize(0, 0, area.GetWidth() * 8 / 10, area.GetHeight() * 6 / 10);
  pane->Show();
}

fw::CDocument* CKestradApp::NewJobWithOrtecFile(std::u16string_view path) {
  fw::CDocument* doc = m_pDocManager->OnFileNew();
  // The view must be shown first, because FindActiveJob below works from what is active, not from
  // doc.
  if (!doc || !ShowJobView(doc)) return nullptr;
  const ActiveJob active = FindActiveJob();
  if (!active.view || !active.survey) return nullptr;
  SizeActiveChildFrame();
  SetOtherLayersGroup(*active.survey);
  // The import lands in the job database in one transaction.
  kdx::UDBSQLiteTransaction transaction(active.survey);
  int count = 0;
  kdx::USurvey1Options::ImportOrtecUniqueFile(active.survey, std::u16string(path), active.view, count, false);
  return active.view->GetDocument();
}

// After the job is shown, the steps work on the active child's view and its document rather than
// on doc. Each check that fails ends the command early and leaves the new job in place.
void CKestradApp::OnFileNew() {
  fw::CDocument* doc = m_pDocManager->OnFileNew();
  if (!doc) return;
  ShowJobView(doc);
  auto* frame = dynamic_cast<fw::CMDIFrameWnd*>(m_pMainWnd);
  fw::CMDIChildWnd* child = frame ? frame->MDIGetActive() : nullptr;
  if (!child) return;
  SizeActiveChildFrame();
  // With the project wizard switched off the command ends here, so the other-layers group is not
  // set either.
  if (!kdx::GetUseProjectWizardFlag()) return;
  fw::CView* view = child->GetActiveView();
  auto* job = dynamic_cast<KdrxDoc*>(view ? view->GetDocument() : nullptr);
  if (!view || !job) return;
  // Done before the check for a user, so batch and hidden runs get this layer group too.
  if (kdx::USurveyDoc* survey = job->GetSurveyDocument()) SetOtherLayersGroup(*survey);
  // The wizard and the choice wait for a user: a batch run or a hidden (automation) program
  // has none.
  if (kdx::IsRunAsExporter() || !frame->GetWxWindow() || !frame->GetWxWindow()->IsShown()) return;
  // Both copies come before the wizard, so it opens on a job that already carries the program
  // setup.
  job->CopyProgramSetupToJobSettings();
  job->CopyProgramSetupToJobDetails();
  // A wizard that ends with false also skips the choice of what to do next.
  if (!RunJobDetailsWizard(*job, frame->GetWxWindow())) return;
  UNewJobDataDlg choice(nullptr);
  choice.SetShowTools(1);
  ActOnNewProjectChoice(choice.DoModal(), view, GetExternalPlaceholders());
}

void CKestradApp::OnFileOpen() {
  // A survey view that offers a job file of its own opens it without asking.
  if (auto* frame = dynamic_cast<fw::CFrameWnd*>(m_pMainWnd)) {
    auto* view = dynamic_cast<kdx::USurveyView*>(frame->GetActiveView());
    if (view && !view->GetFilePath().empty()) {
      const std::u16string path = view->GetFilePath();
      kdx::SetLastOpenSaveJobDir(path);
      g_bFileOpenCommandActive = true;
      // The offered path is cleared only after a successful open. After a failure it stays, and
      // the next File Open tries the same file again without a dialog.
      if (OpenDocumentFile(path)) view->SetFilePath({});
      g_bFileOpenCommandActive = false;
      return;
    }
  }
  UOpenFilePreviewDialog dialog({}, {}, m_pMainWnd ? m_pMainWnd->GetSafeHwnd() : platform::ui::WindowHandle::kNull);
  std::u16string filter, defaultExt;
  // The job template goes first and is the only one asked for a default extension. The loop below
  // skips it so that it is not listed twice.
  AppendTemplateFilter(filter, dialog.m_ofn, GetOwnTemplate(1), &defaultExt, nullptr);
  AppendFilterText(filter, dialog.m_ofn, Xlate(u"Project Files (*.kdxx;*.kdx6)|*.kdxx;*.kdx6").View());
  const std::u16string drawing(Xlate(u"Autocad Drawing Files (*.dwg, *.dxf)").View());
  for (fw::POSITION pos = GetFirstDocTemplatePosition(); pos;) {
    // This call also advances pos, so the continue statements below cannot stall the loop.
    fw::CDocTemplate* tmpl = GetNextDocTemplate(pos);
    auto* udoc = dynamic_cast<kdxutils::UDocTemplate*>(tmpl);
    if (udoc && udoc->GetCreatorName() == u"NREPORTDOCTEMPLATE") continue;
    if (tmpl == GetOwnTemplate(1) || tmpl == GetOwnTemplate(2) || tmpl == GetOwnTemplate(3) ||
        tmpl == GetOwnTemplate(4))
      continue;
    // Own template 7 alone gets its filter text replaced, by the drawing description held in a
    // local that outlives the loop.
    AppendTemplateFilter(filter, dialog.m_ofn, tmpl, nullptr, tmpl == GetOwnTemplate(7) ? drawing.c_str() : nullptr);
  }
  AppendFilterText(filter, dialog.m_ofn, Xlate(u"3D View Files (*.w3d)|*.w3d").View());
  filter += fw::AfxLoadString(fw::AFX_IDS_ALLFILTER);
  // A filter entry is a description and a pattern, each ended by a null character. The nulls are
  // appended singly because appending a literal stops at its first null.
  filter += u'\0';
  filter += u"*.*";
  filter += u'\0';
  dialog.m_ofn.lpstrFilter = filter;
  dialog.m_ofn.lpstrInitialDir = kdx::GetInitialOpenSaveJobDir();
  // Cancelling returns before the last-used folder is changed.
  if (dialog.DoModal() != platform::ui::kIdOk) return;
  const std::u16string path = dialog.GetPathName();
  kdx::SetLastOpenSaveJobDir(path);
  // The flag is raised only around the open call, so code running inside it can tell that File
  // Open started it.
  g_bFileOpenCommandActive = true;
  OpenDocumentFile(path);
  g_bFileOpenCommandActive = false;
}

}  // namespace office
