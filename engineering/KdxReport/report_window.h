// The report window of the report library: a docking pane of the main window that shows the
// lines of a report (a comparison of jobs, for instance). Its state flag is 0 while the report is
// still being made: the main window keeps such a pane open (its close query refuses).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <wx/panel.h>

#include "udocument.h"

class wxTextCtrl;

namespace kdx {

class UReportWindowDlg : public wxPanel {
 public:
  // Makes the pane in the main window (docked on its right) with the title; null without a
  // main window.
  static UReportWindowDlg* Open(const std::u16string& title);
  void SetLines(const std::vector<std::u16string>& lines);
  std::vector<std::u16string> GetLines() const { return lines_; }

  // 0 while the report is made, 1 once it is complete.
  std::uint8_t m_bState = 0;

 private:
  explicit UReportWindowDlg(wxWindow* parent);
  wxTextCtrl* text_;
  std::vector<std::u16string> lines_;
};

// A report made by the engineering libraries: its title and lines; ShowReport (the report's first
// own operation) shows it in a report window of the main window.
class UReportDocument : public kdxutils::UDocument {
  DECLARE_DYNCREATE(UReportDocument)

 public:
  virtual UReportWindowDlg* ShowReport(void* sender, int flags, void* object);

  std::u16string m_strTitle;
  std::vector<std::u16string> m_Lines;
};

}  // namespace kdx
