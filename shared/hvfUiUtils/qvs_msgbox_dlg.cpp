/*
 * Shows message boxes and a small rename dialog, in three ways: modal, modeless, or modeless
 * inside an event loop of its own. ShowKitMessageBox picks the owner and the way, the constructor
 * copies the options, and OnInitDialog sets up icon, text, buttons and time-out. The button table
 * from LayoutMessageBoxButtons is kept in the box, and clicks, Enter, Escape and the time-out all
 * look up their answer there. Each of them ends in Finish, which stops the timer, saves the check
 * box and closes the dialog.
 */
#include "qvs_msgbox_dlg.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/stattext.h>
#include <wx/timer.h>
#include <wx/utils.h>

#include <cmath>

#include "kit_colors.h"
#include "kit_draw.h"
#include "kit_layout.h"
#include "kit_sound.h"
#include "kit_wx.h"
#include "message_box.h"
#include "messages.h"
#include "qvs_button.h"
#include "qvs_check_radio.h"
#include "qvs_log.h"
#include "qvs_static.h"
#include "qvs_xlate.h"
#include "tic_timer.h"
#include "wx_window.h"

namespace hvf_ui {
namespace {

using platform::ui::kIdAbort;
using platform::ui::kIdCancel;
using platform::ui::kIdIgnore;
using platform::ui::kIdNo;
using platform::ui::kIdOk;
using platform::ui::kIdRetry;
using platform::ui::kIdYes;
using platform::ui::Rect;

const DlgDef kMessageBoxDef(13638, 13636, 13640, 29004);
const DlgDef kRenameDef(13646, 13644, 13645, 29002);

std::u16string Translated(const std::u16string& text) { return std::u16string(Xlate(text.c_str()).c_str()); }

// The box's icons, drawn: a red stop disc, a blue information disc, a blue question disc, a
// yellow warning triangle.
wxBitmap DrawIcon(int control, int size) {
  // Pixels that no shape covers, such as the corners around a disc, keep this fill colour.
  platform::ui::MemoryCanvas canvas(size, size, 0xFF00FF);
  auto& dc = canvas.Dc();
  auto disc = [&](platform::ui::ColorRef colour) { FillDisc(dc, Rect{0, 0, size, size}, colour); };
  // The stroke width, at least 2 so that small icons stay readable; a size of 32 gives u = 4 and
  // mid = 16.
  const int u = std::max(2, size / 8);
  const int mid = size / 2;
  switch (control) {
    case kMsgBoxIconStop:
      disc(0x2020D0);
      // The cross is a run of small squares stepped along both diagonals; at size 32 the steps go
      // from -8 to 7 around the centre.
      for (int i = -size / 4; i < size / 4; ++i) {
        dc.FillRect(Rect{mid + i - u / 2, mid + i - u / 2, mid + i + u / 2 + 1, mid + i + u / 2 + 1}, 0xFFFFFF);
        dc.FillRect(Rect{mid + i - u / 2, mid - i - u / 2, mid + i + u / 2 + 1, mid - i + u / 2 + 1}, 0xFFFFFF);
      }
      break;
    case kMsgBoxIconInfo:
      disc(0xC06020);
      dc.FillRect(Rect{mid - u / 2, size / 5, mid + u / 2 + 1, size / 5 + u}, 0xFFFFFF);
      dc.FillRect(Rect{mid - u / 2, size * 2 / 5, mid + u / 2 + 1, size * 4 / 5}, 0xFFFFFF);
      break;
    case kMsgBoxIconQuestion: {
      disc(0xC06020);
      // A question mark from bars: top, right side, middle step, stem and dot.
      const int l = mid - size / 6, rr = mid + size / 6;
      dc.FillRect(Rect{l, size / 5, rr, size / 5 + u}, 0xFFFFFF);
      dc.FillRect(Rect{rr - u, size / 5, rr, size / 2}, 0xFFFFFF);
      dc.FillRect(Rect{mid - u / 2, size / 2 - u, rr, size / 2}, 0xFFFFFF);
      dc.FillRect(Rect{mid - u / 2, size / 2 - u, mid + u / 2 + 1, size * 2 / 3}, 0xFFFFFF);
      dc.FillRect(Rect{mid - u / 2, size * 3 / 4, mid + u / 2 + 1, size * 3 / 4 + u}, 0xFFFFFF);
      break;
    }
    case kMsgBoxIconExclamation:
      // The triangle grows by one pixel on each side every second row, from 1 pixel wide at the
      // top to 31 in the last row at size 32.
      for (int row = 0; row < size; ++row) {
        int half = row / 2;
        dc.FillRect(Rect{mid - half, row, mid + half + 1, row + 1}, 0x20C8F0);
      }
      dc.FillRect(Rect{mid - u / 2, size / 3, mid + u / 2 + 1, size * 2 / 3}, 0x000000);
      dc.FillRect(Rect{mid - u / 2, size * 3 / 4, mid + u / 2 + 1, size * 3 / 4 + u}, 0x000000);
      break;
    default:
      break;
  }
  return canvas.Bitmap();
}

// Tracks the quit that reaches the box's own loop.
class OwnLoop : public wxGUIEventLoop {
 public:
  // Only an exit asked for while ending is false counts as a quit from outside; the box's own end
  // sets ending first. Both are passed on, so the loop stops either way.
  void ScheduleExit(int rc) override {
    if (!ending) {
      quitReceived = true;
      quitCode = rc;
    }
    wxGUIEventLoop::ScheduleExit(rc);
  }
  bool ending = false;
  bool quitReceived = false;
  int quitCode = 0;
};

}  // namespace

// The low four bits of the style choose the set of buttons and bits 8 to 11 the default one. An
// index in the result is also the button's place in the dialog, counted from kMsgBoxFirstButton.
MsgBoxButtons LayoutMessageBoxButtons(std::uint32_t style, bool yesToAll, bool noToAll) {
  MsgBoxButtons b;
  auto set = [&](int index, const char16_t* caption, int result) {
    // Replaces the whole record and clears its default mark, so makeDefault has to come after set
    // for the same index.
    b[static_cast<std::size_t>(index)] = MsgBoxButton{result, true, false, caption};
  };
  auto makeDefault = [&](int index) { b[static_cast<std::size_t>(index)].isDefault = true; };
  const std::uint32_t def = style & 0xF00;
  switch (style & 0xF) {
    case 0:
      set(1, u"Close", kIdOk);
      makeDefault(1);
      break;
    case 1:
      set(3, u"OK", kIdOk);
      set(4, u"Cancel", kIdCancel);
      makeDefault(def == 0x100 ? 4 : 3);
      break;
    case 2:
      set(0, u"Abort", kIdAbort);
      set(1, u"Retry", kIdRetry);
      set(2, u"Ignore", kIdIgnore);
      makeDefault(def == 0x100 ? 1 : def == 0x200 ? 2 : 0);
      break;
    case 3:
      set(0, u"Yes", kIdYes);
      set(1, u"No", kIdNo);
      set(2, u"Cancel", kIdCancel);
      if (yesToAll) set(3, u"Yes to All", kIdYesToAll);
      if (noToAll) set(4, u"No to All", kIdNoToAll);
      makeDefault(def == 0x100 ? 1 : def == 0x200 ? 2 : 0);
      if (!noToAll) makeDefault(2);
      break;
    case 4: {
      // Yes and No move to make room for the extra buttons. Style 0x104 with only yesToAll puts
      // Yes to All in 0, Yes in 1 and No in 2, with No as the default; with both extras they are
      // in 0 and 2, and Yes and No stay in 3 and 4.
      int yes = 3, no = 4;
      if (yesToAll && noToAll) {
        set(0, u"Yes to All", kIdYesToAll);
        set(2, u"No to All", kIdNoToAll);
      } else if (yesToAll || noToAll) {
        set(0, yesToAll ? u"Yes to All" : u"No to All", yesToAll ? kIdYesToAll : kIdNoToAll);
        yes = 1;
        no = 2;
      }
      set(yes, u"Yes", kIdYes);
      set(no, u"No", kIdNo);
      makeDefault(def == 0x100 ? no : yes);
      break;
    }
    case 5:
      set(3, u"Retry", kIdRetry);
      set(4, u"Cancel", kIdCancel);
      // With two buttons, any default other than the first means Cancel.
      makeDefault(def != 0 ? 4 : 3);
      break;
    default:
      break;
  }
  return b;
}

// Compares the whole icon field, so an unlisted value such as 0x50 gives 0; OnInitDialog then
// hides all four icons and widens the text.
int MessageBoxIconControl(std::uint32_t style) {
  switch (style & 0xF0) {
    case 0x10: return kMsgBoxIconStop;
    case 0x20: return kMsgBoxIconQuestion;
    case 0x30: return kMsgBoxIconExclamation;
    case 0x40: return kMsgBoxIconInfo;
    default: return 0;
  }
}

// The buttons are locked only when there is also a time-out, since a locked box without one could
// not be closed by the user. The dontShowAgain pointer is not kept, only whether it was given;
// RunKitMessageBox writes the state back.
QvsMessageBoxDlg::QvsMessageBoxDlg(wxWindow* parent, const std::u16string& text, const std::u16string& caption,
                                   std::uint32_t style, const QvsMsgBoxParams& options)
    : CDlgBase(kMessageBoxDef, parent),
      text_(text),
      caption_(caption),
      helpText_(options.helpText.c_str()),
      style_(style),
      timeOut_(options.timeOut),
      yesToAll_(options.yesToAll),
      noToAll_(options.noToAll),
      lock_(options.lockButtons && options.timeOut > 0),
      hasCheckBox_(options.dontShowAgain != nullptr) {
  if (helpText_.empty()) HideHelpTitleButton();
  // The box answers with its own buttons; the title bar offers no Back or Cancel of its own.
  HideBackTitleButton();
  HideSecondCancelButton();
}

// Covers a box destroyed without going through Finish, whose timer callback would otherwise
// outlive its window.
QvsMessageBoxDlg::~QvsMessageBoxDlg() {
  if (timerTarget_) RemoveTicTimerCallback(timerTarget_, kMsgBoxTimeoutCode);
}

bool QvsMessageBoxDlg::OnInitDialog() {
  CDlgBase::OnInitDialog();
  // The title bar keeps no Cancel: the box's own buttons answer.
  GetTitlebar().SetVisible('Z', false);

  const std::uint32_t icon = style_ & 0xF0;
  if (style_ == 0xFFFFFFFFu || icon == 0 || icon == 0x10 || icon == 0x20 || icon == 0x30 || icon == 0x40) wxBell();
  const int iconControl = MessageBoxIconControl(style_);
  for (int id : {kMsgBoxIconStop, kMsgBoxIconInfo, kMsgBoxIconQuestion, kMsgBoxIconExclamation}) {
    wxWindow* w = platform::ui::WindowFromHandle(platform::ui::GetDlgItem(Handle(), id));
    if (!w) continue;
    // Shows the one icon control that fits the style and hides the others; the picture is a square
    // of the control's shorter side.
    if (id == iconControl) {
      if (auto* picture = dynamic_cast<CQvsStatic*>(w))
        picture->SetImage(new wxBitmap(DrawIcon(id, std::min(w->GetSize().x, w->GetSize().y))));
      w->Show();
    } else {
      w->Hide();
    }
  }
  wxWindow* textControl = platform::ui::WindowFromHandle(platform::ui::GetDlgItem(Handle(), kMsgBoxText));
  // Without an icon the text takes the full width less 10 pixels on each side, so a client width
  // of 300 gives 280. This must come before Wrap below, which breaks the lines at the control's
  // current width.
  if (textControl && iconControl == 0) {
    wxRect r = textControl->GetRect();
    textControl->SetSize(10, r.y, GetClientSize().x - 20, r.height);
  }
  SetLabel(ToWxString(caption_));
  SetItemText(kMsgBoxText, text_);
  if (auto* label = dynamic_cast<wxStaticText*>(textControl)) label->Wrap(label->GetSize().x);

  buttons_ = LayoutMessageBoxButtons(style_, yesToAll_, noToAll_);
  CQvsButton* focus = nullptr;
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    // The controls have consecutive ids, so button i of the table belongs to kMsgBoxFirstButton +
    // i; OnCommand reverses this sum.
    auto* button = dynamic_cast<CQvsButton*>(platform::ui::WindowFromHandle(GetItem(kMsgBoxFirstButton + static_cast<int>(i))));
    if (!button) continue;
    const MsgBoxButton& record = buttons_[i];
    button->SetLabel(ToWxString(Translated(record.caption)));
    button->Show(record.shown);
    button->SetNonPlainType(record.isDefault);
    button->Enable(!lock_);
    if (record.shown && record.isDefault) focus = button;
  }
  if (hasCheckBox_) ShowItem(kMsgBoxCheck, true);
  else ShowItem(kMsgBoxCheck, false);
  ShowItem(kMsgBoxStatus, false);
  // Queued so that the focus is set after the initialisation has finished, not in the middle of
  // it.
  if (focus) focus->CallAfter([focus] { focus->SetFocus(); });

