// Keeps the column widths of a dialog's report lists across a re-layout: taken as whole
// percentages of each list's width when made, applied to the lists' new widths when destroyed.
#pragma once

#include <vector>

class wxListCtrl;
class wxWindow;

namespace hvf_ui {

class ColumnWidthSnapshot {
 public:
  explicit ColumnWidthSnapshot(wxWindow* dialog);
  ~ColumnWidthSnapshot();
  ColumnWidthSnapshot(const ColumnWidthSnapshot&) = delete;
  ColumnWidthSnapshot& operator=(const ColumnWidthSnapshot&) = delete;

 private:
  struct Entry {
    wxListCtrl* list;
    std::vector<int> percents;
  };
  wxWindow* dialog_;
  std::vector<Entry> entries_;
};

}  // namespace hvf_ui
