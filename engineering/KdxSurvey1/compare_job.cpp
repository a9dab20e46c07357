/*
 * Compares the points of two jobs by name and writes the differences as text lines into a report.
 * The settings are loaded from and saved to the survey database; the dialog edits its own copy,
 * which GetData hands out after DoModal, and the report object keeps another copy. ListPoints
 * reads both jobs into maps and checks each against the other.
 */
#include "compare_job.h"

#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "db_objects.h"
#include "db_sqlite.h"
#include "message_types.h"
#include "modal_dialog.h"
#include "qvs_xlate.h"
#include "report_window.h"
#include "survey_doc.h"
#include "utf.h"

namespace kdx {

namespace {

wxString Tr(const char16_t* text) { return wxString::FromUTF8(platform::text::U8(Xlate(text).View())); }

struct PointAt {
  double x = 0, y = 0, z = 0;
};

// The points of the survey data by number (only the listed identifiers when `only` is given).
std::map<std::u16string, PointAt> PointsOf(USurveyDoc* survey, const std::vector<ObjectId>* only) {
  // Keyed by name, so of two points with the same name the one enumerated later wins. The map also
  // sets the order of the report, which is string order: "10" comes before "2".
  std::map<std::u16string, PointAt> points;
  if (!survey || !survey->GetDatabase()) return points;
  // A null list means no filter, whereas an empty list lets no point through.
  const std::set<ObjectId> wanted = only ? std::set<ObjectId>(only->begin(), only->end()) : std::set<ObjectId>();
  UDBPoint point(survey);
  if (!point.Enumerate(UWRect{}, 0x500000)) return points;
  while (const ObjectId id = point.Next()) {
    if (only && wanted.count(id) == 0) continue;
    const UWPoint p = point.GetPosition();
    // A height that is NaN counts as 0. Left as NaN it would fail the tolerance test in ListPoints
    // even when both jobs lack the height.
    points[point.GetName()] = PointAt{p.x, p.y, std::isnan(p.z) ? 0.0 : p.z};
  }
  return points;
}

std::u16string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", value);
  return platform::text::U16(text);
}

}  // namespace

// The current members are passed as fallbacks, and without a database they stay as they are. The
// tolerance and the browse flag are not stored.
void UCompareJobSettings::Load(USurveyDoc* survey) {
  UDBSQLite* db = survey ? survey->GetDatabase() : nullptr;
  if (!db) return;
  m_nChoice = static_cast<int>(db->GetSettingInt(u"CompareJob.Choice", m_nChoice));
  m_strComparePath = db->GetSetting(u"CompareJob.Path", m_strComparePath);
}

void UCompareJobSettings::Save(USurveyDoc* survey) const {
  UDBSQLite* db = survey ? survey->GetDatabase() : nullptr;
  if (!db) return;
  db->SetSettingInt(u"CompareJob.Choice", m_nChoice);
  db->SetSetting(u"CompareJob.Path", m_strComparePath);
}

UCompareJobDlg::UCompareJobDlg(USurveyDoc*, const UCompareJobSettings& settings, bool noSelection, wxWindow* parent)
    : settings_(settings), noSelection_(noSelection), parent_(parent) {}

