// The ribbon of the main window as a menu description file gives it ("AFX_RIBBON" with
// "HEADER" and "RIBBON_BAR"): the main button's items, then categories of panels of elements.
// An element carries a command id and a text; an element that holds elements of its own is a
// drop-down whose items are those elements.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace office {

struct RibbonElement {
  unsigned id = 0;     // 0: the element only opens its items
  std::u16string text;  // as written, mnemonics ('&') included
  std::vector<RibbonElement> items;
};

struct RibbonPanel {
  std::u16string name;
  std::vector<RibbonElement> elements;
};

struct RibbonCategory {
  std::u16string name;
  std::vector<RibbonPanel> panels;
};

struct RibbonDescription {
  std::vector<RibbonElement> mainItems;  // the main button's menu
  std::vector<RibbonCategory> categories;
};

// The name of the frame's own description (the one for no view) in the menu folder.
inline constexpr std::u16string_view kFrameRibbonDescription = u"kdxMain-Frame.xml";

// Reads a description from its text; nothing when it is not well-formed or has no
// "AFX_RIBBON"/"RIBBON_BAR" (then `error` says why). Elements without an id and without items
// (separators, labels) are left out; an id is a decimal number, written directly in "ID" or in
// its "VALUE".
std::optional<RibbonDescription> ParseRibbonDescription(std::string_view xml, std::string* error = nullptr);
// The same from a file.
std::optional<RibbonDescription> ReadRibbonDescription(const std::u16string& path, std::string* error = nullptr);

// The text as a ribbon shows it: "&x" marks a mnemonic and is dropped, "&&" is one '&', and
// whatever follows a tab (a key name) is cut off.
std::u16string RibbonLabel(std::u16string_view text);

}  // namespace office