  if (timeOut_ > 0) {
    timerTarget_ = platform::ui::MakeWindowTarget(Handle());
    AddTicTimerCallback(timerTarget_, kMsgBoxTimeoutCode, static_cast<std::uint32_t>(timeOut_));
  }
  if (HasCapture()) ReleaseMouse();
  return true;
}

// Looks for Cancel first, then No, then the default button: OK/Cancel gives Cancel, Yes/No gives
// No, and a box with just Close gives that button's kIdOk. A locked box answers 0, which means it
// cannot be dismissed.
int QvsMessageBoxDlg::DismissAnswer() const {
  if (lock_) return 0;
  int fallback = 0;
  for (const MsgBoxButton& b : buttons_) {
    if (!b.shown) continue;
    if (b.result == kIdCancel) return kIdCancel;
  }
  for (const MsgBoxButton& b : buttons_)
    if (b.shown && b.result == kIdNo) return kIdNo;
  for (const MsgBoxButton& b : buttons_)
    if (b.shown && b.isDefault) fallback = b.result;
  return fallback;
}

// The order matters: the timer goes first so that it cannot fire into a closing box, and the check
// box is read while its control still exists. Clearing the target keeps the destructor from
// removing the callback a second time.
void QvsMessageBoxDlg::Finish(int answer) {
  if (timerTarget_) {
    RemoveTicTimerCallback(timerTarget_, kMsgBoxTimeoutCode);
    timerTarget_.reset();
  }
  checkState_ = IsItemChecked(kMsgBoxCheck) != 0;
  EndDialog(answer);
  // A self-deleting box has no holder to destroy it, so it does so itself once it has answered.
  if (selfDeleting_) Destroy();
}