int UCompareJobDlg::DoModal() {
  wxDialog dialog(parent_, wxID_ANY, Tr(u"Compare Job"));
  // wxRB_GROUP starts the group, and the next two buttons join it by being created after it, so
  // the creation order matters.
  auto* all = new wxRadioButton(&dialog, wxID_ANY, Tr(u"All objects"), wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
  auto* whole = new wxRadioButton(&dialog, wxID_ANY, Tr(u"Whole job"));
  auto* selection = new wxRadioButton(&dialog, wxID_ANY, Tr(u"Current selection"));
  // Without a selection this button is disabled, and a stored kCurrentSelection falls back to "All
  // objects" below.
  selection->Enable(!noSelection_);
  (settings_.m_nChoice == UCompareJobSettings::kWholeJob ? whole
   : settings_.m_nChoice == UCompareJobSettings::kCurrentSelection && !noSelection_ ? selection
                                                                                       : all)
      ->SetValue(true);
  auto* path = new wxTextCtrl(&dialog, wxID_ANY, wxString::FromUTF8(platform::text::U8(settings_.m_strComparePath)),
                              wxDefaultPosition, wxSize(360, -1));
  auto* browse = new wxButton(&dialog, wxID_ANY, Tr(u"Browse..."));
  // Copies the controls into settings_. Browse and OK both need this; Cancel skips it, so the
  // choice and path stay as they were.
  const auto take = [&] {
    settings_.m_nChoice = whole->GetValue()       ? UCompareJobSettings::kWholeJob
                          : selection->GetValue() ? UCompareJobSettings::kCurrentSelection
                                                  : UCompareJobSettings::kAllObjects;
    settings_.m_strComparePath = platform::text::U16(path->GetValue().utf8_string());
  };
  browse->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) {
    take();
    settings_.m_bBrowse = true;
    // EndModal needs a running modal loop; without one the return code is set directly.
    if (dialog.IsModal()) dialog.EndModal(wxID_OK);
    else dialog.SetReturnCode(wxID_OK);
  });
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(new wxStaticText(&dialog, wxID_ANY, Tr(u"Compare:")), 0, wxALL, 8);
  for (wxWindow* choice : {static_cast<wxWindow*>(all), static_cast<wxWindow*>(whole), static_cast<wxWindow*>(selection)})
    top->Add(choice, 0, wxLEFT | wxRIGHT | wxBOTTOM, 8);
  top->Add(new wxStaticText(&dialog, wxID_ANY, Tr(u"Comparison job:")), 0, wxLEFT | wxRIGHT | wxTOP, 8);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  row->Add(path, 1, wxRIGHT, 6);
  row->Add(browse);
  top->Add(row, 0, wxEXPAND | wxALL, 8);
  top->Add(dialog.CreateButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
  dialog.SetSizerAndFit(top);
  dialog.Centre();
  // Cleared before showing, as a flag left from an earlier run would make a plain OK look like
  // Browse and skip take() below.
  settings_.m_bBrowse = false;
  const int answer = kdxutils::RunModalDialog(dialog);
  if (answer != wxID_OK) return platform::ui::kIdCancel;
  if (!settings_.m_bBrowse) take();
  return platform::ui::kIdOk;
}

UCompareJobRepDoc::UCompareJobRepDoc(USurveyDoc* survey, const UCompareJobSettings& settings)
    : survey_(survey), settings_(settings), report_(std::make_unique<UReportDocument>()) {}

UCompareJobRepDoc::~UCompareJobRepDoc() = default;

void UCompareJobRepDoc::ListPoints(USurveyDoc* other) {
  // The list stays null for both "All objects" and "Whole job", so these two choices compare the
  // same points.
  const std::vector<ObjectId>* selected =
      settings_.m_nChoice == UCompareJobSettings::kCurrentSelection && survey_ ? survey_->GetSelectionList() : nullptr;
  const std::map<std::u16string, PointAt> mine = PointsOf(survey_, selected);
  const std::map<std::u16string, PointAt> theirs = PointsOf(other, nullptr);
  std::vector<std::u16string>& lines = report_->m_Lines;
  report_->m_strTitle = u"Job Comparison";
  // Assigning replaces earlier lines, so a second call starts a fresh report.
  lines = {std::u16string(XlateFormat(u"Comparison with {1}", settings_.m_strComparePath.c_str()).View())};
  int differing = 0;
  for (const auto& [name, p] : mine) {
    const auto found = theirs.find(name);
    if (found == theirs.end()) {
      lines.push_back(std::u16string(XlateFormat(u"Point {1}: not in the comparison job", name.c_str()).View()));
      ++differing;
      continue;
    }
    // Differences are the other job minus this one: x 100.0 here and 100.25 there gives dE 0.250.
    const double dx = found->second.x - p.x, dy = found->second.y - p.y, dz = found->second.z - p.z;
    // Plan distance and height are tested separately. With a tolerance of 0.001, dx 0.0006 and dy
    // 0.0009 are 0.00108 apart and so differ, though each alone would pass.
    if (std::hypot(dx, dy) <= settings_.m_dTolerance && std::fabs(dz) <= settings_.m_dTolerance) continue;
    lines.push_back(name + u": dE " + Number(dx) + u", dN " + Number(dy) + u", dZ " + Number(dz));
    ++differing;
  }
  // Skipped for a selection: `mine` then lacks the unselected points, which would be listed as
  // existing only in the other job.
  for (const auto& [name, p] : theirs)
    if (!selected && mine.find(name) == mine.end()) {
      lines.push_back(std::u16string(XlateFormat(u"Point {1}: only in the comparison job", name.c_str()).View()));
      ++differing;
    }
  // The first number counts this job's points alone. With 3 points here, one of them moved, and 2
  // extra in the other job, the line reads "3 points compared, 3 differ".
  lines.push_back(std::u16string(
      XlateFormat(u"{1} points compared, {2} differ", platform::text::U16(std::to_string(mine.size())).c_str(),
                  platform::text::U16(std::to_string(differing)).c_str())
          .View()));
}

}  // namespace kdx
