/*
 * Saves list column widths as percentages in the constructor and restores them in the destructor,
 * so the re-layout belongs inside the object's scope. The dialog must outlive the snapshot.
 */
#include "column_widths.h"

#include <wx/listctrl.h>

#include "kit_layout.h"

namespace hvf_ui {

ColumnWidthSnapshot::ColumnWidthSnapshot(wxWindow* dialog) : dialog_(dialog) {
  if (!dialog) return;
  for (wxWindow* child : dialog->GetChildren()) {
    auto* list = dynamic_cast<wxListCtrl*>(child);
    if (!list || list->GetColumnCount() == 0) continue;
    std::vector<int> widths;
    for (int i = 0; i < list->GetColumnCount(); ++i) widths.push_back(list->GetColumnWidth(i));
    entries_.push_back(Entry{list, ColumnWidthsToPercent(widths, list->GetSize().x)});
  }
}

ColumnWidthSnapshot::~ColumnWidthSnapshot() {
  if (!dialog_) return;
  for (const Entry& entry : entries_) {
    // Only lists that are still children of the dialog.
    const wxWindowList& children = dialog_->GetChildren();
    // Compares pointers without touching the list, so one destroyed in the meantime is skipped.
    if (children.Find(entry.list) == nullptr) continue;
    std::vector<int> widths = ColumnWidthsFromPercent(entry.percents, entry.list->GetSize().x);
    // Stops at the shorter count, as columns may have been removed since the snapshot.
    for (std::size_t i = 0; i < widths.size() && static_cast<int>(i) < entry.list->GetColumnCount(); ++i)
      entry.list->SetColumnWidth(static_cast<int>(i), widths[i]);
  }
}

}  // namespace hvf_ui