// Ids of the five buttons count as handled even when the button is hidden or locked; other ids are
// left to the caller.
bool QvsMessageBoxDlg::OnCommand(unsigned id, unsigned, platform::ui::LParam) {
  const int index = static_cast<int>(id) - kMsgBoxFirstButton;
  if (index >= 0 && index < 5) {
    const MsgBoxButton& record = buttons_[static_cast<std::size_t>(index)];
    if (record.shown && !lock_) Finish(record.result);
    return true;
  }
  return false;
}

void QvsMessageBoxDlg::OnCancel() {
  // Escape and the title bar's close answer as the box's Cancel would; a box without one
  // ignores them, as a message box does.
  const int answer = DismissAnswer();
  // The second test lets a box with only Close be dismissed, though its answer is kIdOk. For
  // Yes/No the answer would be No, which passes neither test, so Escape does nothing there.
  if (answer != 0 && (answer == kIdCancel || (style_ & 0xF) == 0)) Finish(answer);
}

void QvsMessageBoxDlg::OnOK() {
  // Enter presses the focused button, else the default one.
  for (std::size_t i = 0; i < buttons_.size(); ++i) {
    wxWindow* w = platform::ui::WindowFromHandle(GetItem(kMsgBoxFirstButton + static_cast<int>(i)));
    // The test on w matters: without it a missing control would equal a null focus and its button
    // would count as pressed.
    if (w && w == wxWindow::FindFocus() && buttons_[i].shown && !lock_) return Finish(buttons_[i].result);
  }
  for (const MsgBoxButton& b : buttons_)
    if (b.shown && b.isDefault && !lock_) return Finish(b.result);
}

