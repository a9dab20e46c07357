/*
 * Answers Windows-style questions about wx windows that are named by handle. Each call looks the
 * handle up in the window registry, then asks the wx object according to its actual class.
 * Functions that return another window's handle go through HandleOf, so merely asking for a child
 * or parent may register it.
 */
#include "wx_window.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dialog.h>
#include <wx/gauge.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/window.h>

#include "internal/window_registry.h"
#include "utf.h"

namespace platform::ui {
namespace {

using internal::WindowRegistry;

// Text crosses between wxString and UTF-16 by way of UTF-8, in both directions.
std::u16string FromWx(const wxString& s) { return text::U16(s.utf8_string()); }
wxString ToWx(std::u16string_view s) { return wxString::FromUTF8(text::U8(s)); }

std::u16string DerivedClassName(wxWindow* w) {
  // Windows has one class for push buttons, check boxes, radio buttons and group boxes, so all
  // four answer "Button".
  if (dynamic_cast<wxButton*>(w) || dynamic_cast<wxCheckBox*>(w) ||
      dynamic_cast<wxRadioButton*>(w) || dynamic_cast<wxStaticBox*>(w))
    return u"Button";
  if (dynamic_cast<wxTextCtrl*>(w)) return u"Edit";
  if (dynamic_cast<wxStaticText*>(w) || dynamic_cast<wxStaticBitmap*>(w)) return u"Static";
  if (dynamic_cast<wxComboBox*>(w) || dynamic_cast<wxChoice*>(w)) return u"ComboBox";
  if (dynamic_cast<wxListBox*>(w)) return u"ListBox";
  if (dynamic_cast<wxListCtrl*>(w)) return u"SysListView32";
  if (dynamic_cast<wxGauge*>(w)) return u"msctls_progress32";
  if (dynamic_cast<wxDialog*>(w)) return u"#32770";
  // Anything unmatched reports its wx class name, for instance "wxPanel" for a plain panel.
  return FromWx(w->GetClassInfo()->GetClassName());
}

}  // namespace

WindowHandle HandleOf(wxWindow* window) { return WindowRegistry::Get().Register(window); }

wxWindow* WindowFromHandle(WindowHandle window) { return WindowRegistry::Get().Find(window); }

void SetWindowClassInfo(WindowHandle window, std::u16string_view className, std::uint32_t style) {
  // The result is dropped, so a handle that is not registered is silently ignored. A later call
  // replaces both name and style.
  WindowRegistry::Get().SetClassInfo(window, className, style);
}

std::u16string GetWindowClassName(WindowHandle window) {
  std::u16string name;
  std::uint32_t style = 0;
  if (!WindowRegistry::Get().ClassInfo(window, name, style)) return {};
  // An empty recorded name counts as none, and the name is then worked out from the wx class.
  if (!name.empty()) return name;
  wxWindow* w = WindowFromHandle(window);
  return w ? DerivedClassName(w) : std::u16string();
}

std::uint32_t GetWindowStyle(WindowHandle window) {
  std::u16string name;
  std::uint32_t style = 0;
  // The result can be ignored because a failed lookup leaves `style` at 0.
  WindowRegistry::Get().ClassInfo(window, name, style);
  return style;
}

std::u16string GetWindowText(WindowHandle window) {
  wxWindow* w = WindowFromHandle(window);
  if (!w) return {};
  if (auto* edit = dynamic_cast<wxTextCtrl*>(w)) return FromWx(edit->GetValue());
  // Combo boxes are tested before wxChoice because wxGTK derives wxComboBox from wxChoice. In the
  // other order, text typed into a combo box would be missed in favour of its selected item.
  if (auto* combo = dynamic_cast<wxComboBox*>(w)) return FromWx(combo->GetValue());
  if (auto* choice = dynamic_cast<wxChoice*>(w)) return FromWx(choice->GetStringSelection());
  return FromWx(w->GetLabel());
}

bool SetWindowText(WindowHandle window, std::u16string_view text) {
  wxWindow* w = WindowFromHandle(window);
  if (!w) return false;
  if (auto* edit = dynamic_cast<wxTextCtrl*>(w)) {
    // ChangeValue, unlike SetValue, sends no text event, so setting the text from code does not
    // look like typing.
    edit->ChangeValue(ToWx(text));
  } else if (auto* combo = dynamic_cast<wxComboBox*>(w)) {
    combo->SetValue(ToWx(text));
  } else if (auto* choice = dynamic_cast<wxChoice*>(w)) {
    choice->SetStringSelection(ToWx(text));
  } else {
    w->SetLabel(ToWx(text));
  }
  // True says that the window was found; the results of the wx setters are not passed on.
  return true;
}

std::vector<WindowHandle> GetChildWindows(WindowHandle window) {
  std::vector<WindowHandle> children;
  if (wxWindow* w = WindowFromHandle(window)) {
    for (wxWindow* child : w->GetChildren()) children.push_back(HandleOf(child));
  }
  return children;
}

WindowHandle GetDlgItem(WindowHandle dialog, int id) {
  wxWindow* w = WindowFromHandle(dialog);
  if (!w) return WindowHandle::kNull;
  // Looks at direct children only, and the first match wins when ids repeat. Only the child that
  // matches gets registered.
  for (wxWindow* child : w->GetChildren()) {
    if (child->GetId() == id) return HandleOf(child);
  }
  return WindowHandle::kNull;
}

WindowHandle GetParentWindow(WindowHandle window) {
  wxWindow* w = WindowFromHandle(window);
  return w && w->GetParent() ? HandleOf(w->GetParent()) : WindowHandle::kNull;
}

}  // namespace platform::ui
