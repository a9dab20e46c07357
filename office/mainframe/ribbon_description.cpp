/*
 * Reads a ribbon's XML description into plain structures and turns stored texts into labels. Both
 * entry points load a pugixml document, one from memory and one from a file, and hand it to
 * FromDocument, which takes the main button's items and then walks categories and panels.
 * ReadElement and ReadElements call each other, so nested elements become nested items. Texts are
 * copied into UTF-16 strings, so the result outlives the document.
 */
#include "ribbon_description.h"

#include <pugixml.hpp>

#include <charconv>
#include <cstring>
#include <system_error>

#include "utf.h"

namespace office {

namespace {

// A missing child arrives as a null node, whose text pugixml gives as an empty string, so an
// absent NAME or TEXT needs no check.
std::u16string TextOf(pugi::xml_node node) { return platform::text::Utf8ToUtf16(node.text().get()); }

// The number of "ID" (or of its "VALUE"); 0 when there is none or it is not a number.
unsigned IdOf(pugi::xml_node element) {
  pugi::xml_node id = element.child("ID");
  if (!id) return 0;
  const char* text = id.child("VALUE") ? id.child("VALUE").text().get() : id.text().get();
  while (*text == ' ' || *text == '\t' || *text == '\n' || *text == '\r') ++text;
  // from_chars skips no leading white space, hence the loop above, and stops at the first
  // character that is not a digit, so a trailing line break does no harm. A minus sign or a number
  // too large for unsigned gives 0.
  unsigned value = 0;
  const char* end = text + std::strlen(text);
  const std::from_chars_result read = std::from_chars(text, end, value);
  return read.ec == std::errc() ? value : 0;
}

bool IsElementName(const char* name) { return std::strcmp(name, "ELEMENT") == 0 || std::strcmp(name, "ITEM") == 0; }
bool IsGroupName(const char* name) { return std::strcmp(name, "ELEMENTS") == 0 || std::strcmp(name, "ITEMS") == 0; }

void ReadElements(pugi::xml_node parent, std::vector<RibbonElement>& out);

RibbonElement ReadElement(pugi::xml_node node) {
  RibbonElement element;
  element.id = IdOf(node);
  element.text = TextOf(node.child("TEXT"));
  ReadElements(node, element.items);
  return element;
}

// The elements directly below `parent` and in its element groups, in document order.
void ReadElements(pugi::xml_node parent, std::vector<RibbonElement>& out) {
  for (pugi::xml_node child : parent.children()) {
    if (child.type() != pugi::node_element) continue;
    if (IsGroupName(child.name())) {
      // A group adds to the same list and leaves no level of its own: two ITEM nodes inside ITEMS
      // become two direct entries of the parent.
      ReadElements(child, out);
    } else if (IsElementName(child.name())) {
      RibbonElement element = ReadElement(child);
      // The items are read by now, so a drop-down without an id is dropped too when nothing inside
      // it was kept.
      if (element.id != 0 || !element.items.empty()) out.push_back(std::move(element));
    }
  }
}

// Children named `name` directly below `parent` and below its group `group`.
template <typename F>
void ForEachNamed(pugi::xml_node parent, const char* group, const char* name, F&& f) {
  // Groups are opened one level deep only, unlike in ReadElements, where they may nest.
  for (pugi::xml_node child : parent.children()) {
    if (std::strcmp(child.name(), name) == 0) f(child);
    else if (std::strcmp(child.name(), group) == 0)
      for (pugi::xml_node inner : child.children(name)) f(inner);
  }
}

std::optional<RibbonDescription> FromDocument(const pugi::xml_document& document, std::string* error) {
  pugi::xml_node bar = document.child("AFX_RIBBON").child("RIBBON_BAR");
  if (!bar) {
    if (error) *error = "no AFX_RIBBON/RIBBON_BAR element";
    return std::nullopt;
  }
  RibbonDescription description;
  ReadElements(bar.child("BUTTON_MAIN"), description.mainItems);
  ForEachNamed(bar, "CATEGORIES", "CATEGORY", [&](pugi::xml_node categoryNode) {
    RibbonCategory category;
    category.name = TextOf(categoryNode.child("NAME"));
    ForEachNamed(categoryNode, "PANELS", "PANEL", [&](pugi::xml_node panelNode) {
      RibbonPanel panel;
      panel.name = TextOf(panelNode.child("NAME"));
      ReadElements(panelNode, panel.elements);
      category.panels.push_back(std::move(panel));
    });
    // Unlike elements, categories and panels are kept even when empty.
    description.categories.push_back(std::move(category));
  });
  return description;
}

}  // namespace

std::optional<RibbonDescription> ParseRibbonDescription(std::string_view xml, std::string* error) {
  pugi::xml_document document;
  const pugi::xml_parse_result parsed = document.load_buffer(xml.data(), xml.size());
  if (!parsed) {
    if (error) *error = parsed.description();
    return std::nullopt;
  }
  return FromDocument(document, error);
}

std::optional<RibbonDescription> ReadRibbonDescription(const std::u16string& path, std::string* error) {
  pugi::xml_document document;
  const pugi::xml_parse_result parsed = document.load_file(platform::text::U8(path).c_str());
  if (!parsed) {
    if (error) *error = parsed.description();
    return std::nullopt;
  }
  return FromDocument(document, error);
}

std::u16string RibbonLabel(std::u16string_view text) {
  std::u16string label;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c == u'\t') break;
    // Taking the pair first keeps its second '&' from counting as a mnemonic: "&Save && Close", a
    // tab and "Ctrl+S" give "Save & Close". A lone '&' at the end is dropped.
    if (c == u'&') {
      if (i + 1 < text.size() && text[i + 1] == u'&') {
        label += u'&';
        ++i;
      }
      continue;
    }
    label += c;
  }
  return label;
}

}  // namespace office
