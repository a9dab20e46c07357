/*
 * Turns a module's dialog templates into wx dialogs and pages that draw their own title bar, and
 * runs them from creation to teardown. DoModal, CreateModeless and CreatePage go through Build,
 * which picks the template for the current layout, makes the controls, binds the events, installs
 * the message handler and then calls OnInitDialog. Keys, title-bar buttons and controls mostly
 * become command messages to the dialog's own handle; HandleMessage offers them to OnCommand first
 * and then to the built-in OnOK, OnCancel and OnBack. A layout change re-reads the template and
 * moves the existing controls instead of making new ones. OnDestroyWindow undoes the tracking and
 * depth count, guarded by the flags built_ and destroyed_.
 */
#include "dlg_base.h"

#include <wx/dcbuffer.h>
#include <wx/ctrlsub.h>
#include <wx/listctrl.h>
#include <wx/window.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/toplevel.h>
#include <wx/treectrl.h>

#include "app_info.h"
#include "column_widths.h"
#include "dialog_builder.h"
#include "kit_bitmaps.h"
#include "kit_colors.h"
#include "kit_layout.h"
#include "kit_painter.h"
#include "kit_keyboard.h"
#include "kit_relayout.h"
#include "kit_wx.h"
#include "messages.h"
#include "qvs_button.h"
#include "qvs_check_radio.h"
#include "qvs_combo.h"
#include "qvs_edit.h"
#include "qvs_static.h"
#include "qvs_log.h"
#include "qvs_tree.h"
#include "qvs_xlate.h"
#include "screen_layout.h"
#include "wnd_funcs.h"
#include "wx_window.h"
#include "xlate_wnd.h"

