/*
 * Replaces the texts of live windows and wx menus with what a translator function returns for
 * them. Each text is read from the window or menu, passed through Translated, and written back.
 * The ...With functions do the walking; XlateWnd, XlateMenu and XlateMenuBar only choose the
 * translator. The live text is itself the input, so a second run hands the translator the output
 * of the first.
 */
#include "xlate_wnd.h"

#include <wx/menu.h>

#include <string>

#include "messages.h"
#include "qvs_log.h"
#include "qvs_message_box.h"
#include "qvs_xlate.h"
#include "utf.h"
#include "wx_window.h"

namespace {

using namespace platform::ui;

constexpr std::size_t kMenuTextLimit = 255;  // menu texts are read into a 256-character buffer

// Changes only A to Z, so the result does not depend on the locale; IsTranslatedChild can then
// compare class names with lower-case literals.
std::u16string FoldAscii(std::u16string s) {
  for (auto& c : s)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  return s;
}

bool IsTranslatedChild(WindowHandle child) {
  if (!IsWindow(child)) {
    DbgChk("xlateWnd", 185, "");
    return false;
  }
  std::u16string cls = FoldAscii(GetWindowClassName(child));
  if (cls.size() > 31) cls.resize(31);  // class names are read into a 32-character buffer
  if (cls == u"button") return !GetWindowText(child).empty();
  if (cls == u"edit" || cls == u"combobox" || cls == u"listbox") return false;
  if (cls == u"static") {
    std::uint32_t style = GetWindowStyle(child);
    // The low bits of a static's style are a type number, not separate flags. This mask catches
    // 0xE (bitmap) and 0xF (metafile).
    bool pictureOrFrame = (style & 0xE) == 0xE;
    // Matches types 3 (icon), 7 (black frame), 0xB (simple) and 0xF. Left, centred and
    // right-aligned text are 0, 1 and 2, pass both tests and are translated.
    bool simpleOrIcon = (style & 0x3) == 0x3;
    return !pictureOrFrame && !simpleOrIcon;
  }
  return true;
}

// A result whose c_str() is null becomes an empty string, because constructing std::u16string from
// null is undefined.
std::u16string Translated(XlateFunction translate, const std::u16string& text) {
  qvs_text::CQvsStringW result = translate(text.c_str());
  return result.c_str() ? std::u16string(result.c_str()) : std::u16string();
}

std::u16string FromWx(const wxString& s) { return platform::text::U16(s.utf8_string()); }
wxString ToWx(std::u16string_view s) { return wxString::FromUTF8(platform::text::U8(s)); }

}  // namespace

int XlateWndWith(WindowHandle window, XlateFunction translate) {
  if (!IsWindow(window)) {
    DbgChk("xlateWnd", 159, "");
    return -1;
  }
  std::u16string own = GetWindowText(window);
  std::u16string ownTranslated = Translated(translate, own);
  if (ownTranslated != own) SetWindowText(window, ownTranslated);

  int count = 0;
  for (WindowHandle child : GetChildWindows(window)) {
    // Counted before the filter, so skipped edits and lists are part of the returned number.
    ++count;
    if (IsTranslatedChild(child)) SetWindowText(child, Translated(translate, GetWindowText(child)));
  }
  return count;
}

int XlateMenuWith(wxMenu* menu, XlateFunction translate) {
  if (!menu) {
    DbgChk("xlateWnd", 104, "");
    return 0;
  }
  const std::size_t count = menu->GetMenuItemCount();
  for (std::size_t position = 0; position < count; ++position) {
    wxMenuItem* item = menu->FindItemByPosition(position);
    if (!item || item->IsSeparator()) continue;
    std::u16string text = FromWx(item->GetItemLabel());
    // The comparison below uses the shortened text: a 300-unit label whose first 255 units come
    // back unchanged keeps all 300.
    if (text.size() > kMenuTextLimit) text.resize(kMenuTextLimit);
    if (!text.empty()) {
      std::u16string translated = Translated(translate, text);
      if (translated != text) item->SetItemLabel(ToWx(translated));  // keeps id and submenu
    }
    // Submenus are walked whether or not their item's own text changed, with the same
    // translator, so that every item of a menu tree comes out in one language.
    if (wxMenu* submenu = item->GetSubMenu()) XlateMenuWith(submenu, translate);
  }
  return 0;
}

int XlateMenuBarWith(wxMenuBar* menuBar, XlateFunction translate) {
  if (!menuBar) {
    DbgChk("xlateWnd", 104, "");
    return 0;
  }
  for (std::size_t position = 0; position < menuBar->GetMenuCount(); ++position) {
    std::u16string title = FromWx(menuBar->GetMenuLabel(position));
    if (!title.empty()) {
      std::u16string translated = Translated(translate, title);
      if (translated != title) menuBar->SetMenuLabel(position, ToWx(translated));
    }
    XlateMenuWith(menuBar->GetMenu(position), translate);
  }
  return 0;
}

int XlateWnd(WindowHandle window) { return XlateWndWith(window, Xlate); }

// Null is replaced here because the ...With walkers call the translator without checking it.
int XlateMenu(wxMenu* menu, XlateFunction translator) {
  return XlateMenuWith(menu, translator ? translator : Xlate);
}

int XlateMenuBar(wxMenuBar* menuBar, XlateFunction translator) {
  return XlateMenuBarWith(menuBar, translator ? translator : Xlate);
}

int QvsMessageBox(WindowHandle parent, const char16_t* text, const char16_t* caption, std::uint32_t type) {
  if (IsWindow(parent)) return QvsMessageBoxEx(parent, text, caption, type, QvsMsgBoxParams());
  return QvsMessageBoxToActive(text, caption, type);
}
