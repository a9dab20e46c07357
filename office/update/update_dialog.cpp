/*
 * Shows the results of an update check in a modal dialog built from a resource template. DoModal
 * fills the controls, binds the buttons and blocks until the dialog closes. If the user picks an
 * update and agrees to close the program, StartInstaller writes the installer's argument list to
 * the caller's vector; no process is started here.
 */
#include "update_dialog.h"

#include <wx/dialog.h>
#include <wx/listctrl.h>

#include <ctime>
#include <functional>
#include <memory>

#include "dialog_builder.h"
#include "framework_strings.h"
#include "kdx_app.h"
#include "qvs_xlate.h"
#include "resources.h"
#include "update_checker.h"
#include "utf.h"
#include "win_app.h"
#include "wx_window.h"
#include "xlate_wnd.h"

namespace office_update {

namespace {

namespace fw = platform::framework;

// These ids must match the controls of the dialog template. A control that is not found is
// skipped, so a wrong id shows up as a missing text or a dead button, not as an error.
constexpr int kFeatureList = 101;
constexpr int kLastCheckText = 102;
constexpr int kApplyButton = 103;
constexpr int kNewVersionText = 104;
constexpr int kInstallButton = 105;
constexpr int kReleaseNotesButton = 106;
constexpr int kNewVersionFrame = 108;
constexpr int kIdYes = 6;
constexpr std::uint32_t kMbYesNo = 0x4;

// The title is the untranslated text; it is translated both for the header and for the name under
// which the width is saved. The share is the part of the list's client width used when no width is
// saved.
struct Column {
  const char16_t* title;
  double share;
};
constexpr Column kColumns[] = {{u"Feature", 0.2}, {u"Description", 0.2}, {u"Data", 0.2}};

// A time in local time, formatted with strftime; empty when it cannot be formatted.
std::u16string LocalTime(std::int64_t seconds, const char* format) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (!::localtime_r(&t, &local)) return {};
  char text[128];
  // When the text does not fit the buffer, strftime returns 0 and the result is an empty string.
  const std::size_t n = std::strftime(text, sizeof text, format, &local);
  return platform::text::Utf8ToUtf16(std::string(text, n));
}

wxString Wx(std::u16string_view text) { return wxString::FromUTF8(platform::text::U8(text)); }

std::u16string Translated(const char16_t* text) { return std::u16string(Xlate(text).View()); }

}  // namespace

std::vector<std::u16string> BuildApplyArguments(const std::u16string& installer, std::u16string_view option,
                                                const std::string& allUsersFolder) {
  std::vector<std::u16string> argv = {installer};
  // The option's words are separate arguments, as the installer reads them.
  std::size_t start = 0;
  // For "update_mode features" the first blank is at 11, which yields "update_mode" and moves the
  // start to 12. No further blank is found, so the end becomes 20, "features" is added, and the
  // start of 21 ends the loop.
  while (start < option.size()) {
    std::size_t end = option.find(u' ', start);
    if (end == std::u16string_view::npos) end = option.size();
    // Leading or doubled blanks give an empty piece, which must not become an empty argument.
    if (end > start) argv.emplace_back(option.substr(start, end - start));
    start = end + 1;
  }
  // The redirect is read again at this moment, so a change made since the check takes effect.
  const std::u16string redirect = ReadRedirectAddress(allUsersFolder);
  if (!redirect.empty()) {
    argv.push_back(u"override_live_update_url");
    argv.push_back(redirect);
  }
  return argv;
}

std::u16string LastCheckText(std::int64_t previousCheck) {
  // Zero stands for no earlier check; without this test the text would show the start of 1970.
  if (previousCheck == 0) return {};
  const std::u16string when = LocalTime(previousCheck, "%d %B %Y %H:%M:%S");
  return std::u16string(XlateFormat(u"Last check time: {1}", when.c_str()).View());
}

std::u16string NewVersionText(const UpdateCheckResults& results) {
  if (results.newVersions.empty()) return {};
  const std::u16string version = results.newVersions.front().GetVersionText();
  return std::u16string(XlateFormat(u"New version found: {1}", version.c_str()).View());
}

// The vector behind startAfterExit stays the caller's and must outlive DoModal; it may be null, in
// which case the choice is not recorded.
CUpdateDialog::CUpdateDialog(wxWindow* parent, UpdateCheckResults results, std::int64_t previousCheck,
                             std::u16string installerPath, std::string allUsersFolder,
                             std::vector<std::u16string>* startAfterExit)
    : m_parent(parent),
      m_results(std::move(results)),
      m_previousCheck(previousCheck),
      m_installerPath(std::move(installerPath)),
      m_allUsersFolder(std::move(allUsersFolder)),
      m_startAfterExit(startAfterExit) {}

