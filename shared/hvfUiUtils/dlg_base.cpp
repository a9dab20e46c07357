#include "dlg_base.h"

#include <wx/dcbuffer.h>
#include <wx/ctrlsub.h>
#include <wx/listctrl.h>
#include <wx/window.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/treectrl.h>

#include "dialog_builder.h"
#include "kit_bitmaps.h"
#include "kit_colors.h"
#include "kit_layout.h"
#include "kit_painter.h"
#include "kit_wx.h"
#include "messages.h"
#include "qvs_button.h"
#include "qvs_check_radio.h"
#include "qvs_combo.h"
#include "qvs_edit.h"
#include "qvs_log.h"
#include "qvs_tree.h"
#include "qvs_xlate.h"
#include "wnd_funcs.h"
#include "wx_window.h"
#include "xlate_wnd.h"

namespace hvf_ui {
namespace {

using platform::ui::ControlTemplate;
using platform::ui::Message;
using platform::ui::WindowHandle;

constexpr std::uint32_t kBsTypeMask = 0xF;
constexpr std::uint32_t kWsGroup = 0x00020000;

wxWindow* MakeKitButton(wxWindow* parent, const ControlTemplate& c, const platform::ui::Rect& px) {
  const wxPoint pos(px.left, px.top);
  const wxSize size(px.Width(), px.Height());
  const std::uint32_t type = c.style & kBsTypeMask;
  switch (type) {
    case 0x0: case 0x1: {
      auto* button = new CQvsButton(parent, c.id, ToWxString(c.text), pos, size, 1);
      button->SetFocusStyle(2);
      button->SetNonPlainType(type != 0);
      return button;
    }
    case 0x2: case 0x3: case 0x4: case 0x5: case 0x6: case 0x9:
      return new CQvsCheckRadioButton(parent, c.id, ToWxString(c.text), pos, size, static_cast<int>(type),
                                      (c.style & kWsGroup) != 0);
    default:
      return platform::ui::CreateStandardControl(parent, c, px);
  }
}

wxWindow* MakeKitEdit(wxWindow* parent, const ControlTemplate& c, const platform::ui::Rect& px) {
  long style = 0;
  if (c.style & 0x4) style |= wxTE_MULTILINE;
  if (c.style & 0x20) style |= wxTE_PASSWORD;
  if (c.style & 0x800) style |= wxTE_READONLY;
  return new CQvsEdit(parent, c.id, ToWxString(c.text), wxPoint(px.left, px.top), wxSize(px.Width(), px.Height()), style);
}

wxWindow* MakeKitTree(wxWindow* parent, const ControlTemplate& c, const platform::ui::Rect& px) {
  return new CQvsCheckTriStateTreeCtrl(parent, c.id, wxPoint(px.left, px.top), wxSize(px.Width(), px.Height()));
}

void ColourChildren(wxWindow* dialog) {
  for (wxWindow* child : dialog->GetChildren()) {
    if (dynamic_cast<wxTextCtrl*>(child) || dynamic_cast<wxListCtrl*>(child) ||
        dynamic_cast<wxTreeCtrl*>(child) || dynamic_cast<wxControlWithItems*>(child)) {
      child->SetBackgroundColour(ToWxColour(QvsGetColor(2)));
      child->SetForegroundColour(ToWxColour(QvsGetColor(3)));
    } else if (!dynamic_cast<CQvsButton*>(child) && !dynamic_cast<CQvsCheckRadioButton*>(child)) {
      child->SetForegroundColour(ToWxColour(QvsGetColor(1)));
    }
  }
}

}  // namespace

DlgDef::DlgDef(std::uint32_t layout0, std::uint32_t layout1, std::uint32_t layout2, std::uint32_t layout3) {
  pairs[0].id = layout0;
  pairs[1].id = layout3;
  pairs[2].id = layout1;
  pairs[3].id = layout2;
}

std::uint32_t DlgDef::GetTemplateId(int layout) const {
  switch (layout) {
    case 0: return pairs[0].id;
    case 3: return pairs[1].id;
    case 1: return pairs[2].id;
    default: return pairs[3].id;
  }
}

CDlgBase::CDlgBase(const DlgDef& def, wxWindow* parent, bool counts, std::u16string module)
    : countsDepth(counts), dlgDef(def), currentLayout(GetUiLayout()), resourceModule(std::move(module)),
      parentWindow_(parent) {}

CDlgBase::~CDlgBase() { OnDestroyWindow(); }

bool CDlgBase::Destroy() {
  OnDestroyWindow();
  return wxDialog::Destroy();
}

void CDlgBase::UseOkTitleButton() {
  okTitleButton = true;
  applyTitleButton = backTitleButton = backTitleButtonAlways = okTitleButtonAlt = secondCancel = false;
}

void CDlgBase::UseCancelTitleButton() {
  cancelOnRight = true;
  secondCancel = false;
}

void CDlgBase::SetTitle(const std::u16string& text) {
  SetLabel(ToWxString(text));
  if (showTitleText) titlebar_.SetTitleText(u"");
  Refresh();
}

bool CDlgBase::Build() {
  if (built_) return true;
  currentLayout = GetUiLayout();
  const auto& store = platform::ui::ResourceStore::Global();
  if (!store.HasModule(resourceModule)) platform::ui::LoadModuleResources(resourceModule);
  const platform::ui::DialogTemplate* tmpl = store.FindDialog(resourceModule, dlgDef.GetTemplateId(currentLayout));
  if (!tmpl) {
    QVS_DBGCHK("CDlgBase: no dialog template for the layout");
    return false;
  }
  platform::ui::DialogBuilder builder;
  builder.SetClassFactory(u"button", MakeKitButton);
  builder.SetClassFactory(u"SysTreeView32", MakeKitTree);
  builder.SetClassFactory(u"edit", MakeKitEdit);
  platform::ui::DialogTemplate kitTemplate = *tmpl;
  kitTemplate.style &= ~0x00C00000u;  // the kit draws its own caption
  if (!builder.Build(this, parentWindow_, kitTemplate)) return false;
  built_ = true;
  handle_ = platform::ui::HandleOf(this);
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  SetBackgroundColour(ToWxColour(QvsGetColor(0)));
  Bind(wxEVT_PAINT, &CDlgBase::OnPaintEvent, this);
  Bind(wxEVT_CHAR_HOOK, &CDlgBase::HandleCharHook, this);
  Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
    // The title bar spans the client width.
    if (titlebar_.IsAttached()) {
      titlebar_.SetRect(platform::ui::Rect{0, 0, e.GetSize().x, GetTitlebarHeight()});
      titlebar_.CreateControls();
    }
    Refresh();
    e.Skip();
  });
  for (wxWindow* child : GetChildren()) child->Bind(wxEVT_KEY_UP, &CDlgBase::HandleKeyUp, this);
  platform::ui::SetMessageHandler(handle_, [this](Message& msg) { return HandleMessage(msg); });
  return OnInitDialog();
}

