/*
 * Lists jobs left behind by an earlier run and lets the user recover or discard them one at a
 * time. OfferProjectRecovery scans, owns the records and runs the dialog, which keeps only a
 * pointer to them. Each row carries the index of its record, and a finished job loses its row
 * while its record stays in the vector. Every way of closing goes through OnCancelRequest, which
 * asks about the rows still left.
 */
#include "project_recovery_dlg.h"

#include <wx/button.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "app_text.h"
#include "file_dialog.h"
#include "job_doc_util.h"
#include "kdrx_doc.h"
#include "kdx_app.h"
#include "kdx_settings.h"
#include "message_box.h"
#include "modal_dialog.h"
#include "qvs_log.h"
#include "qvs_xlate.h"
#include "utf.h"
#include "wx_window.h"

namespace office {
namespace {

namespace fw = platform::framework;

wxString Tr(const char16_t* text) { return wxString::FromUTF8(platform::text::U8(Xlate(text).View())); }
wxString Wx(const std::u16string& text) { return wxString::FromUTF8(platform::text::U8(text)); }

}  // namespace

CProjectRecoveryDlg::CProjectRecoveryDlg(std::vector<ProjectFileRecovery>* records, wxWindow* parent)
    : wxDialog(parent, 27180, Tr(u"Project recovery"), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      records_(records) {
  // Writes into the caller's records, which must outlive the dialog and must not be added to or
  // removed from while it is open.
  for (ProjectFileRecovery& record : *records_) record.lastSavedText = FormatLastSaved(record.lastSaved);
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(new wxStaticText(this, wxID_ANY,
                            Tr(u"The following project(s) can be recovered. Select project to Recover or Discard as "
                               u"required")),
           0, wxALL, 10);
  list_ = new wxListCtrl(this, kRecoveryListId, wxDefaultPosition, wxSize(680, 180),
                         wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_HRULES | wxLC_VRULES);
  // The columns share the list's width 3 : 2.
  const int fifth = list_->GetClientSize().GetWidth() / 5;
  list_->InsertColumn(0, Tr(u"File Name"), wxLIST_FORMAT_LEFT, 3 * fifth);
  list_->InsertColumn(1, Tr(u"Last Saved Date"), wxLIST_FORMAT_LEFT, 2 * fifth);
  for (std::size_t i = 0; i < records_->size(); ++i) {
    const long row = list_->InsertItem(static_cast<long>(i), Wx((*records_)[i].projectName));
    // Row numbers move up when a row is deleted, but the stored index does not: once row 0 is
    // gone, the new row 0 still carries index 1.
    list_->SetItemData(row, static_cast<long>(i));
    list_->SetItem(row, 1, Wx((*records_)[i].lastSavedText));
  }
  top->Add(list_, 1, wxEXPAND | wxLEFT | wxRIGHT, 10);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  auto* recover = new wxButton(this, kRecoverButtonId, Tr(u"Recover"));
  auto* discard = new wxButton(this, kDiscardButtonId, Tr(u"Discard"));
  auto* close = new wxButton(this, wxID_CANCEL, Tr(u"Close"));
  buttons->Add(recover, 0, wxRIGHT, 8);
  buttons->Add(discard, 0, wxRIGHT, 8);
  buttons->AddStretchSpacer();
  buttons->Add(close);
  top->Add(buttons, 0, wxEXPAND | wxALL, 10);
  SetSizerAndFit(top);
  // Recover and Discard need a selected row.
  for (wxButton* button : {recover, discard})
    button->Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) { event.Enable(SelectedRow() >= 0); });
  recover->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnRecover(); });
  discard->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { DiscardRow(SelectedRow()); });
  close->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancelRequest(); });
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { OnCancelRequest(); });
  // Turns off wx's own Escape handling, so that the key reaches OnCancelRequest through the hook
  // below. Other keys are skipped on, or the list and buttons would not get them.
  SetEscapeId(wxID_NONE);
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_ESCAPE) OnCancelRequest();
    else event.Skip();
  });
  list_->SetFocus();
  CentreOnScreen();
}

int CProjectRecoveryDlg::DoModal() { return kdxutils::RunModalDialog(*this); }

long CProjectRecoveryDlg::SelectedRow() const {
  // The list allows a single selection, so the first hit is the only one; -1 means none, and
  // RecordOfRow answers that with null.
  return list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
}

long CProjectRecoveryDlg::RowCount() const { return list_->GetItemCount(); }

const ProjectFileRecovery* CProjectRecoveryDlg::RecordOfRow(long row) const {
  if (row < 0 || row >= list_->GetItemCount()) return nullptr;
  const auto index = static_cast<std::size_t>(list_->GetItemData(row));
  return index < records_->size() ? &(*records_)[index] : nullptr;
}

