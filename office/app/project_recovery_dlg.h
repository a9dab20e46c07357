// The project recovery dialog: lists the jobs a run left behind (ScanRecoverableProjects) with
// the time each was last saved, and lets the user recover one into a job archive of his choice or
// discard it. Closing with jobs still listed asks whether to discard them all.
#pragma once

#include <wx/dialog.h>

#include <vector>

#include "project_recovery.h"

class wxListCtrl;

namespace office {

inline constexpr int kRecoveryListId = 1287;
inline constexpr int kRecoverButtonId = 1288;
inline constexpr int kDiscardButtonId = 3;

class CProjectRecoveryDlg : public wxDialog {
 public:
  // Fills every record's last-saved text; the records outlive the dialog.
  CProjectRecoveryDlg(std::vector<ProjectFileRecovery>* records, wxWindow* parent);

  // Runs the dialog modally (through kdxutils::RunModalDialog).
  int DoModal();

  // The selected row, -1 when none.
  long SelectedRow() const;
  // Recover: asks for the archive to write, packs the row's working folder into it and removes
  // the folder. False when nothing was recovered (no selection, cancelled, the write failed).
  bool OnRecover();
  // Removes the row's working folder and the row; false for no row or a row without a folder.
  bool DiscardRow(long row);
  // Close and Escape: with rows left, asks whether to discard them all (Yes), keep them for the
  // next start (No) or stay (Cancel).
  void OnCancelRequest();
  long RowCount() const;

 private:
  const ProjectFileRecovery* RecordOfRow(long row) const;

  std::vector<ProjectFileRecovery>* records_;
  wxListCtrl* list_ = nullptr;
};

// Scans the jobs' temporary folder, leaving out the working folders in `inUse`, and shows the
// dialog when anything was left behind (never in exporter mode). Answers the number of jobs found.
int OfferProjectRecovery(const std::set<std::u16string>& inUse, wxWindow* parent);

}  // namespace office