bool CDlgBase::OnInitDialog() {
  if (countsDepth) dialogDepth = ChangeDialogDepth(true);
  // Nesting.
  if (notNested) {
    nested = false;
    backTitleButton = true;
  } else {
    nested = nestedPreset >= 0 ? nestedPreset != 0 : IsNestedInKitDialog();
  }
  if (nested) backTitleButton = false;

  // The controls move below the title bar.
  const int barHeight = GetTitlebarHeight();
  for (wxWindow* child : GetChildren()) {
    wxPoint at = child->GetPosition();
    child->Move(at.x, at.y + barHeight);
  }
  wxSize client = GetClientSize();
  SetClientSize(client.x, client.y + barHeight);

  if (!notTracked) RegisterOpenDialog(handle_);
  XlateWnd(handle_);
  AddTitleButtons();
  titlebar_.Attach(this, 0);
  titlebar_.SetRect(platform::ui::Rect{0, 0, client.x, barHeight});
  titlebar_.CreateControls();
  const wxFont font = ToWxFont(GetKitDialogFont());
  SetFont(font);
  for (wxWindow* child : GetChildren()) child->SetFont(font);
  ColourChildren(this);
  if (menuTitleButton) {
    AppendTitleMenuSeparator();
    AppendTitleMenuItem(Xlate(u"Help").c_str(), kCmdHelp);
  }
  // Position over the owner (else the parent).
  wxWindow* owner = platform::ui::WindowFromHandle(GetDialogOwnerWindow());
  if (!owner) owner = parentWindow_;
  if (owner) Move(owner->GetScreenPosition());
  CallAfter([this] {
    if (!destroyed_) OnDeferredInit();
  });
  return true;
}