bool QvsMessageBoxDlg::OnMessage(platform::ui::Message& msg) {
  // Calls Finish directly rather than OnOK, because OnOK refuses while the buttons are locked and
  // a locked box relies on this time-out to close.
  if (msg.id == kTicTimerMessage && static_cast<int>(msg.wParam) == kMsgBoxTimeoutCode) {
    // The time is up: the box closes with its default button's answer.
    int answer = 0;
    for (const MsgBoxButton& b : buttons_)
      if (b.shown && b.isDefault) answer = b.result;
    Finish(answer != 0 ? answer : kIdCancel);
    return true;
  }
  if (msg.id == kMsgBoxSetStatus) {
    // The message carries a pointer to the text, which must stay valid until the message has been
    // handled; null shows an empty status line.
    const auto* text = reinterpret_cast<const char16_t*>(msg.lParam);
    ShowItem(kMsgBoxStatus, true);
    SetItemText(kMsgBoxStatus, text ? text : u"");
    Refresh();
    return true;
  }
  return false;
}

// With selfDeleting the returned pointer is good only until the box answers, so it must not be
// kept; otherwise the caller has to destroy the box. Null means that the box could not be built.
QvsMessageBoxDlg* QvsMessageBoxDlg::CreateModeless(wxWindow* parent, const std::u16string& text,
                                                   const std::u16string& caption, std::uint32_t style, int timeOut,
                                                   bool yesToAll, bool noToAll, bool selfDeleting) {
  QvsMsgBoxParams options(timeOut, yesToAll, noToAll);
  auto* box = new QvsMessageBoxDlg(parent, text, caption, style, options);
  box->selfDeleting_ = selfDeleting;
  // Ends a menu that is being tracked, so that it does not stay open beside the new box.
  QvsEndMenu();
  if (!box->CDlgBase::CreateModeless()) return nullptr;  // the builder destroyed it
  box->Raise();
  box->Update();
  return box;
}