// Returns false when the user declines, which leaves the dialog open and the caller's vector
// untouched.
bool CUpdateDialog::StartInstaller(std::u16string_view option) {
  const std::u16string question = Translated(u"Halcyra Devedu should be closed to install the update. Close the program?");
  if (kdx::AppMessageBox(question, kMbYesNo) != kIdYes) return false;
  if (m_startAfterExit) *m_startAfterExit = BuildApplyArguments(m_installerPath, option, m_allUsersFolder);
  return true;
}

int CUpdateDialog::DoModal() {
  const platform::ui::DialogTemplate* tmpl = platform::ui::ResourceStore::Global().FindDialog(
      fw::AfxGetResourceModule(), platform::ui::ResourceId(kUpdateDialogTemplate));
  if (!tmpl) return platform::ui::kIdCancel;
  auto dialog = std::make_unique<wxDialog>();
  platform::ui::DialogBuilder builder;
  if (!builder.Build(dialog.get(), m_parent, *tmpl)) {
    dialog.release();  // the builder destroyed it
    return platform::ui::kIdCancel;
  }
  const auto control = [&](int id) { return dialog->FindWindow(id); };

  if (wxWindow* text = control(kLastCheckText)) {
    // With no earlier check, the label keeps the text it has from the template.
    if (m_previousCheck != 0) text->SetLabel(Wx(LastCheckText(m_previousCheck)));
  }
  if (!m_results.newVersions.empty()) {
    if (wxWindow* text = control(kNewVersionText)) text->SetLabel(Wx(NewVersionText(m_results)));
  } else {
    for (int id : {kNewVersionFrame, kNewVersionText, kInstallButton, kReleaseNotesButton})
      if (wxWindow* w = control(id)) w->Hide();
  }
  XlateWnd(platform::ui::HandleOf(dialog.get()));

  fw::CWinApp* app = fw::AfxGetApp();
  // The result is null when the control is missing or is no list; filling the list and saving its
  // widths are then both skipped.
  auto* list = dynamic_cast<wxListCtrl*>(control(kFeatureList));
  if (list) {
    const int clientWidth = list->GetClientSize().GetWidth();
    // The count must match kColumns, here and in the loop that saves the widths.
    for (int i = 0; i < 3; ++i) {
      const std::u16string title = Translated(kColumns[i].title);
      // A list 500 pixels wide gives each column 100 pixels by default.
      const int fallback = static_cast<int>(kColumns[i].share * clientWidth);
      const int width = app ? static_cast<int>(app->GetProfileInt(kColumnWidthSection, title, fallback)) : fallback;
      list->InsertColumn(i, Wx(title), wxLIST_FORMAT_LEFT, width);
    }
    list->DeleteAllItems();
    long row = 0;
    for (const FeatureUpdate& feature : m_results.featureUpdates) {
      const long item = list->InsertItem(row++, Wx(feature.name));
      list->SetItem(item, 1, Wx(feature.description));
      // A timestamp of 0 means that none was read, so the cell stays empty instead of showing a
      // date in 1970.
      list->SetItem(item, 2, Wx(feature.timestamp ? LocalTime(feature.timestamp, "%d %B %Y") : u""));
    }
  }
  if (wxWindow* apply = control(kApplyButton)) apply->Enable(!m_results.featureUpdates.empty());

  // The captures by reference hold because the handlers run inside ShowModal, while the locals of
  // DoModal still exist.
  const auto choose = [&](std::u16string_view option) {
    if (StartInstaller(option)) dialog->EndModal(platform::ui::kIdOk);
  };
  // The builder turns clicks into commands for the dialog; these buttons are handled here,
  // before that (a handler bound later runs first).
  const auto onClick = [&](int id, std::function<void()> handler) {
    // The event is not skipped, so the builder's own handler does not see the click and cannot
    // turn it into a command as well.
    if (wxWindow* button = control(id)) button->Bind(wxEVT_BUTTON, [handler](wxCommandEvent&) { handler(); });
  };
  onClick(kApplyButton, [&] {
    if (!m_results.featureUpdates.empty()) choose(kApplyFeaturesOption);
  });
  onClick(kInstallButton, [&] {
    if (!m_results.newVersions.empty()) choose(kApplyNewVersionOption);
  });
  onClick(kReleaseNotesButton, [&] {
    if (!m_results.newVersions.empty()) kdx::AppMessageBox(m_results.newVersions.front().releaseNotes, 0);
  });

  dialog->Centre();
  const int answer = dialog->ShowModal();
  // The column widths the user left, under the translated titles.
  if (list && app) {
    // The widths are saved whatever the answer was, and before Destroy, since the list belongs to
    // the dialog. As the translated title is the key, each translation of a title keeps its own
    // width.
    for (int i = 0; i < 3; ++i)
      app->WriteProfileInt(kColumnWidthSection, Translated(kColumns[i].title), list->GetColumnWidth(i));
  }
  dialog->Destroy();
  // Destroy has taken over the deletion of the window, so the pointer must give it up or the
  // dialog would be deleted twice.
  dialog.release();
  return answer == platform::ui::kIdOk ? platform::ui::kIdOk : platform::ui::kIdCancel;
}

}  // namespace office_update
