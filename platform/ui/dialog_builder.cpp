/*
 * Turns a dialog template into live wx windows. Both Build overloads create the outer window and
 * pass it to BuildControls, which measures the font, sizes the window, then makes each control
 * through a registered factory or CreateStandardControl. Each control then has its Windows class
 * name and style recorded, and its wx events sent on as WM_COMMAND messages. The outer window must
 * be created first, because both the font measurement and the child controls need it. A failure at
 * any step ends the window, so a caller must drop its pointer when Build returns false.
 */
#include "dialog_builder.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/gauge.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "messages.h"
#include "utf.h"
#include "wx_window.h"

namespace platform::ui {
namespace {

constexpr std::uint32_t kWsVisible = 0x10000000;
constexpr std::uint32_t kWsDisabled = 0x08000000;
constexpr std::uint32_t kWsGroup = 0x00020000;
constexpr std::uint32_t kWsCaption = 0x00C00000;
constexpr std::uint32_t kWsSysMenu = 0x00080000;
constexpr std::uint32_t kWsThickFrame = 0x00040000;

// Folds ASCII letters only. Class factories are stored and looked up through this same folding, so
// both sides must keep using it.
std::u16string Upper(std::u16string_view s) {
  std::u16string out(s);
  for (auto& c : out)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return out;
}

wxString ToWx(std::u16string_view s) { return wxString::FromUTF8(text::U8(s)); }

// Rounds to nearest, halves away from zero, with a 64-bit product so the multiplication cannot
// overflow. For 7 units at base 6 over 4: (42 + 2) / 4 = 11; for -7 it is (-42 - 2) / 4 = -11.
int MulDivRound(int value, int numerator, int denominator) {
  long long product = static_cast<long long>(value) * numerator;
  long long half = denominator / 2;
  return static_cast<int>(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

wxWindow* MakeButton(wxWindow* parent, const ControlTemplate& c, wxPoint pos, wxSize size) {
  wxString text = ToWx(c.text);
  // The low four bits are one button type number, not separate flags, so they are compared as a
  // whole. Types without a case become push buttons.
  switch (c.style & 0xF) {
    case 0x2: case 0x3:
      return new wxCheckBox(parent, c.id, text, pos, size);
    case 0x5: case 0x6:
      return new wxCheckBox(parent, c.id, text, pos, size, wxCHK_3STATE | wxCHK_ALLOW_3RD_STATE_FOR_USER);
    case 0x4: case 0x9:
      // A radio button with the group style starts a new wx group, and those after it without the
      // style join it, so template order matters.
      return new wxRadioButton(parent, c.id, text, pos, size, (c.style & kWsGroup) ? wxRB_GROUP : 0);
    case 0x7:
      return new wxStaticBox(parent, c.id, text, pos, size);
    default: {
      auto* button = new wxButton(parent, c.id, text, pos, size);
      if ((c.style & 0xF) == 0x1) button->SetDefault();
      return button;
    }
  }
}

wxWindow* MakeEdit(wxWindow* parent, const ControlTemplate& c, wxPoint pos, wxSize size) {
  long style = 0;
  if (c.style & 0x4) style |= wxTE_MULTILINE;
  if (c.style & 0x20) style |= wxTE_PASSWORD;
  if (c.style & 0x800) style |= wxTE_READONLY;
  // Alignment is a two-bit field; 0 and 3 leave the text left-aligned.
  if ((c.style & 0x3) == 0x1) style |= wxTE_CENTRE;
  if ((c.style & 0x3) == 0x2) style |= wxTE_RIGHT;
  return new wxTextCtrl(parent, c.id, ToWx(c.text), pos, size, style);
}

wxWindow* MakeStatic(wxWindow* parent, const ControlTemplate& c, wxPoint pos, wxSize size) {
  std::uint32_t kind = c.style & 0x1F;
  if (kind == 0x3 || kind == 0xE) {  // SS_ICON, SS_BITMAP: the text names the picture
    // Starts with no picture; the label keeps the resource's name.
    auto* picture = new wxStaticBitmap(parent, c.id, wxNullBitmap, pos, size);
    picture->SetLabel(ToWx(c.text));
    return picture;
  }
  // Keeps the template's size when the label changes later.
  long style = wxST_NO_AUTORESIZE;
  if (kind == 0x1) style |= wxALIGN_CENTRE_HORIZONTAL;
  if (kind == 0x2) style |= wxALIGN_RIGHT;
  if (kind == 0xC || kind == 0xB) style |= wxST_ELLIPSIZE_END;
  return new wxStaticText(parent, c.id, ToWx(c.text), pos, size, style);
}

wxWindow* MakeCombo(wxWindow* parent, const ControlTemplate& c, wxPoint pos, wxSize size) {
  // Two bits pick the kind: 3 is a pure drop-down list, which has no edit field and so ignores the
  // template text; 0 and 2 give an editable drop-down.
  switch (c.style & 0x3) {
    case 0x3:
      return new wxChoice(parent, c.id, pos, size);
    case 0x1:
      return new wxComboBox(parent, c.id, ToWx(c.text), pos, size, 0, nullptr, wxCB_SIMPLE);
    default:
      return new wxComboBox(parent, c.id, ToWx(c.text), pos, size);
  }
}

wxWindow* MakeList(wxWindow* parent, const ControlTemplate& c, wxPoint pos, wxSize size) {
  long style = 0;
  if (c.style & 0x2) style |= wxLB_SORT;              // LBS_SORT
  if (c.style & 0x8) style |= wxLB_MULTIPLE;          // LBS_MULTIPLESEL
  if (c.style & 0x800) style |= wxLB_EXTENDED;        // LBS_EXTENDEDSEL
  if (c.style & 0x00100000) style |= wxLB_HSCROLL;    // WS_HSCROLL
  if (c.style & 0x1000) style |= wxLB_ALWAYS_SB;      // LBS_DISABLENOSCROLL
  return new wxListBox(parent, c.id, pos, size, 0, nullptr, style);
}

// Binds by the control's actual wx type, so a factory's control is covered too if it derives from
// one of these classes; other types get no forwarding. The lambdas hold handles and the id rather
// than window pointers, and the id is read once, so a later id change is not seen.
void ForwardNotifications(wxWindow* dialog, wxWindow* control) {
  const int id = control->GetId();
  WindowHandle dlg = HandleOf(dialog);
  WindowHandle ctl = HandleOf(control);
  auto forward = [dlg, ctl, id](unsigned code) {
    return [dlg, ctl, id, code](wxCommandEvent&) {
      SendMessage(dlg, kWmCommand, MakeWParam(static_cast<unsigned>(id), code), ToLParam(ctl));
    };
  };
  if (dynamic_cast<wxButton*>(control)) control->Bind(wxEVT_BUTTON, forward(kBnClicked));
  if (dynamic_cast<wxCheckBox*>(control)) control->Bind(wxEVT_CHECKBOX, forward(kBnClicked));
  if (dynamic_cast<wxRadioButton*>(control)) control->Bind(wxEVT_RADIOBUTTON, forward(kBnClicked));
  if (dynamic_cast<wxTextCtrl*>(control) || dynamic_cast<wxComboBox*>(control))
    control->Bind(wxEVT_TEXT, forward(kEnChange));
  if (dynamic_cast<wxChoice*>(control)) control->Bind(wxEVT_CHOICE, forward(kCbnSelChange));
  if (dynamic_cast<wxComboBox*>(control)) control->Bind(wxEVT_COMBOBOX, forward(kCbnSelChange));
  if (dynamic_cast<wxListBox*>(control)) control->Bind(wxEVT_LISTBOX, forward(kLbnSelChange));
}

}  // namespace

// Integer steps matter here: a width of 345 gives 345 / 26 = 13, then (13 + 1) / 2 = 7.
DialogBaseUnits BaseUnitsOf(wxWindow* window, const wxFont& font) {
  int width = 0, height = 0;
  window->GetTextExtent("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", &width, &height,
                        nullptr, nullptr, &font);
  return DialogBaseUnits{(width / 26 + 1) / 2, height};
}

// Maps the four edges, not the width and height, so rectangles that touch in dialog units still
// touch in pixels. At base x 7, left 1 becomes 2 and right 3 becomes 5: 3 pixels wide, though 2
// units alone would round to 4.
Rect MapDialogRect(const Rect& r, DialogBaseUnits base) {
  return Rect{MulDivRound(r.left, base.x, 4), MulDivRound(r.top, base.y, 8),
              MulDivRound(r.right, base.x, 4), MulDivRound(r.bottom, base.y, 8)};
}

wxWindow* CreateStandardControl(wxWindow* parent, const ControlTemplate& c, const Rect& px) {
  wxPoint pos(px.left, px.top);
  wxSize size(px.Width(), px.Height());
  std::u16string cls = Upper(c.className);
  if (cls == u"BUTTON") return MakeButton(parent, c, pos, size);
  if (cls == u"EDIT") return MakeEdit(parent, c, pos, size);
  if (cls == u"STATIC") return MakeStatic(parent, c, pos, size);
  if (cls == u"COMBOBOX") return MakeCombo(parent, c, pos, size);
  if (cls == u"LISTBOX") return MakeList(parent, c, pos, size);
  if (cls == u"SYSLISTVIEW32") return new wxListCtrl(parent, c.id, pos, size, wxLC_REPORT);
  if (cls == u"MSCTLS_PROGRESS32") return new wxGauge(parent, c.id, 100, pos, size);
  return nullptr;
}

void DialogBuilder::SetControlFactory(int controlId, ControlFactory factory) {
  byId_[controlId] = std::move(factory);
}

void DialogBuilder::SetClassFactory(std::u16string_view className, ControlFactory factory) {
  byClass_[Upper(className)] = std::move(factory);
}

bool DialogBuilder::Build(wxDialog* dialog, wxWindow* parent, const DialogTemplate& tmpl) const {
  long style = 0;
  // The caption style is two bits, and one of them alone means only a border or a dialog frame, so
  // both must be set.
  if ((tmpl.style & kWsCaption) == kWsCaption) style |= wxCAPTION;
  if (tmpl.style & kWsSysMenu) style |= wxSYSTEM_MENU | wxCLOSE_BOX;
  if (tmpl.style & kWsThickFrame) style |= wxRESIZE_BORDER;
  if (!dialog->Create(parent, wxID_ANY, ToWx(tmpl.caption), wxDefaultPosition, wxDefaultSize, style)) {
    // No window exists yet, so the object is deleted directly; once created, a failure goes
    // through Destroy in BuildControls instead.
    delete dialog;
    return false;
  }
  if (!BuildControls(dialog, tmpl)) return false;

  // IDOK and IDCANCEL that the dialog's own handler leaves alone end a modal dialog.
  dialog->Bind(wxEVT_CLOSE_WINDOW, [dialog](wxCloseEvent& event) {
    // Without Skip, the modal dialog stays open unless the Cancel command ends it. A modeless
    // dialog gets wx's default close handling.
    if (dialog->IsModal()) {
      // As Windows does: closing a dialog is a Cancel command, which its handler may refuse.
      SendMessage(HandleOf(dialog), kWmCommand, MakeWParam(kIdCancel, kBnClicked), 0);
    } else {
      event.Skip();
    }
  });
  return true;
}

bool DialogBuilder::Build(wxPanel* panel, wxWindow* parent, const DialogTemplate& tmpl) const {
  // The parent is tested first, since a panel cannot be created without one.
  if (!parent || !panel->Create(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL)) {
    delete panel;
    return false;
  }
  panel->Hide();
  return BuildControls(panel, tmpl);
}

bool DialogBuilder::BuildControls(wxWindow* dialog, const DialogTemplate& tmpl) const {
  // A missing or negative point size falls back to 8.
  wxFont font(tmpl.fontPointSize > 0 ? tmpl.fontPointSize : 8, wxFONTFAMILY_DEFAULT,
              wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false, ToWx(tmpl.fontFace));
  dialog->SetFont(font);
  DialogBaseUnits base = BaseUnitsOf(dialog, font);
  // Stored before the controls are made, so it changes even when the build then fails.
  lastBaseUnits_ = base;
  // Only the template's size is used; its position is dropped.
  Rect client = MapDialogRect(Rect{0, 0, tmpl.rect.Width(), tmpl.rect.Height()}, base);
  dialog->SetClientSize(client.Width(), client.Height());
  WindowHandle handle = HandleOf(dialog);
  SetWindowClassInfo(handle, u"#32770", tmpl.style);

  for (const ControlTemplate& c : tmpl.controls) {
    Rect pixels = MapDialogRect(c.rect, base);
    wxWindow* control = nullptr;
    // The first match decides: a factory that returns null fails the build and does not fall
    // through to the class or standard choice.
    if (auto f = byId_.find(c.id); f != byId_.end()) {
      control = f->second(dialog, c, pixels);
    } else if (auto g = byClass_.find(Upper(c.className)); g != byClass_.end()) {
      control = g->second(dialog, c, pixels);
    } else {
      control = CreateStandardControl(dialog, c, pixels);
    }
    // One control that cannot be made, such as an unknown class with no factory, gives up the
    // whole dialog. Destroy also takes the children made so far.
    if (!control) {
      dialog->Destroy();
      return false;
    }
    control->SetFont(font);
    // Applied after the font, so the template's rectangle wins over any size the factory or the
    // control chose for itself.
    control->SetSize(pixels.left, pixels.top, pixels.Width(), pixels.Height());
    // wx creates child windows shown, so a missing visible bit has to be acted on.
    if (!(c.style & kWsVisible)) control->Hide();
    if (c.style & kWsDisabled) control->Disable();
    SetWindowClassInfo(HandleOf(control), c.className, c.style);
    ForwardNotifications(dialog, control);
  }

  return true;
}

wxDialog* DialogBuilder::Create(wxWindow* parent, const DialogTemplate& tmpl) const {
  // Build disposes of the dialog on failure, so nothing is left to free here.
  auto* dialog = new wxDialog;
  return Build(dialog, parent, tmpl) ? dialog : nullptr;
}

}  // namespace platform::ui
