/*
 * Shows message boxes and text prompts through whichever service is installed, with the wx dialogs
 * as the fallback. One mutex-guarded slot holds both services; callers take a shared pointer out
 * of it and use the service after the lock is released. Style bits become an ordered list of
 * result ids, and default choices and wx answers are both worked out as positions in that list.
 * The scripted service opens no dialogs and works from its own queues under its own mutex.
 */
#include "message_box.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dialog.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/msgdlg.h>
#include <wx/richmsgdlg.h>
#include <wx/textdlg.h>
#include <wx/window.h>

#include "utf.h"
#include "wx_window.h"

namespace platform::ui {
namespace {

wxString ToWx(std::u16string_view s) { return wxString::FromUTF8(text::U8(s)); }
std::u16string FromWx(const wxString& s) { return text::U16(s.utf8_string()); }

// `installed` stays null until a service is set. `wx` is made once and kept, so clearing
// `installed` is enough to fall back to it.
struct ServiceSlot {
  std::mutex mutex;
  std::shared_ptr<MessageBoxService> installed;
  std::shared_ptr<MessageBoxService> wx = std::make_shared<WxMessageBoxService>();
};

ServiceSlot& Slot() {
  static ServiceSlot* slot = new ServiceSlot;
  return *slot;
}

// Tries the handle first, then the top-level window around the active one, then the application's
// top window. A handle that yields no window thus still gets a parent where one exists; without an
// application the result can be null.
wxWindow* OwnerWindow(WindowHandle owner) {
  if (wxWindow* w = WindowFromHandle(owner)) return w;
  if (wxWindow* active = wxGetActiveWindow()) return wxGetTopLevelParent(active);
  return wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
}

const char* ButtonLabel(int id) {
  switch (id) {
    case kIdOk: return "&OK";
    case kIdCancel: return "&Cancel";
    case kIdAbort: return "&Abort";
    case kIdRetry: return "&Retry";
    case kIdIgnore: return "&Ignore";
    case kIdYes: return "&Yes";
    case kIdNo: return "&No";
    default: return "";
  }
}

// wx's message dialogs can only run modally, so a modeless box is a small dialog of its own
// that any of its buttons (or closing it) ends.
void ShowModelessBox(const MessageBoxRequest& request, const std::vector<int>& buttons) {
  auto* box = new wxDialog(OwnerWindow(request.owner), wxID_ANY, ToWx(request.caption));
  auto* column = new wxBoxSizer(wxVERTICAL);
  column->Add(new wxStaticText(box, wxID_ANY, ToWx(request.text)), 0, wxALL, 12);
  auto* row = new wxBoxSizer(wxHORIZONTAL);
  // Offsetting by wxID_HIGHEST keeps the small result ids out of wx's stock id range: kIdNo (7)
  // becomes wxID_HIGHEST + 7.
  for (int id : buttons) row->Add(new wxButton(box, wxID_HIGHEST + id, ButtonLabel(id)), 0, wxALL, 4);
  column->Add(row, 0, wxALIGN_RIGHT | wxALL, 8);
  box->SetSizerAndFit(column);
  // Button events travel up to the parent, so one handler on the dialog covers the whole row.
  // Which button was pressed goes unrecorded, since Show answers kIdCancel without waiting.
  box->Bind(wxEVT_BUTTON, [box](wxCommandEvent&) { box->Destroy(); });
  box->Bind(wxEVT_CLOSE_WINDOW, [box](wxCloseEvent&) { box->Destroy(); });
  box->Show();
}

}  // namespace

std::vector<int> MessageBoxButtons(std::uint32_t style) {
  switch (style & kMbTypeMask) {
    case kMbOk: return {kIdOk};
    case kMbOkCancel: return {kIdOk, kIdCancel};
    case kMbAbortRetryIgnore: return {kIdAbort, kIdRetry, kIdIgnore};
    case kMbYesNoCancel: return {kIdYes, kIdNo, kIdCancel};
    case kMbYesNo: return {kIdYes, kIdNo};
    case kMbRetryCancel: return {kIdRetry, kIdCancel};
    default: return {};
  }
}

int DefaultButtonResult(std::uint32_t style) {
  std::vector<int> buttons = MessageBoxButtons(style);
  if (buttons.empty()) return kIdCancel;
  // The default-button bits hold a zero-based index: style 0x104 is Yes/No with index 1, giving
  // kIdNo (7). Style 0x301 asks for index 3 among two buttons, so the first, kIdOk, is taken.
  std::size_t index = (style & kMbDefMask) >> 8;
  return buttons[index < buttons.size() ? index : 0];
}

std::shared_ptr<MessageBoxService> GetMessageBoxService() {
  ServiceSlot& slot = Slot();
  std::lock_guard lock(slot.mutex);
  // The returned copy keeps the service alive for the caller even if another thread replaces it
  // meanwhile.
  return slot.installed ? slot.installed : slot.wx;
}

std::shared_ptr<MessageBoxService> SetMessageBoxService(std::shared_ptr<MessageBoxService> service) {
  ServiceSlot& slot = Slot();
  std::lock_guard lock(slot.mutex);
  // The old value is null when the wx service was in use; handing that null back later restores
  // the same state.
  return std::exchange(slot.installed, std::move(service));
}

MessageBoxAnswer WxMessageBoxService::Show(const MessageBoxRequest& request) {
  // wx offers OK, Cancel, Yes and No buttons; Abort/Retry/Ignore and Retry/Cancel ride on them
  // with their own labels, and the answers are mapped back.
  std::vector<int> buttons = MessageBoxButtons(request.style);
  if (buttons.empty()) buttons = {kIdOk};
  const std::uint32_t type = request.style & kMbTypeMask;
  const bool threeButtons = buttons.size() == 3;
  long style = threeButtons ? (wxYES_NO | wxCANCEL) : buttons.size() == 2 && type != kMbYesNo ? (wxOK | wxCANCEL)
               : type == kMbYesNo                   ? wxYES_NO
                                                    : wxOK;
  switch (request.style & kMbIconMask) {
    case kMbIconHand: style |= wxICON_ERROR; break;
    case kMbIconQuestion: style |= wxICON_QUESTION; break;
    case kMbIconExclamation: style |= wxICON_WARNING; break;
    case kMbIconAsterisk: style |= wxICON_INFORMATION; break;
    default: break;  // no icon (wxICON_NONE trips an assertion in the generic dialog)
  }
  int defaultResult = DefaultButtonResult(request.style);
  std::size_t defaultIndex = 0;
  while (buttons[defaultIndex] != defaultResult) ++defaultIndex;
  // wx names its default by button role, so the second position is No in a Yes/No style and Cancel
  // in an OK/Cancel style. Style 0x102 (Abort/Retry/Ignore, second button) sets wxNO_DEFAULT,
  // because Retry sits on No.
  if (defaultIndex == 1) style |= (style & wxYES_NO) ? wxNO_DEFAULT : wxCANCEL_DEFAULT;
  if (defaultIndex == 2) style |= wxCANCEL_DEFAULT;

  auto labelled = [&](wxRichMessageDialog& box) {
    if (type == kMbAbortRetryIgnore) box.SetYesNoCancelLabels("&Abort", "&Retry", "&Ignore");
    if (type == kMbRetryCancel) box.SetOKCancelLabels("&Retry", wxID_CANCEL);
    if (!request.checkBoxText.empty()) box.ShowCheckBox(ToWx(request.checkBoxText));
  };
  if (request.modeless) {
    ShowModelessBox(request, buttons);
    return MessageBoxAnswer{kIdCancel, false};
  }
  wxRichMessageDialog dialog(OwnerWindow(request.owner), ToWx(request.text), ToWx(request.caption), style);
  labelled(dialog);
  const int pressed = dialog.ShowModal();
  MessageBoxAnswer answer;
  answer.checked = dialog.IsCheckBoxChecked();
  // Turns the wx answer into a position in `buttons`. Cancel stands for the last button whatever
  // their number: for Abort/Retry/Ignore it gives position 2 and kIdIgnore (5), for Retry/Cancel
  // position 1 and kIdCancel (2), for a lone OK position 0 and kIdOk.
  const int position = pressed == wxID_YES || pressed == wxID_OK ? 0
                       : pressed == wxID_NO                      ? 1
                       : pressed == wxID_CANCEL                  ? static_cast<int>(buttons.size()) - 1
                                                                 : -1;
  answer.button = position >= 0 ? buttons[static_cast<std::size_t>(position)] : kIdCancel;
  return answer;
}

std::optional<std::u16string> WxMessageBoxService::Prompt(const PromptRequest& request) {
  wxTextEntryDialog dialog(OwnerWindow(request.owner), ToWx(request.label), ToWx(request.caption),
                           ToWx(request.initial));
  if (dialog.ShowModal() != wxID_OK) return std::nullopt;
  return FromWx(dialog.GetValue());
}

void ScriptedMessageBoxService::QueueAnswer(int button, bool checked) {
  std::lock_guard lock(mutex_);
  answers_.push_back(MessageBoxAnswer{button, checked});
}

void ScriptedMessageBoxService::QueuePromptAnswer(std::optional<std::u16string> answer) {
  std::lock_guard lock(mutex_);
  promptAnswers_.push_back(std::move(answer));
}

MessageBoxAnswer ScriptedMessageBoxService::Show(const MessageBoxRequest& request) {
  std::lock_guard lock(mutex_);
  boxes_.push_back(request);
  if (answers_.empty()) {
    ++unscripted_;
    // Matches the wx service, which answers kIdCancel to a modeless box. A queued answer, when
    // there is one, is used for modeless boxes too.
    return MessageBoxAnswer{request.modeless ? kIdCancel : DefaultButtonResult(request.style), false};
  }
  MessageBoxAnswer answer = answers_.front();
  answers_.pop_front();
  return answer;
}

std::optional<std::u16string> ScriptedMessageBoxService::Prompt(const PromptRequest& request) {
  std::lock_guard lock(mutex_);
  prompts_.push_back(request);
  if (promptAnswers_.empty()) {
    ++unscripted_;
    return request.initial;
  }
  // A queued nullopt is an answer in its own right, a cancelled prompt, and differs from the empty
  // queue above, which gives the initial text.
  auto answer = std::move(promptAnswers_.front());
  promptAnswers_.pop_front();
  return answer;
}

std::vector<MessageBoxRequest> ScriptedMessageBoxService::Boxes() const {
  std::lock_guard lock(mutex_);
  return boxes_;
}

std::vector<PromptRequest> ScriptedMessageBoxService::Prompts() const {
  std::lock_guard lock(mutex_);
  return prompts_;
}

int ScriptedMessageBoxService::UnscriptedCount() const {
  std::lock_guard lock(mutex_);
  return unscripted_;
}

std::size_t ScriptedMessageBoxService::PendingAnswers() const {
  std::lock_guard lock(mutex_);
  return answers_.size() + promptAnswers_.size();
}

}  // namespace platform::ui
