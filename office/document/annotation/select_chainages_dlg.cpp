/*
 * Lets the user edit a road's list of cross-section chainages and keeps the result with the road.
 * DoModal loads the stored list, passes the dialog object to the installed runner and saves the
 * list only when the runner answers kIdOk. The wx runner opens a window that edits this list in
 * place, while the scripted one swaps in queued entries, so it is DoModal that decides whether the
 * edits survive. The installed runner is one process-wide pointer behind a mutex; the wx runner is
 * created when none is set.
 */
#include "select_chainages_dlg.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dialog.h>
#include <wx/listctrl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cmath>
#include <cstdio>
#include <optional>

#include "message_box.h"
#include "message_types.h"
#include "qvs_xlate.h"
#include "table_names.h"
#include "utf.h"

namespace office {

namespace {

// Guards the g_runner pointer itself, not the runner's work: it is released before Run starts, so
// an open dialog does not block a change of runner.
std::mutex g_runnerMutex;
std::shared_ptr<ChainageSelectionRunner> g_runner;

wxString Wx(std::u16string_view text) { return wxString::FromUTF8(platform::text::U8(text)); }
wxString Translated(const char16_t* text) { return Wx(Xlate(text).View()); }

// Fixed three decimals, so 1234.5 shows as "1234.500". A text too long for the buffer is cut off
// by snprintf, not written past its end.
wxString Number(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.3f", value);
  return wxString::FromUTF8(buffer);
}

// A number typed by the user; an empty field is `empty`, anything unreadable nothing.
std::optional<double> ParseField(const wxTextCtrl* field, std::optional<double> empty) {
  // Trims the right end, then the left, so a field holding only blanks counts as empty.
  const wxString text = field->GetValue().Trim().Trim(false);
  if (text.empty()) return empty;
  double value = 0.0;
  // ToCDouble accepts a decimal point whatever the user's locale. Infinities and NaN are refused
  // even if typed, because a NaN "to" value is the mark of a single chainage and may come only
  // from an empty field.
  if (!text.ToCDouble(&value) || !std::isfinite(value)) return std::nullopt;
  return value;
}

// The window works directly on the model's list through a reference, so Add and Remove take effect
// at once, before OK. Cancel does not undo them here; DoModal puts the former list back. The model
// must outlive the window.
class SelectChainagesWindow : public wxDialog {
 public:
  SelectChainagesWindow(wxWindow* parent, USelectChainagesDlg& model)
      : wxDialog(parent, wxID_ANY,
                 model.GetCaption().empty() ? Translated(u"Select Cross Section Chainages") : Wx(model.GetCaption())),
        entries_(model.GetList()) {
    auto* top = new wxBoxSizer(wxVERTICAL);
    const wxString prompt = model.GetPrompt().empty()
                                ? Translated(u"Chainages from") + " " + Number(model.GetStart()) + " " +
                                      Translated(u"to") + " " + Number(model.GetEnd())
                                : Wx(model.GetPrompt());
    top->Add(new wxStaticText(this, wxID_ANY, prompt), 0, wxALL, 8);
    // Single selection, because OnRemove takes out one row at a time.
    list_ = new wxListCtrl(this, kChainageListId, wxDefaultPosition, wxSize(360, 180), wxLC_REPORT | wxLC_SINGLE_SEL);
    list_->AppendColumn(Translated(u"From"));
    list_->AppendColumn(Translated(u"To"));
    list_->AppendColumn(Translated(u"Step"));
    list_->AppendColumn(Translated(u"Omit"));
    top->Add(list_, 1, wxEXPAND | wxLEFT | wxRIGHT, 8);

    auto* fields = new wxFlexGridSizer(2, 4, 4);
    from_ = new wxTextCtrl(this, kChainageFromId);
    to_ = new wxTextCtrl(this, kChainageToId);
    step_ = new wxTextCtrl(this, kChainageStepId);
    fields->Add(new wxStaticText(this, wxID_ANY, Translated(u"From")), 0, wxALIGN_CENTER_VERTICAL);
    fields->Add(from_, 1, wxEXPAND);
    fields->Add(new wxStaticText(this, wxID_ANY, Translated(u"To (empty for one chainage)")), 0, wxALIGN_CENTER_VERTICAL);
    fields->Add(to_, 1, wxEXPAND);
    fields->Add(new wxStaticText(this, wxID_ANY, Translated(u"Step")), 0, wxALIGN_CENTER_VERTICAL);
    fields->Add(step_, 1, wxEXPAND);
    omit_ = new wxCheckBox(this, kChainageOmitId, Translated(u"Omit"));
    fields->AddSpacer(0);
    fields->Add(omit_);
    top->Add(fields, 0, wxEXPAND | wxALL, 8);

    auto* edit = new wxBoxSizer(wxHORIZONTAL);
    edit->Add(new wxButton(this, kChainageAddId, Translated(u"&Add")), 0, wxRIGHT, 4);
    edit->Add(new wxButton(this, kChainageRemoveId, Translated(u"&Remove")));
    top->Add(edit, 0, wxLEFT | wxRIGHT, 8);
    top->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
    SetSizerAndFit(top);

    Bind(wxEVT_BUTTON, &SelectChainagesWindow::OnAdd, this, kChainageAddId);
    Bind(wxEVT_BUTTON, &SelectChainagesWindow::OnRemove, this, kChainageRemoveId);
    Bind(wxEVT_BUTTON, &SelectChainagesWindow::OnOk, this, wxID_OK);
    Fill();
  }

