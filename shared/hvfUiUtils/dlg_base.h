// The kit's dialog base: every installer dialog derives from CDlgBase and every wizard page
// from CPropPgDlgBase. A dialog draws its own title bar instead of the system caption, loads
// the template of the current screen layout, translates its texts, applies the kit's font
// and colours, paints the kit's background and routes keys to overridable handlers.
//
// Templates come from a module's resource file (platform/ui/resources.h); their controls are
// placed below the title bar: control coordinates count from the top of the area under the
// bar, and the dialog grows by the bar's height. Push buttons become CQvsButton, check boxes
// and radio buttons CQvsCheckRadioButton.
#pragma once

#include <wx/dialog.h>
#include <wx/panel.h>

#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

#include "message_types.h"
#include "qvs_message_box.h"
#include "resources.h"
#include "titlebar.h"

namespace hvf_ui {

// Commands and messages of the kit's dialogs.
inline constexpr int kIdOkCommand = 1;
inline constexpr int kIdCancelCommand = 2;
inline constexpr int kCmdBack = 41829;
inline constexpr int kCmdApply = 41830;
inline constexpr int kCmdTitleMenu = 36069;
inline constexpr int kCmdHelp = 50000;
inline constexpr int kCmdCalculator = 50074;
inline constexpr platform::ui::MessageId kMsgIsKitDialog = 41866;
inline constexpr platform::ui::MessageId kMsgEditFocus = 41891;
inline constexpr platform::ui::MessageId kMsgLayoutApplied = 41833;
inline constexpr platform::ui::MessageId kMsgRecomputeLayout = 41832;
inline constexpr platform::ui::MessageId kMsgPageActivated = 41869;
inline constexpr int kDeferredInitTimer = 7777777;
inline constexpr platform::ui::MessageId kMsgKeyboardFor = 41784;
inline constexpr platform::ui::MessageId kMsgDialogActivated = 41857;

// The four template variants of one dialog, by layout.
struct DlgDef {
  struct Pair {
    std::uint8_t flag = 1;
    std::uint32_t id = 0;
  };
  Pair pairs[4];  // layout 0, layout 3, layout 1, layout 2

  DlgDef() = default;
  // Ids in layout order 0, 1, 2, 3.
  DlgDef(std::uint32_t layout0, std::uint32_t layout1, std::uint32_t layout2, std::uint32_t layout3);
  std::uint32_t GetTemplateId(int layout) const;
};

// What a kit dialog and a kit page share, over the wx window that carries them: a top-level
// dialog (wxDialog) or a page inside another window (wxPanel: GTK cannot make a dialog a
// child window). Instantiated for those two only.
template <class Frame>
class KitDialog : public Frame {
 public:
  KitDialog(const DlgDef& def, wxWindow* parent, bool countsDepth, std::u16string module);
  ~KitDialog() override;
  // Leaves the list of open dialogs and the depth count at once, then destroys the window.
  bool Destroy() override;

  // The id a modeless dialog ended with, 0 while it runs.
  int EndedWith() const { return endedWith_; }

  // Title-bar options (take effect at initialisation).
  void UseOkTitleButton();
  void UseCancelTitleButton();
  void HideSecondCancelButton() { secondCancel = false; }
  void HideBackTitleButton() { backTitleButton = backTitleButtonAlways = false; }
  void HideHelpTitleButton() { menuTitleButton = false; }
  void HideTitleText() { showTitleText = false; }
  void SetNotTracked() { notTracked = true; }
  void SetFitToScreen(bool fit) { fitToScreen = fit; }
  CTitlebar& GetTitlebar() { return titlebar_; }
  void SetTitle(const std::u16string& text);

