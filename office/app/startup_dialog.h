// The start-up wizard: three picture buttons (create a new project, open an existing one, open a
// recent one) and the check box that decides whether it is shown at every start. The recent
// button opens a small list of the most recently used files beside it; choosing one ends the
// wizard with that file.
#pragma once

#include <wx/dialog.h>

#include <string>
#include <vector>

class wxCheckBox;
class wxListBox;

namespace office {

inline constexpr int kStartupNewButton = 1222;
inline constexpr int kStartupOpenButton = 1223;
inline constexpr int kStartupRecentButton = 1225;
inline constexpr int kStartupBackupButton = 1224;  // hidden
inline constexpr int kStartupShowCheckBox = 1219;
// The wizard's result when a recent file was chosen (the path is GetChosenPath()).
inline constexpr int kStartupRecentChosen = 1225;

class UStartupDialog;

// The recent-file list beside the wizard, shown over it (modal, so that it takes the input the
// wizard holds): a double click or Enter on an entry chooses it; Escape closes the list.
class URecentListDlg : public wxDialog {
 public:
  URecentListDlg(const std::vector<std::u16string>& files, const wxRect& where, UStartupDialog* owner);
  // Ends the list with the selected entry (wxID_OK), or wxID_CANCEL when none is selected.
  void OnOK();
  wxListBox* List() const { return list_; }
  // The entry chosen, empty when none.
  const std::u16string& GetChosen() const { return chosen_; }

 private:
  wxListBox* list_;
  std::u16string chosen_;
};

class UStartupDialog : public wxDialog {
 public:
  explicit UStartupDialog(wxWindow* parent = nullptr);
  ~UStartupDialog() override;

  // Runs the wizard modally (kdxutils::RunModalDialog): 57600 (File New), 57601 (File Open),
  // 1225 (a recent file, in GetChosenPath), wxID_OK for Enter, wxID_CANCEL. However it ends,
  // the check box's state becomes the start-up-dialog flag (saved with the settings).
  int DoModal();
  const std::u16string& GetChosenPath() const { return chosen_; }

  // The recent button: opens the recent list beside the button; a chosen entry ends the wizard.
  void OnRecentProjects();
  // The list's choice: ends the wizard with 1225.
  void OnRecentFileChosen(const std::u16string& path);
  URecentListDlg* GetRecentList() const { return recent_; }

  // The files of the program's recent-file list in the profile ("Recent File List"), in the
  // order the profile lists them.
  static std::vector<std::u16string> ReadRecentFileList();
  // Where the list goes for a button at `button` (screen coordinates): moved right by its width
  // and down by 4.2 times its height.
  static wxRect RecentListRect(const wxRect& button);

 private:
  void CloseRecentList();

  wxCheckBox* show_ = nullptr;
  URecentListDlg* recent_ = nullptr;
  std::u16string chosen_;
};

}  // namespace office
