/*
 * Builds and runs the About dialog and the update offer that can follow it. The constructor runs
 * the update check, gathers local and, if there is an update, latest version data, and lays out
 * the finished line. DoModal then shows the dialog and, after OK, calls OfferUpdate, which relies
 * on the status, address and version texts the constructor stored. The date helpers turn the
 * release date or the build time into one display form.
 */
#include "about_dlg.h"

#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cstdlib>

#include "app_text.h"
#include "kdx_app.h"
#include "message_box.h"
#include "modal_dialog.h"
#include "qvs_xlate.h"
#include "update_check.h"
#include "utf.h"

namespace office {
namespace {

wxString Wx(std::u16string_view text) { return wxString::FromUTF8(platform::text::U8(text)); }

// The month name follows the C locale in force: 5 March 2024 gives "05/Mar/2024" in the "C"
// locale. strftime returns 0 when the text does not fit, which yields an empty string.
std::u16string FormatDate(const std::tm& date) {
  char text[64];
  const std::size_t n = std::strftime(text, sizeof text, "%d/%b/%Y", &date);
  return platform::text::U16(std::string(text, n));
}

// The release date "d.m.yyyy" as a calendar date; false when it is none.
bool ParseReleaseDate(const std::u16string& slashed, std::tm& date) {
  int parts[3] = {0, 0, 0};
  std::size_t at = 0;
  for (int i = 0; i < 3; ++i) {
    // The first two parts must end at a slash; the last takes the rest of the text. atoi stops at
    // the first non-digit and gives 0 for no number, so "5/3/2024 beta" still reads as 2024, while
    // a day of 0 fails the comparison at the end.
    const std::size_t end = i < 2 ? slashed.find(u'/', at) : slashed.size();
    if (end == std::u16string::npos) return false;
    parts[i] = std::atoi(platform::text::U8(slashed.substr(at, end - at)).c_str());
    at = end + 1;
  }
  date = std::tm{};
  // tm counts months from 0 and years from 1900: "5/3/2024" becomes day 5, month 2, year 124.
  date.tm_mday = parts[0];
  date.tm_mon = parts[1] - 1;
  date.tm_year = parts[2] - 1900;
  // Noon keeps a one-hour daylight-saving adjustment in mktime from moving the day.
  date.tm_hour = 12;
  // mktime rewrites its argument, so it gets a copy and the parsed parts stay available for
  // comparison. The caller's date keeps a weekday of 0, so it suits only formats that do not print
  // the weekday.
  std::tm normal = date;
  if (parts[2] < 1900 || std::mktime(&normal) == -1) return false;
  // A date that does not exist (31 February) moves on when normalised.
  return normal.tm_mday == parts[0] && normal.tm_mon == parts[1] - 1 && normal.tm_year == parts[2] - 1900;
}

// Other values, including the initial -1 of status_, count as no update.
bool UpdateAvailable(int status) { return status == 1 || status == 2; }

}  // namespace

// For example, product "Office (x64)", label "Build", date "5.3.2024", build "1234" and latestB
// "2.1" give "Office (Build 05/Mar/2024, build 1234) *2.1".
std::u16string BuildAboutLine(const std::u16string& product, const std::u16string& label,
                              const std::u16string& localDate, const std::u16string& localBuild, std::time_t buildTime,
                              const std::u16string& latestB) {
  std::u16string date;
  std::tm built{};
  // A build time of 0 means none is known; the date then stays empty unless a release date
  // replaces it below.
  if (buildTime != 0 && ::localtime_r(&buildTime, &built)) date = FormatDate(built);
  if (!localDate.empty()) {
    std::u16string slashed = localDate;
    for (char16_t& c : slashed)
      if (c == u'.') c = u'/';
    std::tm release{};
    date = ParseReleaseDate(slashed, release) ? FormatDate(release) : slashed;
  }
  if (!localBuild.empty()) {
    if (!date.empty()) date += u", ";
    date += u"build " + localBuild;
  }
  // Without a "(" find returns npos, and substr then keeps the whole product text.
  std::u16string line = product.substr(0, product.find(u'('));
  while (!line.empty() && line.back() == u' ') line.pop_back();
  line += u" (" + label + u" " + date + u")";
  if (!latestB.empty()) line += u" *" + latestB;
  return line;
}

CAboutDlg::CAboutDlg(wxWindow* parent)
    : wxDialog(parent, 27003, Wx(Xlate(u"About Halcyra Office").View())) {
  kdx::UUpdateCheck info;
  status_ = info.CheckProgramInfoforUpdates();
  std::u16string date, build, third;
  info.GetLocalProgramInfo(date, build, third, updateUrl_);
  // Without an update latestB_ stays empty, and so the line gets no star.
  if (UpdateAvailable(status_)) info.GetLatestProgramInfo(latestA_, latestB_);
  const std::u16string line =
      BuildAboutLine(info.GetProduct(), std::u16string(Xlate(u"Build").View()), date, build, kdx::g_tmBuildTime, latestB_);
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* text = new wxTextCtrl(this, kAboutLineId, Wx(line), wxDefaultPosition, wxSize(440, -1), wxTE_READONLY);
  top->Add(text, 0, wxEXPAND | wxALL, 14);
  top->Add(new wxStaticText(this, kAboutCompanyId, Wx(info.GetCompnay())), 0, wxLEFT | wxRIGHT, 14);
  auto* ok = new wxButton(this, wxID_OK, Wx(Xlate(u"OK").View()));
  top->Add(ok, 0, wxALIGN_CENTER | wxALL, 14);
  SetSizerAndFit(top);
  ok->SetDefault();
  ok->SetFocus();
  CentreOnScreen();
}

// Reads the text back from the control found by its id; empty when there is no such text control.
std::u16string CAboutDlg::GetLine() const {
  const auto* text = dynamic_cast<wxTextCtrl*>(FindWindow(kAboutLineId));
  return text ? platform::text::U16(text->GetValue().utf8_string()) : std::u16string();
}

int CAboutDlg::DoModal() {
  const int result = kdxutils::RunModalDialog(*this);
  // The offer waits until the modal run has ended, so its box does not open on top of a running
  // About dialog. Closing by other means skips it.
  if (result == wxID_OK) OfferUpdate();
  return result;
}

void CAboutDlg::OfferUpdate() {
  if (!UpdateAvailable(status_)) return;
  if (updateUrl_.empty()) {
    kdx::AppMessageBox(std::u16string(Xlate(u"Updates available. Please visit our website for more details.").View()),
                       platform::ui::kMbIconAsterisk);
    return;
  }
  std::u16string title(Xlate(u"Updates available").View());
  // With latestA_ "5.1" and latestB_ "8" the title ends in " - 5.1 / 8". latestB_ alone adds
  // nothing, since version starts from latestA_.
  std::u16string version = latestA_;
  if (!latestA_.empty() && !latestB_.empty()) version += u" / " + latestB_;
  if (!version.empty()) title += u" - " + version;
  platform::ui::MessageBoxRequest request;
  request.caption = title;
  request.text = Xlate(u"Click OK to proceed to website.\nLogin will be required to download latest patches.").View();
  request.style = platform::ui::kMbOkCancel;
  if (platform::ui::GetMessageBoxService()->Show(request).button == platform::ui::kIdOk)
    kdx::UUpdateCheck::GotoURL(updateUrl_, 5);
}

}  // namespace office