bool CProjectRecoveryDlg::OnRecover() {
  const long row = SelectedRow();
  const ProjectFileRecovery* record = RecordOfRow(row);
  if (!record || record->workingPath.empty()) return false;
  // The job's own path split into folder, title and extension.
  const std::u16string& project = record->projectName;
  // Both separators count. "C:\Jobs\North.kdxx" splits into the folder "C:\Jobs\", the title
  // "North" and the extension ".kdxx".
  const std::size_t slash = project.find_last_of(u"/\\");
  const std::u16string folder = slash == std::u16string::npos || slash == 0 ? u"" : project.substr(0, slash + 1);
  std::u16string title = slash == std::u16string::npos ? project : project.substr(slash + 1);
  // The dot is looked for in the title alone, so one in a folder name is not taken for the start
  // of an extension.
  const std::size_t dot = title.rfind(u'.');
  const std::u16string extension = dot == std::u16string::npos ? u"" : title.substr(dot);
  if (dot != std::u16string::npos) title.resize(dot);
  const std::u16string projectFilter(Xlate(u"Project Files (*.kdxx)|*.kdxx|").View());
  const std::u16string archiveFilter(Xlate(u"Halcyra office file (*.rvp)|*.rvp|").View());
  // The job's own type leads the filter list; the comparison ignores letter case.
  const std::u16string filter =
      EqualsNoCase(extension, u".kdxx") ? projectFilter + archiveFilter : archiveFilter + projectFilter;
  // The default extension goes in without its dot, ".kdxx" as "kdxx". The view points into
  // `extension`, which lives until the function ends.
  fw::CFileDialog dialog(false, extension.empty() ? u"" : std::u16string_view(extension).substr(1), folder + title,
                         fw::OFN_OVERWRITEPROMPT | fw::OFN_HIDEREADONLY | fw::OFN_PATHMUSTEXIST, filter,
                         platform::ui::HandleOf(this));
  dialog.m_ofn.lpstrTitle = Xlate(u"Recover Project As").View();
  if (dialog.DoModal() != platform::ui::kIdOk) return false;
  const std::u16string target = dialog.GetPathName();
  // Packing comes before any deletion: when it fails, the working folder and the row both remain
  // and the user can try another target.
  if (!PackRecoveryFolder(record->workingPath, target)) {
    QvsLogPrintf(u"Recovery: %s could not be written from %s", target.c_str(), record->workingPath.c_str());
    return false;
  }
  QvsLogPrintf(u"Recovery: %s recovered into %s", record->projectName.c_str(), target.c_str());
  DeleteJobTempFolders(record->workingPath + u"/");
  list_->DeleteItem(row);
  list_->SetFocus();
  return true;
}

// Deletes the working folder without asking; a question, where there is one, belongs to the
// caller.
bool CProjectRecoveryDlg::DiscardRow(long row) {
  const ProjectFileRecovery* record = RecordOfRow(row);
  if (!record || record->workingPath.empty()) return false;
  // The log line and the deletion both need the record, which is found through the row, so the row
  // goes last.
  QvsLogPrintf(u"Recovery: %s discarded", record->projectName.c_str());
  DeleteJobTempFolders(record->workingPath + u"/");
  const bool deleted = list_->DeleteItem(row);
  list_->SetFocus();  // the user goes on with the rows left
  return deleted;
}

void CProjectRecoveryDlg::OnCancelRequest() {
  if (list_->GetItemCount() == 0) {
    EndModal(wxID_CANCEL);
    return;
  }
  switch (kdx::AppMessageBox(std::u16string(Xlate(u"Discard all remaining project(s)").View()),
                             platform::ui::kMbYesNoCancel)) {
    case platform::ui::kIdYes:
      // Discards row 0 each time because the remaining rows move up. The count is taken once at
      // the start, so the loop ends even if a row could not be discarded.
      for (long n = list_->GetItemCount(); n > 0; --n) DiscardRow(0);
      EndModal(wxID_CANCEL);
      break;
    case platform::ui::kIdNo:
      // The folders stay on disk, so a later scan can offer these jobs again.
      EndModal(wxID_CANCEL);
      break;
    // Any other answer leaves the dialog open with its rows unchanged.
    default:
      break;
  }
}

// Returns how many jobs were found, whatever the user then did with them; 0 also means that no
// dialog was shown.
int OfferProjectRecovery(const std::set<std::u16string>& inUse, wxWindow* parent) {
  if (kdx::IsRunAsExporter()) return 0;
  std::vector<ProjectFileRecovery> records;
  ScanRecoverableProjects(JobTempFolder(), inUse, records);
  if (records.empty()) return 0;
  QvsLogPrintf(u"Recovery: %d job(s) left behind by an earlier run", static_cast<int>(records.size()));
  // Declared after `records`, so the dialog is destroyed before the vector it points to.
  CProjectRecoveryDlg dialog(&records, parent);
  dialog.DoModal();
  return static_cast<int>(records.size());
}

}  // namespace office