// The check state was saved by Finish and is copied out before the box is destroyed. When the box
// could not be built, the caller's flag is left as it was.
int RunKitMessageBox(wxWindow* owner, const std::u16string& text, const std::u16string& caption, std::uint32_t style,
                     const QvsMsgBoxParams& options) {
  auto* box = new QvsMessageBoxDlg(owner, text, caption, style, options);
  int answer = box->DoModal();
  if (answer < 0) return kIdCancel;  // the builder destroyed the box
  if (options.dontShowAgain) *options.dontShowAgain = box->CheckBoxState();
  box->Destroy();
  return answer;
}

int ShowKitMessageBox(platform::ui::WindowHandle parent, const std::u16string& text, const std::u16string& caption,
                      std::uint32_t style, const QvsMsgBoxParams& options) {
  PlayKitSound(options.sound);
  // The modeless answer is fixed and says nothing about the user's choice. The box deletes itself
  // because its pointer is dropped here, and only the style and the time-out are handed on to it.
  if (options.modeless) {
    wxWindow* owner = platform::ui::WindowFromHandle(parent);
    if (!owner && wxTheApp) owner = wxTheApp->GetTopWindow();
    QvsMessageBoxDlg::CreateModeless(owner, text, caption, style, options.timeOut, false, false, true);
    return kIdCancel;
  }
  // A modal box prefers the topmost open dialog to the given parent, which serves only when there
  // is no such dialog.
  wxWindow* owner = platform::ui::WindowFromHandle(GetTopOpenDialogOrOwner());
  if (!owner) owner = platform::ui::WindowFromHandle(parent);
  return RunKitMessageBox(owner, text, caption, style, options);
}

