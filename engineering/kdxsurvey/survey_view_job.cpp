// The survey view's commands on the job behind it. The library does not know the job document:
// it reaches the job through the application object's operations (kdxutils::KDX_WinApp).
#include <optional>
#include <string>

#include "file_dialog.h"
#include "framework_ids.h"
#include "kdx_win_app.h"
#include "message_box.h"
#include "qvs_fs_path.h"
#include "survey_view.h"
#include "udocument.h"
#include "win_app.h"

namespace kdx {

namespace {

// Null when there is no application object or it is not a KDX_WinApp; both commands below then
// answer false before showing a dialog.
kdxutils::KDX_WinApp* LibraryApp() {
  return dynamic_cast<kdxutils::KDX_WinApp*>(platform::framework::AfxGetApp());
}

}  // namespace

bool USurveyView::ImportFileIntoJob() {
  kdxutils::KDX_WinApp* app = LibraryApp();
  if (!app) return false;
  platform::framework::CFileDialog dialog(
      true, {}, {}, platform::framework::OFN_HIDEREADONLY | platform::framework::OFN_FILEMUSTEXIST,
      u"Importable Files (*.kqz;*.dwg;*.rvd;*.rvdzip)|*.kqz;*.dwg;*.rvd;*.rvdzip|All Files (*.*)|*.*||",
      GetSafeHwnd());
  dialog.m_ofn.lpstrTitle = u"Import into " + app->GetActiveJobName();
  if (dialog.DoModal() != platform::ui::kIdOk) return false;
  // The document is marked and the view refreshed only after the application reports success. A
  // cancelled dialog or a refused file, which is also the answer of the base class's default,
  // changes nothing here.
  if (!app->ImportIntoActiveJob(dialog.GetPathName())) return false;
  if (kdxutils::UDocument* doc = GetDocument()) doc->SetModified(1);
  OnUpdate(nullptr, 0, nullptr);
  return true;
}

bool USurveyView::ExportJobAsProject() {
  kdxutils::KDX_WinApp* app = LibraryApp();
  if (!app) return false;
  const std::u16string name = app->GetActiveJobName();
  // The base class answers an empty name, so an application that names no active job ends here,
  // before the user is asked for a folder.
  if (name.empty()) return false;
  kdxutils::UDocument* doc = GetDocument();
  platform::ui::PromptRequest request;
  request.owner = GetSafeHwnd();
  request.caption = u"Export as Project";
  request.label = u"Folder for the project of " + name + u":";
  // The prompt starts with the folder of the root document's file; without a document the initial
  // text keeps its default.
  if (doc) request.initial = std::u16string(qvs_fs::FolderOf(doc->GetRootDocument()->GetPathName()));
  const std::optional<std::u16string> folder = platform::ui::GetMessageBoxService()->Prompt(request);
  // A prompt without an answer and an empty answer both count as a cancel, so the application
  // never receives an empty folder.
  if (!folder || folder->empty()) return false;
  return app->ExportActiveJobAsProject(*folder);
}

}  // namespace kdx