void CDlgBase::AddTitleButtons() {
  const int layout = currentLayout;
  if (secondCancel && (okTitleButton || okTitleButtonAlt)) QVS_DBGCHK("CDlgBase: inconsistent title-bar options");
  const int sideKey = (cancelOnRight || secondCancel) ? 'Y' : 'Z';
  if (okTitleButton) titlebar_.AddButton(sideKey, u"", kIdOkCommand, LayoutBitmap(kBmpOk, layout));
  if (applyTitleButton) titlebar_.AddButton(sideKey, u"", kCmdApply, LayoutBitmap(kBmpApply, layout));
  if (okTitleButtonAlt)
    titlebar_.AddButton((!cancelOnRight && !secondCancel) ? 'Z' : 'Y', u"", kIdOkCommand, LayoutBitmap(kBmpOk, layout));
  if (cancelOnRight) {
    titlebar_.AddButton('Z', u"", kIdCancelCommand, LayoutBitmap(kBmpCancelRight, layout));
  } else {
    if ((backTitleButton || backTitleButtonAlways) && !titlebar_.HasSlot('Z'))
      titlebar_.AddButton('Z', u"", kCmdBack, LayoutBitmap(kBmpBack, layout));
    if (secondCancel && dialogDepth > 2) titlebar_.AddButton('Y', u"", kIdCancelCommand, LayoutBitmap(kBmpCancel, layout));
  }
  if (!titlebar_.HasSlot('Z') && !titlebar_.HasSlot('Y'))
    titlebar_.AddButton('Z', u"", kIdCancelCommand, LayoutBitmap(kBmpCancel, layout));
  if (menuTitleButton) titlebar_.AddMenuButton('A', u"", kCmdTitleMenu, LayoutBitmap(kBmpMenu, layout));
  if (showTitleText) titlebar_.SetLabel('B', u"");
}

void CDlgBase::AppendTitleMenuItem(const std::u16string& text, int id) {
  KitMenu* menu = titlebar_.ButtonMenu('A');
  if (!menu) return;
  int help = titlebar_.FindMenuItem('A', kCmdHelp);
  int at = help < 0 ? -1 : (help > 0 && menu->IsSeparator(static_cast<std::size_t>(help - 1)) ? help - 1 : help);
  titlebar_.InsertMenuItem('A', text, id, at);
}

void CDlgBase::AppendTitleMenuSeparator() {
  KitMenu* menu = titlebar_.ButtonMenu('A');
  if (!menu) return;
  int help = titlebar_.FindMenuItem('A', kCmdHelp);
  int at = help < 0 ? -1 : (help > 0 && menu->IsSeparator(static_cast<std::size_t>(help - 1)) ? help - 1 : help);
  titlebar_.InsertMenuSeparator('A', at);
}

int CDlgBase::DoModal() {
  WindowHandle focused = platform::ui::HandleOf(wxWindow::FindFocus());
  QvsEndMenu();
  if (!Build()) return -1;
  modal_ = true;
  int id = ShowModal();
  modal_ = false;
  if (parentWindow_ && platform::ui::IsWindow(focused))
    platform::ui::PostMessage(platform::ui::HandleOf(parentWindow_), platform::ui::kWmNextDlgCtl,
                              static_cast<platform::ui::WParam>(focused), 1);
  return id;
}

bool CDlgBase::CreateModeless() {
  QvsEndMenu();
  if (!Build()) return false;
  Show();
  Raise();
  return true;
}

void CDlgBase::EndDialog(int id) {
  if (modal_ && IsModal()) {
    EndModal(id);
  } else {
    endedWith_ = id;
    Hide();
  }
}

void CDlgBase::OnOK() {
  result = 4;
  EndDialog(kIdOkCommand);
}

void CDlgBase::OnCancel() {
  result = 1;
  EndDialog(kIdCancelCommand);
}

void CDlgBase::OnBack() {
  result = 4;
  platform::ui::SendMessage(handle_, platform::ui::kWmCommand, platform::ui::MakeWParam(kIdCancelCommand, 1), 0);
  wxWindow* target = parentWindow_;
  if (target) platform::ui::PostMessage(platform::ui::HandleOf(target), platform::ui::kWmCommand, kCmdBack,
                                        platform::ui::ToLParam(platform::ui::HandleOf(target)));
}

int CDlgBase::OnKeyEnter() {
  for (int id : {kIdOkCommand, kCmdApply, kCmdBack}) {
    if (platform::ui::GetDlgItem(handle_, id) != WindowHandle::kNull || titlebar_.IsCommandOfButton(id)) {
      platform::ui::PostMessage(handle_, platform::ui::kWmCommand, platform::ui::MakeWParam(static_cast<unsigned>(id), 0), 0);
      return 1;
    }
  }
  platform::ui::PostMessage(handle_, platform::ui::kWmCommand, platform::ui::MakeWParam(kIdOkCommand, 0), 0);
  return 1;
}