// The box is made without self-deletion, since its answer and its buttons are still read after it
// has closed. Of the options, only the two "to All" flags are used.
int QvsMessageBoxOwnLoop(const char16_t* text, const char16_t* caption, std::uint32_t style,
                         const QvsMsgBoxParams& options) {
  wxWindow* owner = platform::ui::WindowFromHandle(GetTopOpenDialogOrOwner());
  QvsMessageBoxDlg* box = QvsMessageBoxDlg::CreateModeless(owner, text ? text : u"", caption ? caption : u"", style, 0,
                                                           options.yesToAll, options.noToAll, false);
  if (!box) return kIdCancel;
  OwnLoop loop;
  int answer = 0;
  bool quit = false;
  {
    // The activator is confined to this block, so the outer loop is active again by the time
    // GetActive is called below to pass a quit on.
    wxEventLoopActivator activate(&loop);
    // The box ends the loop when it has an answer.
    wxTimer watch;
    watch.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
      // Polled every 20 ms. The ending flag is set before ScheduleExit, or OwnLoop would record
      // the box's own end as a quit; it also keeps later ticks from asking again.
      if (box->EndedWith() != 0 && !loop.ending) {
        loop.ending = true;
        loop.ScheduleExit(0);
      }
    });
    watch.Start(20);
    loop.Run();
    watch.Stop();
    answer = box->EndedWith();
    // A quit is passed on only if the box had no answer when the loop ended.
    quit = loop.quitReceived && answer == 0;
  }
  if (answer == 0) {
    // A quit ended the loop: the box answers as dismissed (else by its default button), and the
    // quit goes on to the loop outside.
    answer = box->DismissAnswer();
    if (answer == 0)
      for (const MsgBoxButton& b : box->Buttons())
        if (b.shown && b.isDefault) answer = b.result;
    if (answer == 0) answer = kIdCancel;
  }
  if (owner) owner->Refresh();
  box->Destroy();
  if (quit) {
    if (wxEventLoopBase* outer = wxEventLoopBase::GetActive()) {
      // The same exit code goes to the loop outside, so the quit continues there after this call
      // returns.
      if (outer->IsRunning()) outer->ScheduleExit(loop.quitCode);
    }
  }
  return answer;
}

QvsRenameDlg::QvsRenameDlg(wxWindow* parent, std::u16string& text, const std::u16string& caption)
    : CDlgBase(kRenameDef, parent), text_(text), caption_(caption) {
  HideHelpTitleButton();
  UseOkTitleButton();
  UseCancelTitleButton();
}

bool QvsRenameDlg::OnInitDialog() {
  CDlgBase::OnInitDialog();
  SetItemText(20085, text_);
  // An empty caption leaves the title the dialog already has.
  if (!caption_.empty()) SetLabel(ToWxString(caption_));
  return true;
}

// The text is taken over only here, before the base class closes the dialog, so cancelling leaves
// text_ unchanged. It is taken as typed, even when empty.
void QvsRenameDlg::OnOK() {
  text_ = GetItemText(20085);
  CDlgBase::OnOK();
}

}  // namespace hvf_ui