 private:
  // Rebuilds all rows from the entries. Row i therefore shows entry i, and OnRemove relies on this
  // when it uses the row number as an index; every change of the list must be followed by a call.
  void Fill() {
    list_->DeleteAllItems();
    for (size_t i = 0; i < entries_.size(); ++i) {
      const kdx::UXSectChainageEntry& e = entries_[i];
      const long row = list_->InsertItem(static_cast<long>(i), Number(e.m_dFrom));
      // A "to" that is not finite marks a single chainage; its end and step cells stay blank.
      const bool single = !std::isfinite(e.m_dTo);
      list_->SetItem(row, 1, single ? wxString() : Number(e.m_dTo));
      list_->SetItem(row, 2, single ? wxString() : Number(e.m_dStep));
      list_->SetItem(row, 3, e.m_bOmit ? Translated(u"Yes") : wxString());
    }
  }

  // The second argument of ParseField decides what an empty field means: "from" is required, an
  // empty "to" becomes NaN (one chainage) and an empty step becomes 0. Typing only 100 thus adds
  // {100, NaN, 0}, while "abc" in any field leads to the message.
  void OnAdd(wxCommandEvent&) {
    const std::optional<double> from = ParseField(from_, std::nullopt);
    const std::optional<double> to = ParseField(to_, NAN);
    const std::optional<double> step = ParseField(step_, 0.0);
    if (!from || !to || !step) {
      platform::ui::MessageBoxRequest request;
      request.text = std::u16string(Xlate(u"Enter the chainages as numbers.").View());
      request.style = platform::ui::kMbOk | platform::ui::kMbIconExclamation;
      platform::ui::GetMessageBoxService()->Show(request);
      // Leaves the fields as typed, so that the user can correct them.
      return;
    }
    // The sign of the step is dropped: -5 is stored as 5.
    entries_.push_back({*from, *to, std::fabs(*step), omit_->GetValue()});
    from_->Clear();
    to_->Clear();
    step_->Clear();
    omit_->SetValue(false);
    Fill();
  }

  void OnRemove(wxCommandEvent&) {
    // Gives -1 when no row is selected; Remove then does nothing.
    const long row = list_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (row < 0 || static_cast<size_t>(row) >= entries_.size()) return;
    entries_.erase(entries_.begin() + row);
    Fill();
  }

  // Confirms the list as it stands. Values typed into the fields but not yet added are not taken
  // over.
  void OnOk(wxCommandEvent&) { EndModal(wxID_OK); }