  // Title-bar menu items (the menu button's popup). Appended items go in front of the
  // separator before Help (at the end when there is no Help); inserted ones at `position`, after
  // a separator is put in front of a Help item that stands first. Removing an item also removes
  // separators it leaves at either end.
  void AppendTitleMenuItem(const std::u16string& text, int id);
  void AppendTitleMenuSeparator();
  void InsertTitleMenuItem(const std::u16string& text, int id, int position);
  void InsertTitleMenuSeparator(int position);
  void RemoveTitleMenuItem(int position);
  // A title-bar button at `key` for the calculator (command 50074, OnCalculatorButton).
  void AddCalculatorTitleButton(int key);

  // Control helpers; a missing control is logged with the window's text and the id.
  platform::ui::WindowHandle GetItem(int id, bool report = false) const;
  void SetItemText(int id, const std::u16string& text);
  std::u16string GetItemText(int id) const;
  void EnableItem(int id, bool enable);
  void ShowItem(int id, bool show);
  int IsItemChecked(int id) const;
  void FocusItem(int id);

  // The kit's message box owned by this dialog.
  int MessageBox(const char16_t* text, const char16_t* caption, std::uint32_t type,
                 const QvsMsgBoxParams& params = QvsMsgBoxParams());

  platform::ui::WindowHandle Handle() const { return handle_; }
  int Result() const { return result; }
  int CurrentLayout() const { return currentLayout; }

  // Re-lays the controls out from the template `templateId` of the resource module: each
  // control takes the position and size of the template's control with its id (title-bar
  // buttons excepted); the dialog takes the template's client size (the screen in tablet mode).
  // False when the template cannot be found or made.
  bool LoadLayoutFromTemplate(std::uint32_t templateId);

  // Overridables (non-zero from a key handler consumes the key).
  virtual bool OnInitDialog();
  // Removes the title-bar menu's items between its first `keepFirst` and its last `keepLast`;
  // Help and the separator before it are always kept.
  virtual void TrimTitleMenu(int keepFirst, int keepLast);
  virtual void UpdateKeyboardButton();
  virtual int OnKeyF(int n) { (void)n; return 0; }
  virtual int OnKeyEnter();
  virtual int OnKeyEscape() { return 0; }
  virtual int OnKeyUp() { return 0; }
  virtual int OnKeyDown() { return 0; }
  virtual int OnKeyLeft() { return 0; }
  virtual int OnKeyRight() { return 0; }
  virtual int OnKeyPlus() { return 0; }
  virtual int OnKeyMinus() { return 0; }
  virtual int OnKeyUpReleased() { return 0; }
  virtual int OnKeyDownReleased() { return 0; }
  virtual int OnKeyLeftReleased() { return 0; }
  virtual int OnKeyRightReleased() { return 0; }
  virtual int OnCtrlKeyUp() { ctrlDown = false; return 0; }
  virtual int OnCtrlKeyDown() { ctrlDown = false; return 0; }
  // The numeric pad's add and subtract keys released while Ctrl is down.
  virtual int OnCtrlPlusReleased() { return 0; }
  virtual int OnCtrlMinusReleased() { return 0; }
  // Activation of a top-level dialog: in full-screen mode it covers the screen; the keyboard
  // button is brought up to date and the host window is told (41857).
  virtual void OnActivate(bool active);
  // Re-lays the dialog out for `currentLayout` (after a layout change).
  virtual void ApplyCurrentLayout();
  virtual void OnLayoutApplied() {}
  virtual void OnDeferredInit() {}
  virtual void OnCalculatorButton() {}
  virtual bool OnDeactivatePage() { return true; }
  virtual bool IsNestedInKitDialog();
  virtual bool SkipTitlebarOffset() { return true; }
  virtual void ShowTitleMenu();
  virtual void OnBack();
  virtual void OnOK();
  virtual void OnCancel();
  // A WM_COMMAND the dialog itself leaves alone; true when handled.
  virtual bool OnCommand(unsigned id, unsigned code, platform::ui::LParam lParam);
  // Any other message sent to the dialog's handle; true when handled.
  virtual bool OnMessage(platform::ui::Message& msg);
  // Paints the background and the title bar (the kit's WM_ERASEBKGND and WM_PAINT).
  virtual void PaintDialog(platform::ui::DrawContext& dc);

