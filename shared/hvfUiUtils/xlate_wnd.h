// Window-text translation: dialogs and menus are designed in English; these read the texts
// back from the live window or menu, translate them and write the translations back.
//
// XlateWnd and XlateMenu translate with the utility library's Xlate; the ...With forms take
// the translation function.
#pragma once

#include <cstdint>

#include "message_types.h"
#include "qvs_string.h"

class wxMenu;
class wxMenuBar;

// The signature of Xlate: English text in, translation out.
using XlateFunction = qvs_text::CQvsStringW (*)(const char16_t* text);

// Translates the window's own text (set only when the translation differs) and the texts of
// its direct children that carry user-visible labels: every class except edit, combo box and
// list box; buttons only when they have text; statics unless they show an icon, a bitmap, a
// metafile, a black frame or are simple. Returns the number of direct children walked, or
// -1 (with a failed-check report) for a window that does not exist.
int XlateWndWith(platform::ui::WindowHandle window, XlateFunction translate);

// Translates the item texts of a menu and of all its submenus; separators and items without
// text are left alone, command ids are kept. A null menu is reported as a failed check.
// Returns 0.
int XlateMenuWith(wxMenu* menu, XlateFunction translate);
// The same for a menu bar: its menus' titles and their items.
int XlateMenuBarWith(wxMenuBar* menuBar, XlateFunction translate);

// XlateWndWith with Xlate: the kit calls it when it sets up a dialog.
int XlateWnd(platform::ui::WindowHandle window);

// XlateMenuWith with the given translator, or Xlate when it is null. Returns 0.
int XlateMenu(wxMenu* menu, XlateFunction translator = nullptr);
int XlateMenuBar(wxMenuBar* menuBar, XlateFunction translator = nullptr);

// The installer dialogs' message box: over `parent` when it is a window (the kit's box with
// the default options), else over the active window. Texts come translated already.
int QvsMessageBox(platform::ui::WindowHandle parent, const char16_t* text, const char16_t* caption,
                  std::uint32_t type);
