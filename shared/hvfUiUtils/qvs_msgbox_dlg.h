// The kit's own message box: a kit dialog with up to five buttons laid out by the MB_ style
// bits, an icon, an optional "Do not show this dialog again" check box, an optional status
// line, an optional time-out and a modeless variant; and the small "Rename" dialog.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "dlg_base.h"
#include "window_target.h"

namespace hvf_ui {

// Controls of the box's templates.
inline constexpr int kMsgBoxText = 20095;
inline constexpr int kMsgBoxStatus = 20110;
inline constexpr int kMsgBoxFirstButton = 20005;
inline constexpr int kMsgBoxIconStop = 20089;
inline constexpr int kMsgBoxIconInfo = 20090;
inline constexpr int kMsgBoxIconQuestion = 20091;
inline constexpr int kMsgBoxIconExclamation = 20092;
inline constexpr int kMsgBoxCheck = 20079;
// Results beyond the Windows ones.
inline constexpr int kIdYesToAll = 24;
inline constexpr int kIdNoToAll = 25;
// Shows the status line (lParam: a NUL-terminated char16_t text).
inline constexpr platform::ui::MessageId kMsgBoxSetStatus = 36269;
// The tic-timer parameter of the box's time-out.
inline constexpr int kMsgBoxTimeoutCode = 4;

struct MsgBoxButton {
  int result = 0;
  bool shown = false;
  bool isDefault = false;
  std::u16string caption;  // English; translated when shown
};
using MsgBoxButtons = std::array<MsgBoxButton, 5>;  // controls 20005 to 20009

// The buttons of a style (its low four bits and the MB_DEFBUTTON field) with the to-all flags.
MsgBoxButtons LayoutMessageBoxButtons(std::uint32_t style, bool yesToAll, bool noToAll);
// The icon control of a style's icon bits, 0 for none.
int MessageBoxIconControl(std::uint32_t style);

class QvsMessageBoxDlg : public CDlgBase {
 public:
  QvsMessageBoxDlg(wxWindow* parent, const std::u16string& text, const std::u16string& caption, std::uint32_t style,
                   const QvsMsgBoxParams& options);
  ~QvsMessageBoxDlg() override;

  // Builds and shows the box without waiting; its answer is EndedWith() once it is closed.
  // A self-deleting box destroys itself when it has ended.
  static QvsMessageBoxDlg* CreateModeless(wxWindow* parent, const std::u16string& text, const std::u16string& caption,
                                          std::uint32_t style, int timeOut, bool yesToAll, bool noToAll,
                                          bool selfDeleting);
  void SetCaption(const char16_t* text) { caption_ = text ? text : u""; }

  bool CheckBoxState() const { return checkState_; }
  const MsgBoxButtons& Buttons() const { return buttons_; }
  // The answer a dismissal (Escape, a quit) gives: Cancel when shown, else No, else the
  // default button; 0 when the box cannot be dismissed (locked, or nothing fits).
  int DismissAnswer() const;

  bool OnInitDialog() override;
  bool OnCommand(unsigned id, unsigned code, platform::ui::LParam lParam) override;
  bool OnMessage(platform::ui::Message& msg) override;
  void OnCancel() override;
  void OnOK() override;

 private:
  void Finish(int answer);

  std::u16string text_;
  std::u16string caption_;
  std::u16string helpText_;
  std::uint32_t style_;
  int timeOut_;
  bool yesToAll_;
  bool noToAll_;
  bool lock_;
  bool hasCheckBox_;
  bool checkState_ = false;
  bool selfDeleting_ = false;
  MsgBoxButtons buttons_;
  platform::ui::WindowTargetPtr timerTarget_;
};

// The box with a message loop of its own over the top open kit dialog; answers the pressed
// button's id. A quit that reaches the loop ends the box with its dismissal answer (or its
// default button) and is passed on to the loop outside.
int QvsMessageBoxOwnLoop(const char16_t* text, const char16_t* caption, std::uint32_t style,
                         const QvsMsgBoxParams& options);

// Runs the kit's box modally over `owner` and answers (the button id, and the check box's
// state through the options); 2 when the box cannot be made.
int RunKitMessageBox(wxWindow* owner, const std::u16string& text, const std::u16string& caption, std::uint32_t style,
                     const QvsMsgBoxParams& options);

// QvsMessageBoxEx's box: the sound first; a modeless box over `parent` (else the main window)
// answers 2 at once; a modal one runs over the top open kit dialog (else the owner window, else
// `parent`) and answers its button.
int ShowKitMessageBox(platform::ui::WindowHandle parent, const std::u16string& text, const std::u16string& caption,
                      std::uint32_t style, const QvsMsgBoxParams& options);

// The dialog that edits one name; OK stores the edit's text back.
class QvsRenameDlg : public CDlgBase {
 public:
  QvsRenameDlg(wxWindow* parent, std::u16string& text, const std::u16string& caption);
  bool OnInitDialog() override;
  void OnOK() override;

 private:
  std::u16string& text_;
  std::u16string caption_;
};

}  // namespace hvf_ui