bool CDlgBase::IsNestedInKitDialog() {
  for (wxWindow* w = parentWindow_; w; w = w->GetParent()) {
    platform::ui::LResult answer = platform::ui::SendMessage(platform::ui::HandleOf(w), kMsgIsKitDialog);
    if (answer > 0) return true;
  }
  return false;
}

void CDlgBase::ShowTitleMenu() { titlebar_.ShowButtonMenu('A', 0, false); }

bool CDlgBase::OnCommand(unsigned, unsigned, platform::ui::LParam) { return false; }
bool CDlgBase::OnMessage(platform::ui::Message&) { return false; }

bool CDlgBase::HandleMessage(Message& msg) {
  switch (msg.id) {
    case kMsgIsKitDialog:
      msg.result = 1;
      return true;
    case kMsgEditFocus:
      if (msg.wParam) lastFocusedEdit = platform::ui::HandleFromLParam(msg.lParam);
      return true;
    case kMsgLayoutApplied:
      OnLayoutApplied();
      return true;
    case platform::ui::kWmHelp:
      platform::ui::PostMessage(handle_, platform::ui::kWmCommand, kCmdHelp, 0);
      return true;
    case platform::ui::kWmCommand: {
      const unsigned id = platform::ui::LowWord(msg.wParam);
      const unsigned code = platform::ui::HighWord(msg.wParam);
      if (OnCommand(id, code, msg.lParam)) return true;
      switch (static_cast<int>(id)) {
        case kIdOkCommand: OnOK(); return true;
        case kIdCancelCommand: OnCancel(); return true;
        case kCmdTitleMenu: ShowTitleMenu(); return true;
        case kCmdBack: OnBack(); return true;
        case kCmdApply:
          platform::ui::SendMessage(handle_, platform::ui::kWmCommand, platform::ui::MakeWParam(kIdOkCommand, 1), 0);
          if (forwardApply) {
            result = 4;
            if (parentWindow_)
              platform::ui::PostMessage(platform::ui::HandleOf(parentWindow_), platform::ui::kWmCommand, kCmdBack, 0);
          }
          return true;
        case kCmdCalculator: OnCalculatorButton(); return true;
        default: return false;
      }
    }
    default:
      return OnMessage(msg);
  }
}

void CDlgBase::HandleCharHook(wxKeyEvent& event) {
  if (IsComboListDropped()) {  // the dropped list's combo box takes every key
    event.Skip();
    return;
  }
  const int key = event.GetKeyCode();
  int consumed = 0;
  bool known = true;
  switch (key) {
    case WXK_RETURN: case WXK_NUMPAD_ENTER: consumed = OnKeyEnter(); break;
    case WXK_CONTROL: ctrlDown = true; consumed = 1; break;
    case WXK_ESCAPE:
      consumed = OnKeyEscape();
      if (!consumed) {
        // As a dialog does: Escape is the Cancel command.
        platform::ui::SendMessage(handle_, platform::ui::kWmCommand, platform::ui::MakeWParam(kIdCancelCommand, 0), 0);
        consumed = 1;
      }
      break;
    case WXK_LEFT: consumed = OnKeyLeft(); break;
    case WXK_RIGHT: consumed = OnKeyRight(); break;
    case WXK_UP: consumed = ctrlDown || event.ControlDown() ? OnCtrlKeyUp() : OnKeyUp(); break;
    case WXK_DOWN: consumed = ctrlDown || event.ControlDown() ? OnCtrlKeyDown() : OnKeyDown(); break;
    case '+': case '=': consumed = OnKeyPlus(); break;
    case '-': consumed = OnKeyMinus(); break;
    default:
      if (key >= WXK_F1 && key <= WXK_F9) consumed = OnKeyF(key - WXK_F1 + 1);
      else known = false;
  }
  if (!known || !consumed) keyFlag = false;
  if (!consumed) event.Skip();
}

void CDlgBase::HandleKeyUp(wxKeyEvent& event) {
  int consumed = 0;
  switch (event.GetKeyCode()) {
    case WXK_SHIFT: shiftDown = false; break;
    case WXK_CONTROL: ctrlDown = false; break;
    case WXK_LEFT: consumed = OnKeyLeftReleased(); break;
    case WXK_UP: consumed = OnKeyUpReleased(); break;
    case WXK_RIGHT: consumed = OnKeyRightReleased(); break;
    case WXK_DOWN: consumed = OnKeyDownReleased(); break;
    default: break;
  }
  if (!consumed) event.Skip();
}

