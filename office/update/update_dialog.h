// CUpdateDialog: what an update check found ("Available Updates", dialog template 107 of the
// program's resources): the feature updates in a list and, when there is one, the new version
// with its release notes. Applying the feature updates or installing the new version asks to
// close the program and hands the installer's argument list to the caller, which starts it once
// the program has ended.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "update_results.h"

class wxWindow;

namespace office_update {

inline constexpr std::uint32_t kUpdateDialogTemplate = 107;
// The profile section of the feature list's column widths (entries named by the translated
// column titles).
inline constexpr std::u16string_view kColumnWidthSection = u"UpdateFeatureColumnWidths";

// The installer's arguments that apply the updates in its wizard: the installer, the option's
// words ("update_mode features" or "update_mode newversion"), then "override_live_update_url"
// and the address when the all-users folder redirects the update server.
std::vector<std::u16string> BuildApplyArguments(const std::u16string& installer, std::u16string_view option,
                                                const std::string& allUsersFolder);
// "Last check time: {1}" for a check time (seconds since 1970), in local time; empty for 0.
std::u16string LastCheckText(std::int64_t previousCheck);
// "New version found: {1}" for the first new version; empty when there is none.
std::u16string NewVersionText(const UpdateCheckResults& results);

class CUpdateDialog {
 public:
  // `startAfterExit` receives the installer's arguments when the user confirms a choice.
  CUpdateDialog(wxWindow* parent, UpdateCheckResults results, std::int64_t previousCheck, std::u16string installerPath,
                std::string allUsersFolder, std::vector<std::u16string>* startAfterExit);
  // Runs the dialog: 1 (IDOK) when the user confirmed closing the program to install, else 2.
  int DoModal();

 private:
  bool StartInstaller(std::u16string_view option);

  wxWindow* m_parent;
  UpdateCheckResults m_results;
  std::int64_t m_previousCheck;
  std::u16string m_installerPath;
  std::string m_allUsersFolder;
  std::vector<std::u16string>* m_startAfterExit;
};

}  // namespace office_update
