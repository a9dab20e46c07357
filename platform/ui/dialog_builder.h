// Dialogs made from dialog templates.
//
// Template coordinates are dialog units, mapped to pixels as Windows maps them from the
// dialog font: the base units are the font's average character width (the width of the 52
// Latin letters / 26, rounded half up after halving) and its character height;
// x pixels = x * baseX / 4 and y pixels = y * baseY / 8, rounded to nearest.
//
// Each control is made by a factory chosen, in this order, by its control id, by its class
// name, or from the standard classes (button, edit, static, combobox, listbox,
// SysListView32, msctls_progress32), so that the kit's own controls can replace standard
// ones. The builder records every control's Windows class name and style (wx_window.h) and
// turns control notifications into WM_COMMAND messages to the dialog (see messages.h):
// BN_CLICKED for buttons, check boxes and radio buttons, EN_CHANGE for edits,
// CBN_SELCHANGE and LBN_SELCHANGE for combo and list boxes; lParam is the control's handle.
// WM_COMMAND IDOK (1) or IDCANCEL (2) that the dialog's handler leaves unhandled ends a modal
// dialog with that id.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "geometry.h"
#include "message_types.h"
#include "resources.h"

class wxDialog;
class wxPanel;
class wxFont;
class wxWindow;
class wxRect;

namespace platform::ui {

inline constexpr unsigned kBnClicked = 0;
inline constexpr unsigned kEnChange = 0x300;
inline constexpr unsigned kCbnSelChange = 1;
inline constexpr unsigned kLbnSelChange = 1;

struct DialogBaseUnits {
  int x = 0;
  int y = 0;
};

// The base units of a font, measured on `window` (which must exist).
DialogBaseUnits BaseUnitsOf(wxWindow* window, const wxFont& font);

// Maps a rectangle in dialog units to pixels (MapDialogRect).
Rect MapDialogRect(const Rect& dialogUnits, DialogBaseUnits base);

// Makes the control for one template entry as a child of `parent` at `pixels`; null when it
// cannot.
using ControlFactory =
    std::function<wxWindow*(wxWindow* parent, const ControlTemplate& control, const Rect& pixels)>;

// The standard control for a template entry (null for a class it does not know).
wxWindow* CreateStandardControl(wxWindow* parent, const ControlTemplate& control, const Rect& pixels);

class DialogBuilder {
 public:
  // The factory for the control with this id, before any other choice.
  void SetControlFactory(int controlId, ControlFactory factory);
  // The factory for every control of this class (compared without case).
  void SetClassFactory(std::u16string_view className, ControlFactory factory);

  // Creates `dialog` (constructed but not yet created, so that a derived dialog class can be
  // built) from the template as a child of `parent` (may be null), hidden. False when the
  // dialog or one of its controls cannot be made; the dialog is then destroyed.
  bool Build(wxDialog* dialog, wxWindow* parent, const DialogTemplate& tmpl) const;

  // The same for a dialog that lives inside `parent` (which must exist) as a child window:
  // `panel` is created hidden, sized to the template's client size, with the template's
  // controls. The caption and frame styles have no effect. False (the panel destroyed) on failure.
  bool Build(wxPanel* panel, wxWindow* parent, const DialogTemplate& tmpl) const;

  // Creates a plain dialog from the template; null on failure.
  wxDialog* Create(wxWindow* parent, const DialogTemplate& tmpl) const;

  // The base units used for the last dialog built.
  DialogBaseUnits LastBaseUnits() const { return lastBaseUnits_; }

 private:
  bool BuildControls(wxWindow* dialog, const DialogTemplate& tmpl) const;

  std::map<int, ControlFactory> byId_;
  std::map<std::u16string, ControlFactory> byClass_;  // upper-cased class names
  mutable DialogBaseUnits lastBaseUnits_;
};

}  // namespace platform::ui