void CDlgBase::PaintDialog(platform::ui::DrawContext& dc) {
  const wxSize size = GetClientSize();
  EraseKitBackground(dc, platform::ui::Rect{0, 0, size.x, size.y});
  titlebar_.Paint(dc, FromWxString(GetLabel()));
}

void CDlgBase::OnPaintEvent(wxPaintEvent&) {
  wxAutoBufferedPaintDC paint(this);
  platform::ui::DrawContext dc(paint);
  PaintDialog(dc);
}

void CDlgBase::OnDestroyWindow() {
  if (destroyed_ || !built_) return;
  destroyed_ = true;
  if (!notTracked) UnregisterOpenDialog(handle_);
  if (countsDepth) ChangeDialogDepth(false);
}

WindowHandle CDlgBase::GetItem(int id, bool report) const {
  WindowHandle item = platform::ui::GetDlgItem(handle_, id);
  if (item == WindowHandle::kNull) {
    QvsLogPrintf(u"GetDlgItem failed for window:'%ls' and ID:%u", FromWxString(GetLabel()).c_str(), static_cast<unsigned>(id));
    if (report) QVS_DBGCHK("GetDlgItem failed");
  }
  return item;
}

void CDlgBase::SetItemText(int id, const std::u16string& text) {
  WindowHandle item = GetItem(id, true);
  if (item != WindowHandle::kNull) platform::ui::SetWindowText(item, text);
}

std::u16string CDlgBase::GetItemText(int id) const {
  WindowHandle item = GetItem(id, true);
  return item == WindowHandle::kNull ? std::u16string() : platform::ui::GetWindowText(item);
}

void CDlgBase::EnableItem(int id, bool enable) {
  if (wxWindow* w = platform::ui::WindowFromHandle(GetItem(id, true))) w->Enable(enable);
}

void CDlgBase::ShowItem(int id, bool show) {
  if (wxWindow* w = platform::ui::WindowFromHandle(GetItem(id, false))) w->Show(show);
}

int CDlgBase::IsItemChecked(int id) const {
  WindowHandle item = GetItem(id, true);
  return item == WindowHandle::kNull ? 0 : static_cast<int>(platform::ui::SendMessage(item, kBmGetCheck));
}

void CDlgBase::FocusItem(int id) {
  WindowHandle item = GetItem(id, true);
  if (wxWindow* w = platform::ui::WindowFromHandle(item)) w->CallAfter([w] { w->SetFocus(); });
}

int CDlgBase::MessageBox(const char16_t* text, const char16_t* caption, std::uint32_t type,
                         const QvsMsgBoxParams& params) {
  QvsMsgBoxParams options = params;
  return QvsMessageBoxEx(handle_, text, caption, type, options);
}

CPropPgDlgBase::CPropPgDlgBase(const DlgDef& def, wxWindow* parent, std::u16string module)
    : CDlgBase(def, parent, false, std::move(module)) {
  HideHelpTitleButton();
  HideTitleText();
}

bool CPropPgDlgBase::CreatePage() { return CreateModeless(); }

bool CPropPgDlgBase::OnInitDialog() {
  HostNoticeBeginSent(1);
  XlateWnd(Handle());
  const wxFont font = ToWxFont(GetKitDialogFont());
  SetFont(font);
  for (wxWindow* child : GetChildren()) child->SetFont(font);
  CallAfter([this] { SetFocus(); });
  return true;
}

int CPropPgDlgBase::OnKeyEscape() {
  wxWindow* parent = GetParent();
  if (!parent) return 0;
  platform::ui::SendMessage(platform::ui::HandleOf(parent), platform::ui::kWmCommand,
                            platform::ui::MakeWParam(kIdCancelCommand, 1), 0);
  return 1;
}

bool CPropPgDlgBase::OnActivatePage() {
  HostNoticeBeginSent(1);
  return true;
}

bool CPropPgDlgBase::OnDeactivatePage() {
  HostNoticeEndSent();
  return true;
}

void CPropPgDlgBase::PaintDialog(platform::ui::DrawContext& dc) {
  const wxSize size = GetClientSize();
  EraseKitBackground(dc, platform::ui::Rect{0, 0, size.x, size.y});
}

}  // namespace hvf_ui
