// UCmdDlg: the command-alias window ("Command Aliases", dialog template 27133): a small modeless
// window where the user types an alias of a command instead of looking for it in the ribbon.
// The aliases come from the command list file (GetCommandSettingsPathName) and the options file
// "OptionsList.ini" of the library folder (command_lists.h); the window offers the section of the
// active view and follows the active view while it has the focus. Enter posts the alias's
// command to the main window, which routes it like a ribbon command. Closing only hides it.
//
// UEditCmd: its edit field, which tells the window about the Down key (message 0x2B11) so that
// the open list can take the keys.
#pragma once

#include <cstdint>
#include <string>

#include <wx/textctrl.h>

#include "command_lists.h"
#include "message_types.h"
#include "wnd.h"

namespace office {

class AliasDropList;

inline constexpr std::uint32_t kCmdDlgTemplate = 27133;
inline constexpr int kCmdDlgEdit = 1275;
inline constexpr int kCmdDlgList = 1274;
// The window's timer: every 300 ms while it is shown.
inline constexpr unsigned kCmdDlgTimer = 11111;
inline constexpr std::uint32_t kCmdDlgTimerMs = 300;
// The edit field asks the window to move into the open list.
inline constexpr platform::ui::MessageId kSelectFirstEntryMessage = 0x2B11;

class UEditCmd : public wxTextCtrl {
 public:
  UEditCmd(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size);
  // The window told about the Down key.
  void SetNotifyWindow(platform::ui::WindowHandle window) { notify_ = window; }
  // Keys the edit field hands to the open list first (true: the list used the key).
  std::function<bool(int keyCode)> listKeys;

 private:
  platform::ui::WindowHandle notify_ = platform::ui::WindowHandle::kNull;
};

class UCmdDlg : public platform::framework::CWnd {
 public:
  UCmdDlg();
  ~UCmdDlg() override;

  // Makes the window (shown by its initialisation) and starts its timer; false when it cannot be
  // made.
  bool Create(std::uint32_t templateId = kCmdDlgTemplate, platform::framework::CWnd* parent = nullptr);
  // Reads both files again; answers whether the command list was read.
  bool ReloadCommandLists();
  // Chooses the section of the main window's active view; hides the window when that view has
  // none or its document takes no commands now.
  void SelectSectionForActiveView();
  // Places the window where it was last closed, restarts its timer, fills the list and selects
  // the edit field's text.
  void PrepareToShow();

  int GetCurrentSection() const { return m_nSection; }
  bool AreListsLoaded() const { return m_bListsLoaded; }
  UEditCmd* GetEdit() const { return m_pEdit; }
  AliasDropList* GetList() const { return m_pList; }

 protected:
  bool WindowProc(platform::ui::Message& msg) override;
  void OnTimer(std::uintptr_t id) override;
  void OnClose() override { OnCancel(); }

 private:
  bool OnInitDialog();
  bool ReadCommandList();
  bool ReadOptionsList();
  void SwitchSection(int index, bool refill);
  void RefillCommandList();
  void SizeDropDown();
  void OnEditChange();
  void KeepEditFocus();
  void OnListSelected();
  void OnListCancelled();
  void OnOK();
  void OnCancel();
  bool ExecuteCommand();
  platform::ui::LResult OnSelectFirstEntry();
  void StoreWindowRect();
  std::u16string EditText() const;
  void SetEditText(const std::u16string& text);

  UEditCmd* m_pEdit = nullptr;
  AliasDropList* m_pList = nullptr;
  bool m_bSelfSetText = false;
  std::u16string m_strCommand;
  bool m_bListsLoaded = false;
  CommandLists m_Lists;
  int m_nSection = 0;
  CommandSection* m_pSection = nullptr;
  int m_rcWindow[4] = {0, 0, 0, 0};  // left, top, right, bottom when last closed
  std::u16string m_strCommandFile;
};

}  // namespace office