  std::vector<kdx::UXSectChainageEntry>& entries_;
  wxListCtrl* list_ = nullptr;
  wxTextCtrl* from_ = nullptr;
  wxTextCtrl* to_ = nullptr;
  wxTextCtrl* step_ = nullptr;
  wxCheckBox* omit_ = nullptr;
};

}  // namespace

USelectChainagesDlg::USelectChainagesDlg(kdx::URoadDoc* road, double start, double end, std::u16string caption,
                                         std::u16string prompt, std::vector<kdx::UStationEquationObject> equations,
                                         wxWindow* parent)
    : road_(road), start_(start), end_(end), caption_(std::move(caption)), prompt_(std::move(prompt)),
      equations_(std::move(equations)), parent_(parent) {
  // Without a road the name stays empty, and DoModal neither loads nor saves.
  if (road_) roadName_ = road_->GetName();
}

int USelectChainagesDlg::DoModal() {
  const std::u16string file(table_names::roads::kXSectSelecChainages);
  if (road_) road_->GetDataContainer().LoadChainageSelection(roadName_, file, list_);
  // Copied after loading, so a cancelled dialog goes back to what it opened with rather than to
  // the list from before the load.
  const std::vector<kdx::UXSectChainageEntry> opened = list_;
  // The returned shared_ptr lives until Run has returned, so the runner stays alive even if
  // another one is installed while the dialog is open.
  const int answer = GetChainageSelectionRunner()->Run(*this);
  if (answer != platform::ui::kIdOk) {
    // The runner may have edited the list in place before the user cancelled.
    list_ = opened;
    return answer;
  }
  if (road_) road_->GetDataContainer().SaveChainageSelection(roadName_, file, list_);
  return answer;
}

std::shared_ptr<ChainageSelectionRunner> GetChainageSelectionRunner() {
  std::lock_guard lock(g_runnerMutex);
  // Created on demand, both at first use and after a null runner was installed.
  if (!g_runner) g_runner = std::make_shared<WxChainageSelectionRunner>();
  return g_runner;
}

// The old runner is handed back instead of destroyed, so a caller can install its own for a while
// and then restore the former one by passing it in again.
std::shared_ptr<ChainageSelectionRunner> SetChainageSelectionRunner(std::shared_ptr<ChainageSelectionRunner> runner) {
  std::lock_guard lock(g_runnerMutex);
  std::shared_ptr<ChainageSelectionRunner> previous = std::move(g_runner);
  g_runner = std::move(runner);
  return previous;
}

int WxChainageSelectionRunner::Run(USelectChainagesDlg& dialog) {
  SelectChainagesWindow window(dialog.GetParent(), dialog);
  return window.ShowModal() == wxID_OK ? platform::ui::kIdOk : platform::ui::kIdCancel;
}

// Answers are used in the order queued, one for each dialog run.
void ScriptedChainageSelection::QueueAnswer(int button, std::vector<kdx::UXSectChainageEntry> entries) {
  std::lock_guard lock(mutex_);
  answers_.emplace_back(button, std::move(entries));
}

int ScriptedChainageSelection::Run(USelectChainagesDlg& dialog) {
  std::lock_guard lock(mutex_);
  // Recorded before the answer replaces the list, so the record holds the entries the dialog
  // opened with.
  shown_.push_back({dialog.GetRoadName(), dialog.GetStart(), dialog.GetEnd(), dialog.GetList()});
  if (answers_.empty()) {
    ++unscripted_;
    return platform::ui::kIdOk;
  }
  auto [button, entries] = std::move(answers_.front());
  answers_.pop_front();
  // Replaces the whole list, even for a cancelling button; DoModal then restores the opened list,
  // just as after a real Cancel.
  dialog.GetList() = std::move(entries);
  return button;
}

// Returns a copy made under the lock, so the caller can read it while further dialogs run.
std::vector<ScriptedChainageSelection::Shown> ScriptedChainageSelection::ShownDialogs() const {
  std::lock_guard lock(mutex_);
  return shown_;
}

int ScriptedChainageSelection::UnscriptedCount() const {
  std::lock_guard lock(mutex_);
  return unscripted_;
}

}  // namespace office