namespace hvf_ui {
namespace {

using platform::ui::ControlTemplate;
using platform::ui::Message;
using platform::ui::WindowHandle;

// The low four bits of a Win32 button style hold one type number, so they are compared as a value
// and not tested as separate flags.
constexpr std::uint32_t kBsTypeMask = 0xF;
constexpr std::uint32_t kWsGroup = 0x00020000;

// Chooses the class by button type: 0 and 1 are push buttons, 2 to 6 and 9 the check and radio
// kinds; the rest, such as group box 7, goes to the standard factory. For example, style
// 0x50020009 gives type 9 with the group bit set, so it becomes a radio button that starts a new
// group.
wxWindow* MakeKitButton(wxWindow* parent, const ControlTemplate& c, const platform::ui::Rect& px) {
  const wxPoint pos(px.left, px.top);
  const wxSize size(px.Width(), px.Height());
  const std::uint32_t type = c.style & kBsTypeMask;
  switch (type) {
    case 0x0: case 0x1: {
      auto* button = new CQvsButton(parent, c.id, ToWxString(c.text), pos, size, 1);
      button->SetFocusStyle(2);
      // Type 1 is the default push button, the one type in this branch that passes true here.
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

// Translates three Win32 edit bits into wx styles: 0x4 multi-line, 0x20 password, 0x800 read-only.
// Style 0x804 thus gives a multi-line, read-only field. Other edit bits of the template are
// dropped, so a template that needs one must have it mapped here.
wxWindow* MakeKitEdit(wxWindow* parent, const ControlTemplate& c, const platform::ui::Rect& px) {
  long style = 0;
  if (c.style & 0x4) style |= wxTE_MULTILINE;
  if (c.style & 0x20) style |= wxTE_PASSWORD;
  if (c.style & 0x800) style |= wxTE_READONLY;
  return new CQvsEdit(parent, c.id, ToWxString(c.text), wxPoint(px.left, px.top), wxSize(px.Width(), px.Height()), style);
}

wxWindow* MakeKitStatic(wxWindow* parent, const ControlTemplate& c, const platform::ui::Rect& px) {
  // The low five bits are the static control's type, again a number: 0x3 is an icon and 0xE a
  // bitmap. Those two become picture controls, and the template's text is kept as their label.
  const std::uint32_t kind = c.style & 0x1F;
  if (kind != 0x3 && kind != 0xE) return platform::ui::CreateStandardControl(parent, c, px);  // text
  auto* picture = new CQvsStatic(parent, c.id, wxPoint(px.left, px.top), wxSize(px.Width(), px.Height()), true);
  picture->SetLabel(ToWxString(c.text));
  return picture;
}

wxWindow* MakeKitTree(wxWindow* parent, const ControlTemplate& c, const platform::ui::Rect& px) {
  return new CQvsCheckTriStateTreeCtrl(parent, c.id, wxPoint(px.left, px.top), wxSize(px.Width(), px.Height()));
}

// wx hands a parent's font down when a child is created, not afterwards, so the font is set on the
// existing children one by one. Grandchildren are not reached.
void ApplyKitFont(wxWindow* dialog) {
  const wxFont font = ToWxFont(GetKitDialogFont());
  dialog->SetFont(font);
  for (wxWindow* child : dialog->GetChildren()) child->SetFont(font);
}

// Loads the module's resources on first use, which has to happen before the lookup. The result is
// null when the module has no such dialog; otherwise it points to the store's own template, so
// callers copy it before changing a style.
const platform::ui::DialogTemplate* FindKitTemplate(const std::u16string& module, std::uint32_t id) {
  const auto& store = platform::ui::ResourceStore::Global();
  if (!store.HasModule(module)) platform::ui::LoadModuleResources(module);
  return store.FindDialog(module, id);
}

// The factories are keyed by the window class named in the template. A control whose class is not
// registered here is left to DialogBuilder's own handling.
platform::ui::DialogBuilder KitBuilder() {
  platform::ui::DialogBuilder builder;
  builder.SetClassFactory(u"button", MakeKitButton);
  builder.SetClassFactory(u"SysTreeView32", MakeKitTree);
  builder.SetClassFactory(u"edit", MakeKitEdit);
  builder.SetClassFactory(u"static", MakeKitStatic);
  return builder;
}

// Fields that show data (text, lists, trees, item controls) get both a background and a text
// colour. The kit's own buttons and check or radio buttons are left alone, and what remains gets a
// text colour but no background. The data test comes first, so a control that matches it never
// reaches the second branch.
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

// The arguments come in layout order 0, 1, 2, 3 but are stored in the order 0, 3, 1, 2.
// GetTemplateId undoes the same shuffle, so the two must be changed together: the id for layout 3
// goes into pairs[1] and is read back from there.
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
    // Layout 2 and any number outside 0 to 3 end here, so an unknown layout still yields a
    // template id.
    default: return pairs[3].id;
  }
}

template <class Frame>
KitDialog<Frame>::KitDialog(const DlgDef& def, wxWindow* parent, bool counts, std::u16string module)
    : countsDepth(counts), dlgDef(def), currentLayout(GetUiLayout()), resourceModule(std::move(module)),
      parentWindow_(parent) {}

// Covers a dialog deleted without Destroy, such as one on the stack. After Destroy this call does
// nothing, because destroyed_ is already set.
template <class Frame>
KitDialog<Frame>::~KitDialog() { OnDestroyWindow(); }

// wx deletes a top-level window some time after Destroy returns. Leaving the bookkeeping to the
// destructor would keep a dead dialog in the open list and in the depth count until then.
template <class Frame>
bool KitDialog<Frame>::Destroy() {
  OnDestroyWindow();
  return Frame::Destroy();
}

// Clears the competing options so that AddTitleButtons puts OK on slot 'Z'. If cancelOnRight is
// also set, OK moves to 'Y' and Cancel takes 'Z'.
template <class Frame>
void KitDialog<Frame>::UseOkTitleButton() {
  okTitleButton = true;
  applyTitleButton = backTitleButton = backTitleButtonAlways = okTitleButtonAlt = secondCancel = false;
}

template <class Frame>
void KitDialog<Frame>::UseCancelTitleButton() {
  cancelOnRight = true;
  secondCancel = false;
}

// The window label is the source of the caption: PaintDialog reads it on each paint, so the
// refresh is what makes the new title visible.
template <class Frame>
void KitDialog<Frame>::SetTitle(const std::u16string& text) {
  this->SetLabel(ToWxString(text));
  if (showTitleText) titlebar_.SetTitleText(u"");
  this->Refresh();
}

template <class Frame>
bool KitDialog<Frame>::Build() {
  // A second call reports success without repeating the initialisation, so the bindings and the
  // depth count are not doubled.
  if (built_) return true;
  // The constructor stored a layout too, but the screen may have turned since then; the template
  // must match the layout at build time.
  currentLayout = GetUiLayout();
  const platform::ui::DialogTemplate* tmpl = FindKitTemplate(resourceModule, dlgDef.GetTemplateId(currentLayout));
  if (!tmpl) {
    QVS_DBGCHK("CDlgBase: no dialog template for the layout");
    return false;
  }
  const platform::ui::DialogBuilder builder = KitBuilder();
  // Works on a copy because the template in the store is shared with later builds and with
  // LoadLayoutFromTemplate.
  platform::ui::DialogTemplate kitTemplate = *tmpl;
  kitTemplate.style &= ~0x00C00000u;  // the kit draws its own caption
  bool made;
  if constexpr (kIsPage) {
    made = builder.Build(static_cast<wxPanel*>(this), parentWindow_, kitTemplate);
  } else {
    made = builder.Build(static_cast<wxDialog*>(this), parentWindow_, kitTemplate);
  }
  if (!made) return false;
  // From here on OnDestroyWindow has work to do; a dialog whose template failed leaves the list
  // and the depth count untouched.
  built_ = true;
  handle_ = platform::ui::HandleOf(this);
  // wxAutoBufferedPaintDC in OnPaintEvent requires this background style. It also stops wx from
  // erasing the window before each paint, which would flicker.
  this->SetBackgroundStyle(wxBG_STYLE_PAINT);
  this->SetBackgroundColour(ToWxColour(QvsGetColor(0)));
  this->Bind(wxEVT_PAINT, &KitDialog::OnPaintEvent, this);
  this->Bind(wxEVT_CHAR_HOOK, &KitDialog::HandleCharHook, this);
  this->Bind(wxEVT_SIZE, [this](wxSizeEvent& e) {
    // The title bar spans the client width.
    if (titlebar_.IsAttached()) {
      titlebar_.SetRect(platform::ui::Rect{0, 0, e.GetSize().x, GetTitlebarHeight()});
      titlebar_.CreateControls();
    }
    this->Refresh();
    e.Skip();
  });
  // Key releases reach the dialog from its controls and, when none has the focus, from itself.
  this->Bind(wxEVT_KEY_UP, &KitDialog::HandleKeyUp, this);
  // Key events do not travel up to the parent in wx, so each direct child needs its own binding.
  // Controls added later, for instance by a derived class, are not covered.
  for (wxWindow* child : this->GetChildren()) {
    child->Bind(wxEVT_KEY_UP, &KitDialog::HandleKeyUp, this);
    if (dynamic_cast<wxTextCtrl*>(child)) {
      child->Bind(wxEVT_LEFT_DOWN, &KitDialog::HandleTap, this);
      child->Bind(wxEVT_LEFT_UP, &KitDialog::HandleTap, this);
    }
  }
  if constexpr (!kIsPage) {
    this->Bind(wxEVT_ACTIVATE, [this](wxActivateEvent& e) {
      OnActivate(e.GetActive());
      e.Skip();
    });
  }
  // Installed before OnInitDialog so that messages sent to the dialog during its initialisation
  // already reach HandleMessage.
  platform::ui::SetMessageHandler(handle_, [this](Message& msg) { return HandleMessage(msg); });
  return OnInitDialog();
}

template <class Frame>
bool KitDialog<Frame>::OnInitDialog() {
  // The depth has to be known before AddTitleButtons runs, since that decides on the second Cancel
  // button by it.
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
  // Template coordinates know nothing of the bar. With a bar of 40 pixels, a control at y 20 moves
  // to 60 and a client height of 300 becomes 340. This runs before the bar creates its own
  // controls, which must stay at the top.
  for (wxWindow* child : this->GetChildren()) {
    wxPoint at = child->GetPosition();
    child->Move(at.x, at.y + barHeight);
  }
  wxSize client = this->GetClientSize();
  this->SetClientSize(client.x, client.y + barHeight);
  // The dialog has no system frame; it takes the size of the screen layout it opens in.
  if constexpr (!kIsPage) {
    FitDialogToLayout(this, nullptr, nullptr, SkipTitlebarOffset());
    client = this->GetClientSize();
  }

  if (!notTracked) RegisterOpenDialog(handle_);
  XlateWnd(handle_);
  // The buttons are added before CreateControls lays the bar out, and before the menu entries
  // below, which need the menu of button 'A' to exist. If no menu button was added, those two
  // appends do nothing.
  AddTitleButtons();
  titlebar_.Attach(this, 0);
  titlebar_.SetRect(platform::ui::Rect{0, 0, client.x, barHeight});
  titlebar_.CreateControls();
  ApplyKitFont(this);
  ColourChildren(this);
  if (menuTitleButton) {
    AppendTitleMenuSeparator();
    AppendTitleMenuItem(Xlate(u"Help").c_str(), kCmdHelp);
  }
  // Position over the owner (else the parent).
  wxWindow* owner = platform::ui::WindowFromHandle(GetDialogOwnerWindow());
  if (!owner) owner = parentWindow_;
  if (owner) this->Move(owner->GetScreenPosition());
  // Runs after the current event is finished, when the derived class has completed its own
  // OnInitDialog. The dialog may have been destroyed in between, hence the check.
  this->CallAfter([this] {
    if (!destroyed_) OnDeferredInit();
  });
  return true;
}

// Fills the slots in a fixed order, since later choices depend on which are taken. With the
// default options, a dialog that is not nested gets Back on 'Z' and, from depth 3 on, Cancel on
// 'Y'. A nested one at depth 2 gets neither, so the final fallback puts Cancel on 'Z' and the bar
// still has a way out.
template <class Frame>
void KitDialog<Frame>::AddTitleButtons() {
  const int layout = currentLayout;
  // Both would claim slot 'Y'. The check reports the conflict and the code carries on.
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
  if (menuTitleButton) {
    // The menu button shows the program's own picture: the application host names it.
    QvsHostResource picture;
    IQvsApplicationHost* host = QvsGetApplicationHost();
    // The layout is checked here because it indexes the four picture ids below; the host's answer
    // must also have succeeded before picture is read.
    if (!host || !host->QueryResource(IQvsApplicationHost::kQueryTitlebarBitmap, picture) || layout < 0 || layout > 3)
      QVS_DBGCHK("CDlgBase: the application host names no title-bar bitmap; no menu button");
    else
      titlebar_.AddMenuButton('A', u"", kCmdTitleMenu, static_cast<int>(picture.ids[layout]), false, picture.module);
  }
  if (showTitleText) titlebar_.SetLabel('B', u"");
}

template <class Frame>
void KitDialog<Frame>::AppendTitleMenuItem(const std::u16string& text, int id) {
  KitMenu* menu = titlebar_.ButtonMenu('A');
  if (!menu) return;
  int help = titlebar_.FindMenuItem('A', kCmdHelp);
  // Finds the place in front of Help and its separator. In a menu of Item, separator, Help, Help
  // is at 2 and the new entry goes to 1. Without a separator it goes directly before Help, and
  // without Help the -1 appends it.
  int at = help < 0 ? -1 : (help > 0 && menu->IsSeparator(static_cast<std::size_t>(help - 1)) ? help - 1 : help);
  titlebar_.InsertMenuItem('A', text, id, at);
}

template <class Frame>
void KitDialog<Frame>::AppendTitleMenuSeparator() {
  KitMenu* menu = titlebar_.ButtonMenu('A');
  if (!menu) return;
  int help = titlebar_.FindMenuItem('A', kCmdHelp);
  int at = help < 0 ? -1 : (help > 0 && menu->IsSeparator(static_cast<std::size_t>(help - 1)) ? help - 1 : help);
  titlebar_.InsertMenuSeparator('A', at);
}

namespace {
// The separator in front of a Help item that stands first, so that items inserted before it
// keep their distance from it.
void SeparateLeadingHelp(CTitlebar& bar) {
  KitMenu* menu = bar.ButtonMenu('A');
  // A menu holding just Help becomes separator, Help. Inserting an item at position 0 then gives
  // item, separator, Help.
  if (menu && bar.FindMenuItem('A', kCmdHelp) == 0)
    menu->items.insert(menu->items.begin(), KitMenuItem{0, {}, platform::ui::kMfSeparator, nullptr});
}
}  // namespace

template <class Frame>
void KitDialog<Frame>::InsertTitleMenuItem(const std::u16string& text, int id, int position) {
  if (!titlebar_.ButtonMenu('A')) return;
  SeparateLeadingHelp(titlebar_);
  titlebar_.InsertMenuItem('A', text, id, position);
}

template <class Frame>
void KitDialog<Frame>::InsertTitleMenuSeparator(int position) {
  if (!titlebar_.ButtonMenu('A')) return;
  SeparateLeadingHelp(titlebar_);
  titlebar_.InsertMenuSeparator('A', position);
}

template <class Frame>
void KitDialog<Frame>::RemoveTitleMenuItem(int position) { titlebar_.RemoveMenuItem('A', position); }

// Raises keepLast so that Help is not counted against the caller. With keepFirst 1, keepLast 0 and
// a menu ending in separator, Help, the last two entries stay. With keepFirst 0 the separator is
// not added to the count.
template <class Frame>
void KitDialog<Frame>::TrimTitleMenu(int keepFirst, int keepLast) {
  if (keepFirst < 0 || keepLast < 0) {
    QVS_DBGCHK("CDlgBase::TrimTitleMenu: negative count");
    return;
  }
  const int help = titlebar_.FindMenuItem('A', kCmdHelp);
  if (help >= 0) ++keepLast;                   // Help itself
  if (help > 0 && keepFirst > 0) ++keepLast;   // and the separator before it
  titlebar_.RemoveMenuItems('A', keepFirst, keepLast);
}

template <class Frame>
void KitDialog<Frame>::AddCalculatorTitleButton(int key) {
  titlebar_.AddButton(key, u"", kCmdCalculator, LayoutBitmap(kBmpCalculator, currentLayout));
}

template <class Frame>
void KitDialog<Frame>::EndDialog(int id) {
  if constexpr (!kIsPage) {
    // EndModal is valid only while the modal loop runs. In other cases, pages included, the id is
    // recorded and the window hidden; the object lives on until its owner destroys it.
    if (modal_ && this->IsModal()) {
      this->EndModal(id);
      return;
    }
  }
  endedWith_ = id;
  this->Hide();
}

template <class Frame>
void KitDialog<Frame>::OnOK() {
  // result uses other numbers than the command ids: after OK, Result() gives 4 while DoModal
  // returns 1; after Cancel they are 1 and 2.
  result = 4;
  EndDialog(kIdOkCommand);
}

template <class Frame>
void KitDialog<Frame>::OnCancel() {
  result = 1;
  EndDialog(kIdCancelCommand);
}

// Closes this dialog through its Cancel command first, then posts Back to the parent. A parent
// that is a kit dialog treats that the same way unless its OnCommand claims it, so Back can unwind
// a whole chain. Posting lets this dialog finish before the parent acts.
template <class Frame>
void KitDialog<Frame>::OnBack() {
  result = 4;
  platform::ui::SendMessage(handle_, platform::ui::kWmCommand, platform::ui::MakeWParam(kIdCancelCommand, 1), 0);
  wxWindow* target = parentWindow_;
  if (target) platform::ui::PostMessage(platform::ui::HandleOf(target), platform::ui::kWmCommand, kCmdBack,
                                        platform::ui::ToLParam(platform::ui::HandleOf(target)));
}

// Enter triggers the first of OK, Apply and Back that exists as a control or a title-bar button,
// so a dialog with just a Back button goes back. If none exists, OK is posted anyway.
template <class Frame>
int KitDialog<Frame>::OnKeyEnter() {
  for (int id : {kIdOkCommand, kCmdApply, kCmdBack}) {
    if (platform::ui::GetDlgItem(handle_, id) != WindowHandle::kNull || titlebar_.IsCommandOfButton(id)) {
      platform::ui::PostMessage(handle_, platform::ui::kWmCommand, platform::ui::MakeWParam(static_cast<unsigned>(id), 0), 0);
      return 1;
    }
  }
  platform::ui::PostMessage(handle_, platform::ui::kWmCommand, platform::ui::MakeWParam(kIdOkCommand, 0), 0);
  return 1;
}

// Asks each ancestor in turn; kit dialogs and pages answer 1 in HandleMessage. The walk passes
// over plain windows in between, so a panel between two dialogs does not hide the outer one.
template <class Frame>
bool KitDialog<Frame>::IsNestedInKitDialog() {
  for (wxWindow* w = parentWindow_; w; w = w->GetParent()) {
    platform::ui::LResult answer = platform::ui::SendMessage(platform::ui::HandleOf(w), kMsgIsKitDialog);
    if (answer > 0) return true;
  }
  return false;
}

template <class Frame>
void KitDialog<Frame>::ShowTitleMenu() { titlebar_.ShowButtonMenu('A', 0, false); }

template <class Frame>
bool KitDialog<Frame>::OnCommand(unsigned, unsigned, platform::ui::LParam) { return false; }
template <class Frame>
bool KitDialog<Frame>::OnMessage(platform::ui::Message&) { return false; }

template <class Frame>
void KitDialog<Frame>::UpdateKeyboardButton() {
  // The on-screen keyboard's window answers command 7 with whether it types letters.
  bool letters = false;
  // Looks the keyboard up by its window label; if it is not open, letters stays false and the
  // empty picture is used.
  for (wxWindow* w : wxTopLevelWindows) {
    if (w->GetLabel() != ToWxString(kKeyboardWindowName)) continue;
    letters = platform::ui::SendMessage(platform::ui::HandleOf(w), platform::ui::kWmCommand, 7, 0) != 0;
    break;
  }
  const platform::ui::ResourceId picture(letters ? u"IDB_ALPHAKEY" : u"IDB_TITLEBAR_EMPTY");
  const wxBitmap bitmap = LoadKitBitmap(picture, resourceModule);
  if (bitmap.IsOk()) titlebar_.SetSlotBitmap('R', bitmap);
}

template <class Frame>
void KitDialog<Frame>::RecomputeLayout(bool store) {
  const int layout = GetSettingChangeLayout();
  // Stored before the comparison, so the state is recorded even when the layout turns out to be
  // unchanged.
  if (store) QvsSetOrientationState(layout, 2);
  if (layout == currentLayout) return;
  currentLayout = layout;
  ApplyCurrentLayout();
}

template <class Frame>
void KitDialog<Frame>::ApplyCurrentLayout() {
  ReloadBackground(false);
  {
    // The braces end the snapshot's life once the controls have their new sizes and before the
    // title bar is rebuilt.
    ColumnWidthSnapshot columns(this);
    LoadLayoutFromTemplate(dlgDef.GetTemplateId(currentLayout));
  }
  RefreshTitlebarStyle();
  if (titlebar_.IsAttached()) {
    titlebar_.Attach(this, 2);
    titlebar_.SetRect(platform::ui::Rect{0, 0, this->GetClientSize().x, GetTitlebarHeight()});
    titlebar_.CreateControls();
  }
  this->Refresh(true);
}

// Builds a throwaway dialog from the template to learn where its controls land in pixels, then
// copies those places to the real controls. The real ones are never recreated, so their contents
// and bindings survive.
template <class Frame>
bool KitDialog<Frame>::LoadLayoutFromTemplate(std::uint32_t templateId) {
  const platform::ui::DialogTemplate* tmpl = FindKitTemplate(resourceModule, templateId);
  if (!tmpl) {
    QVS_DBGCHK("LoadLayoutFromTemplate: no such template");
    return false;
  }
  // A hidden stand-in of the template: one plain window per control, at the template's place.
  platform::ui::DialogBuilder builder;
  // Plain windows are enough because just their ids and rectangles are used; they also avoid the
  // side effects of creating real controls.
  for (const platform::ui::ControlTemplate& c : tmpl->controls)
    builder.SetControlFactory(c.id, [](wxWindow* parent, const ControlTemplate& control, const platform::ui::Rect& px) {
      return new wxWindow(parent, control.id, wxPoint(px.left, px.top), wxSize(px.Width(), px.Height()));
    });
  platform::ui::DialogTemplate plain = *tmpl;
  plain.style &= ~0x00C00000u;
  wxDialog* stand_in = builder.Create(this, plain);
  if (!stand_in) {
    QVS_DBGCHK("LoadLayoutFromTemplate: the template cannot be made");
    return false;
  }
  const int offset = titlebar_.IsAttached() ? GetTitlebarHeight() : 0;
  const wxSize client = stand_in->GetClientSize();
  // In tablet mode the template is stretched: with a screen height of 800 and a bar of 40, the
  // controls are scaled to 760. A page is excluded because it lives inside its parent and must not
  // take the screen's size.
  if (IsTabletMode() && !kIsPage) {
    // The dialog covers the screen; the template's controls are scaled to the area under the bar.
    const platform::ui::Rect screen = GetScreenRect();
    ScaleChildControls(stand_in, {client.x, client.y}, {screen.Width(), screen.Height() - offset});
    this->SetSize(screen.left, screen.top, screen.Width(), screen.Height());
  } else {
    this->SetClientSize(client.x, client.y + offset);
  }
  CopyControlLayout(this, stand_in, titlebar_.IsAttached() ? &titlebar_ : nullptr, false);
  stand_in->Destroy();
  ApplyKitFont(this);
  return true;
}

template <class Frame>
bool KitDialog<Frame>::HandleMessage(Message& msg) {
  switch (msg.id) {
    case kMsgIsKitDialog:
      msg.result = 1;
      return true;
    case kMsgEditFocus:
      // A zero wParam leaves the last edit remembered, so it is still known after the focus has
      // moved elsewhere.
      if (msg.wParam) lastFocusedEdit = platform::ui::HandleFromLParam(msg.lParam);
      return true;
    case kMsgLayoutApplied:
      OnLayoutApplied();
      return true;
    case kMsgRecomputeLayout:
      RecomputeLayout(false);
      return true;
    case platform::ui::kWmSettingChange:
      if (msg.wParam == 24) RecomputeLayout(true);
      return true;
    case kMsgKeyboardFor:
      RunKeyboardFor(this, platform::ui::HandleFromLParam(msg.lParam));
      return true;
    case platform::ui::kWmHelp:
      platform::ui::PostMessage(handle_, platform::ui::kWmCommand, kCmdHelp, 0);
      return true;
    case platform::ui::kWmCommand: {
      const unsigned id = platform::ui::LowWord(msg.wParam);
      const unsigned code = platform::ui::HighWord(msg.wParam);
      // Derived classes see a command before the built-in cases, so returning true for OK or
      // Cancel replaces the default. Help has no case below and has to be handled there.
      if (OnCommand(id, code, msg.lParam)) return true;
      switch (static_cast<int>(id)) {
        case kIdOkCommand: OnOK(); return true;
        case kIdCancelCommand: OnCancel(); return true;
        case kCmdTitleMenu: ShowTitleMenu(); return true;
        case kCmdBack: OnBack(); return true;
        case kCmdApply:
          // Sent, not posted, so the OK handling is complete before the parent is told to go back.
          // Members are read afterwards, so an OK handler must not delete the dialog.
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

template <class Frame>
void KitDialog<Frame>::HandleCharHook(wxKeyEvent& event) {
  if (IsComboListDropped()) {  // the dropped list's combo box takes every key
    event.Skip();
    return;
  }
  const int key = event.GetKeyCode();
  int consumed = 0;
  bool known = true;
  switch (key) {
    case WXK_RETURN: case WXK_NUMPAD_ENTER: consumed = OnKeyEnter(); break;
    // Remembered here because the arrow handlers and the numeric pad releases test it later. The
    // default OnCtrlKeyUp and OnCtrlKeyDown clear it again.
    case WXK_CONTROL: ctrlDown = true; consumed = 1; break;
    case WXK_ESCAPE:
      consumed = OnKeyEscape();
      if (!consumed) {
        // As a dialog does: Escape is the Cancel command.
        platform::ui::SendMessage(handle_, platform::ui::kWmCommand, platform::ui::MakeWParam(kIdCancelCommand, 0), 0);
        // Marked as consumed so that wxDialog's own Escape handling does not close the dialog a
        // second time.
        consumed = 1;
      }
      break;
    case WXK_LEFT: consumed = OnKeyLeft(); break;
    case WXK_RIGHT: consumed = OnKeyRight(); break;
    case WXK_UP: consumed = ctrlDown || event.ControlDown() ? OnCtrlKeyUp() : OnKeyUp(); break;
    case WXK_DOWN: consumed = ctrlDown || event.ControlDown() ? OnCtrlKeyDown() : OnKeyDown(); break;
    case '+': case '=': consumed = OnKeyPlus(); break;
    case '-': consumed = OnKeyMinus(); break;
    case WXK_F24:
      // The key is used as a signal to refresh the picture and is still passed on as unknown.
      if (IsOnScreenKeyboardEnabled()) UpdateKeyboardButton();
      known = false;
      break;
    default:
      // The function key codes are consecutive, so F1 to F9 arrive in OnKeyF as 1 to 9; higher
      // ones count as unknown.
      if (key >= WXK_F1 && key <= WXK_F9) consumed = OnKeyF(key - WXK_F1 + 1);
      else known = false;
  }
  if (!known || !consumed) keyFlag = false;
  if (!consumed) event.Skip();
}

template <class Frame>
void KitDialog<Frame>::HandleKeyUp(wxKeyEvent& event) {
  int consumed = 0;
  switch (event.GetKeyCode()) {
    case WXK_SHIFT: shiftDown = false; break;
    case WXK_CONTROL: ctrlDown = false; break;
    case WXK_LEFT: consumed = OnKeyLeftReleased(); break;
    case WXK_UP: consumed = OnKeyUpReleased(); break;
    case WXK_RIGHT: consumed = OnKeyRightReleased(); break;
    case WXK_DOWN: consumed = OnKeyDownReleased(); break;
    // Ctrl must still be down when the pad key is released; letting go of Ctrl first clears
    // ctrlDown and the key is ignored.
    case WXK_NUMPAD_ADD: consumed = ctrlDown ? OnCtrlPlusReleased() : 0; break;
    case WXK_NUMPAD_SUBTRACT: consumed = ctrlDown ? OnCtrlMinusReleased() : 0; break;
    default: break;
  }
  if (!consumed) event.Skip();
}

template <class Frame>
void KitDialog<Frame>::HandleTap(wxMouseEvent& event) {
  // Skipped first so that the text field still handles the click and places its caret. The
  // keyboard is posted for, not run here, so that it opens after the mouse event is over.
  event.Skip();
  auto* target = dynamic_cast<wxWindow*>(event.GetEventObject());
  if (keyboardOnTap && IsKeyboardTap(target, event.GetEventType() == wxEVT_LEFT_DOWN))
    platform::ui::PostMessage(handle_, kMsgKeyboardFor, 0, platform::ui::ToLParam(platform::ui::HandleOf(target)));
}

template <class Frame>
void KitDialog<Frame>::PaintDialog(platform::ui::DrawContext& dc) {
  const wxSize size = this->GetClientSize();
  // The background covers the whole client area, so the bar has to be painted after it.
  EraseKitBackground(dc, platform::ui::Rect{0, 0, size.x, size.y});
  titlebar_.Paint(dc, FromWxString(this->GetLabel()));
}

template <class Frame>
void KitDialog<Frame>::OnPaintEvent(wxPaintEvent&) {
  wxAutoBufferedPaintDC paint(this);
  platform::ui::DrawContext dc(paint);
  PaintDialog(dc);
}

// Runs once per built dialog and undoes what the base OnInitDialog did. An override that does not
// call the base must therefore leave countsDepth false and notTracked true, as the pages do;
// otherwise the depth count would drop too far.
template <class Frame>
void KitDialog<Frame>::OnDestroyWindow() {
  if (destroyed_ || !built_) return;
  destroyed_ = true;
  if (!notTracked) UnregisterOpenDialog(handle_);
  if (countsDepth) ChangeDialogDepth(false);
}

// A missing control is logged in any case; report adds a debug check, for callers to whom its
// absence is a programming error.
template <class Frame>
WindowHandle KitDialog<Frame>::GetItem(int id, bool report) const {
  WindowHandle item = platform::ui::GetDlgItem(handle_, id);
  if (item == WindowHandle::kNull) {
    QvsLogPrintf(u"GetDlgItem failed for window:'%ls' and ID:%u", FromWxString(this->GetLabel()).c_str(),
                 static_cast<unsigned>(id));
    if (report) QVS_DBGCHK("GetDlgItem failed");
  }
  return item;
}

template <class Frame>
void KitDialog<Frame>::SetItemText(int id, const std::u16string& text) {
  WindowHandle item = GetItem(id, true);
  if (item != WindowHandle::kNull) platform::ui::SetWindowText(item, text);
}

template <class Frame>
std::u16string KitDialog<Frame>::GetItemText(int id) const {
  WindowHandle item = GetItem(id, true);
  return item == WindowHandle::kNull ? std::u16string() : platform::ui::GetWindowText(item);
}

template <class Frame>
void KitDialog<Frame>::EnableItem(int id, bool enable) {
  if (wxWindow* w = platform::ui::WindowFromHandle(GetItem(id, true))) w->Enable(enable);
}

template <class Frame>
void KitDialog<Frame>::ShowItem(int id, bool show) {
  if (wxWindow* w = platform::ui::WindowFromHandle(GetItem(id, false))) w->Show(show);
}

template <class Frame>
int KitDialog<Frame>::IsItemChecked(int id) const {
  WindowHandle item = GetItem(id, true);
  // A missing control reads as 0, the same as an unchecked one.
  return item == WindowHandle::kNull ? 0 : static_cast<int>(platform::ui::SendMessage(item, kBmGetCheck));
}

template <class Frame>
void KitDialog<Frame>::FocusItem(int id) {
  WindowHandle item = GetItem(id, true);
  // Queued on the control itself: wx drops a window's pending calls when it is deleted, so w
  // cannot be used after its end.
  if (wxWindow* w = platform::ui::WindowFromHandle(item)) w->CallAfter([w] { w->SetFocus(); });
}

template <class Frame>
int KitDialog<Frame>::MessageBox(const char16_t* text, const char16_t* caption, std::uint32_t type,
                                 const QvsMsgBoxParams& params) {
  QvsMsgBoxParams options = params;
  return QvsMessageBoxEx(handle_, text, caption, type, options);
}

template <class Frame>
void KitDialog<Frame>::OnActivate(bool active) {
  if (active && fitToScreen) FitDialogToScreen(this, true);
  if (IsOnScreenKeyboardEnabled()) UpdateKeyboardButton();
  if (active) SendToHostWindow(kMsgDialogActivated, 0, 0);
}

// The member definitions live in this source file, so a KitDialog over another frame class would
// not link without a further line here.
template class KitDialog<wxDialog>;
template class KitDialog<wxPanel>;

CDlgBase::CDlgBase(const DlgDef& def, wxWindow* parent, bool counts, std::u16string module)
    : KitDialog<wxDialog>(def, parent, counts, std::move(module)) {}

int CDlgBase::DoModal() {
  // Taken before Build and ShowModal, since showing the dialog moves the focus.
  WindowHandle focused = platform::ui::HandleOf(wxWindow::FindFocus());
  QvsEndMenu();
  if (!Build()) return -1;
  modal_ = true;
  int id = ShowModal();
  modal_ = false;
  // The earlier focus window may have gone while the dialog ran. The final 1 tells the parent that
  // the first argument is a window handle and not a direction.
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


// Keeps a handle instead of the pointer, because the window may be deleted while the dialog is
// open; the lookup afterwards then finds nothing and the focus is left alone. Unlike DoModal's own
// restoring, this also works for a dialog without a parent.
int RunKeepingFocus(CDlgBase& dialog) {
  wxWindow* focused = wxWindow::FindFocus();
  const WindowHandle had = platform::ui::HandleOf(focused);
  const int answer = dialog.DoModal();
  if (wxWindow* back = platform::ui::WindowFromHandle(had)) back->SetFocus();
  return answer;
}

CPropPgDlgBase::CPropPgDlgBase(const DlgDef& def, wxWindow* parent, std::u16string module)
    : KitDialog<wxPanel>(def, parent, false, std::move(module)) {
  HideHelpTitleButton();
  HideTitleText();
  notTracked = true;
}

bool CPropPgDlgBase::CreatePage() { return Build(); }

// Replaces the base version completely: no bar is attached, so controls keep their template
// positions and LoadLayoutFromTemplate works with an offset of 0.
bool CPropPgDlgBase::OnInitDialog() {
  HostNoticeBeginSent(1);
  XlateWnd(Handle());
  ApplyKitFont(this);
  ColourChildren(this);
  Hide();
  CallAfter([this] {
    if (!destroyed_) OnDeferredInit();
  });
  return true;
}

// Escape on a page cancels the window around it. Returning 1 keeps HandleCharHook from also
// sending Cancel to the page, which would merely hide it.
int CPropPgDlgBase::OnKeyEscape() {
  wxWindow* parent = GetParent();
  if (!parent) return 0;
  platform::ui::SendMessage(platform::ui::HandleOf(parent), platform::ui::kWmCommand,
                            platform::ui::MakeWParam(kIdCancelCommand, 1), 0);
  return 1;
}

void CPropPgDlgBase::ApplyCurrentLayout() {
  ColumnWidthSnapshot columns(this);
  LoadLayoutFromTemplate(dlgDef.GetTemplateId(currentLayout));
}

void CPropPgDlgBase::OnDeferredInit() {
  // The page starts hidden, so it takes the focus here only if its owner has shown it by the time
  // the queued call runs.
  if (IsShown()) SetFocus();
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