  // Options and state; public as the dialog's fields are.
  bool keyFlag = false;
  bool shiftDown = false;
  bool ctrlDown = false;
  bool okTitleButton = false;
  bool applyTitleButton = false;
  bool backTitleButton = true;
  bool backTitleButtonAlways = false;
  bool cancelOnRight = false;
  bool secondCancel = true;
  bool showTitleText = true;
  bool menuTitleButton = true;
  bool okTitleButtonAlt = false;
  bool notTracked = false;
  int nestedPreset = -1;  // -1: computed at initialisation
  bool nested = false;
  bool notNested = false;
  bool forwardApply = true;
  bool keyboardOnTap = true;
  int result = 1;
  int dialogDepth = 0;
  bool countsDepth;
  bool fitToScreen = true;
  platform::ui::WindowHandle lastFocusedEdit = platform::ui::WindowHandle::kNull;
  DlgDef dlgDef;
  int currentLayout;
  std::u16string resourceModule;

 protected:
  static constexpr bool kIsPage = std::is_base_of_v<wxPanel, Frame>;

  // Ends the dialog with the id (modal: EndModal; otherwise records it and hides).
  void EndDialog(int id);
  bool Build();
  // Recomputes the layout (a settings change or 41832); a new one is applied.
  void RecomputeLayout(bool store);

  CTitlebar titlebar_;
  platform::ui::WindowHandle handle_ = platform::ui::WindowHandle::kNull;
  wxWindow* parentWindow_;
  bool built_ = false;
  bool modal_ = false;
  int endedWith_ = 0;
  bool destroyed_ = false;

 private:
  void AddTitleButtons();
  void HandleCharHook(wxKeyEvent& event);
  void HandleKeyUp(wxKeyEvent& event);
  void HandleTap(wxMouseEvent& event);
  bool HandleMessage(platform::ui::Message& msg);
  void OnPaintEvent(wxPaintEvent& event);
  void OnDestroyWindow();
};

extern template class KitDialog<wxDialog>;
extern template class KitDialog<wxPanel>;

class CDlgBase : public KitDialog<wxDialog> {
 public:
  CDlgBase(const DlgDef& def, wxWindow* parent, bool countsDepth = true, std::u16string module = u"hvfUiUtils");

  // Builds the dialog from the current layout's template and runs it modally; answers the id
  // it ended with (1 OK, 2 Cancel), -1 when it could not be made.
  int DoModal();
  // Builds, initialises and shows the dialog without waiting; false when it could not be made.
  bool CreateModeless();
};

// Runs the dialog modally and gives the focus back to the window that had it before; answers
// the dialog's result.
int RunKeepingFocus(CDlgBase& dialog);

// The kit's page: a child window of its parent (the wizard), without title bar or frame, with
// busy notices to the host window while it is active. The page is created hidden; its owner
// shows it.
class CPropPgDlgBase : public KitDialog<wxPanel> {
 public:
  CPropPgDlgBase(const DlgDef& def, wxWindow* parent, std::u16string module = u"hvfUiUtils");
  // Builds the page inside its parent from the current layout's template (hidden); false when
  // it could not be made (the page is then destroyed).
  bool CreatePage();
  bool OnInitDialog() override;
  int OnKeyEnter() override { return 1; }
  int OnKeyEscape() override;
  void ApplyCurrentLayout() override;
  void OnDeferredInit() override;
  bool OnDeactivatePage() override;
  virtual bool ActivatePage() { return OnActivatePage(); }
  virtual bool OnActivatePage();
  virtual bool CanLeavePage() { return true; }
  virtual bool CanEnterPage() { return true; }
  virtual void RepaintPage() { Refresh(true); }
  void PaintDialog(platform::ui::DrawContext& dc) override;
};

}  // namespace hvf_ui
