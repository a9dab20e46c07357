/*
 * Reads XML resource files into an in-memory store and looks up their contents by module and id.
 * Loading goes from file to text to a pugixml tree; a parser then fills a local module element by
 * element, and the first bad value ends the load. A module enters the store after it has parsed
 * completely, so a failed load leaves the earlier contents as they were. Module names and named
 * ids are upper-cased in ASCII both when stored and when looked up, which makes them compare
 * without case. Lookups hand out pointers into the store, or null when nothing matches.
 */
#include "resources.h"

#include <unistd.h>

#include <pugixml.hpp>

#include <charconv>
#include <fstream>
#include <sstream>

#include "utf.h"

namespace platform::ui {
namespace {

std::u16string UpperAscii(std::u16string_view s) {
  std::u16string out(s);
  for (auto& c : out)
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - u'a' + u'A');
  return out;
}

std::string UpperAscii(std::string_view s) {
  std::string out(s);
  for (auto& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string Trim(std::string_view s) {
  auto begin = s.find_first_not_of(" \t\r\n");
  if (begin == std::string_view::npos) return {};
  auto end = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(begin, end - begin + 1));
}

// A decimal, 0x hex or negative number filling the whole text.
std::optional<std::int64_t> ParseNumber(std::string_view text) {
  std::string t = Trim(text);
  if (t.empty()) return std::nullopt;
  bool negative = t[0] == '-';
  std::string_view digits(t);
  if (negative) digits.remove_prefix(1);
  int base = 10;
  // The sign is already off, so "-0x10" is read as hex 10 and gives -16. A bare "0x" is too short
  // to count as hex and fails in base 10, where reading stops at the x.
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    base = 16;
    digits.remove_prefix(2);
  }
  std::int64_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  // The whole text must be used up, so "12px" is refused, as are a lone "-" and a value too large
  // for 64 bits.
  if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty()) return std::nullopt;
  return negative ? -value : value;
}

struct StyleName {
  const char* name;
  std::uint32_t bits;
};

// The same bits can mean different things for different controls: BS_CHECKBOX and ES_RIGHT are
// both 0x2, and the lookup doesn't tie a name to a class. Many low values are numbers rather than
// flags, so joining two can yield a third: BS_DEFPUSHBUTTON | BS_CHECKBOX is 0x3, the value of
// BS_AUTOCHECKBOX.
constexpr StyleName kStyleNames[] = {
    {"WS_OVERLAPPED", 0x00000000}, {"WS_POPUP", 0x80000000},     {"WS_CHILD", 0x40000000},
    {"WS_MINIMIZE", 0x20000000},   {"WS_VISIBLE", 0x10000000},   {"WS_DISABLED", 0x08000000},
    {"WS_CLIPSIBLINGS", 0x04000000}, {"WS_CLIPCHILDREN", 0x02000000}, {"WS_MAXIMIZE", 0x01000000},
    {"WS_CAPTION", 0x00C00000},    {"WS_BORDER", 0x00800000},    {"WS_DLGFRAME", 0x00400000},
    {"WS_VSCROLL", 0x00200000},    {"WS_HSCROLL", 0x00100000},   {"WS_SYSMENU", 0x00080000},
    {"WS_THICKFRAME", 0x00040000}, {"WS_GROUP", 0x00020000},     {"WS_TABSTOP", 0x00010000},
    {"DS_SETFONT", 0x40},          {"DS_MODALFRAME", 0x80},      {"DS_CENTER", 0x800},
    {"DS_CONTROL", 0x400},         {"DS_SHELLFONT", 0x48},
    {"BS_PUSHBUTTON", 0x0},        {"BS_DEFPUSHBUTTON", 0x1},    {"BS_CHECKBOX", 0x2},
    {"BS_AUTOCHECKBOX", 0x3},      {"BS_RADIOBUTTON", 0x4},      {"BS_3STATE", 0x5},
    {"BS_AUTO3STATE", 0x6},        {"BS_GROUPBOX", 0x7},         {"BS_AUTORADIOBUTTON", 0x9},
    {"BS_OWNERDRAW", 0xB},         {"BS_LEFTTEXT", 0x20},        {"BS_BITMAP", 0x80},
    {"BS_MULTILINE", 0x2000},
    {"ES_LEFT", 0x0},              {"ES_CENTER", 0x1},           {"ES_RIGHT", 0x2},
    {"ES_MULTILINE", 0x4},         {"ES_PASSWORD", 0x20},        {"ES_AUTOVSCROLL", 0x40},
    {"ES_AUTOHSCROLL", 0x80},      {"ES_READONLY", 0x800},       {"ES_NUMBER", 0x2000},
    {"SS_LEFT", 0x0},              {"SS_CENTER", 0x1},           {"SS_RIGHT", 0x2},
    {"SS_ICON", 0x3},              {"SS_BLACKRECT", 0x4},        {"SS_BLACKFRAME", 0x7},
    {"SS_SIMPLE", 0xB},            {"SS_LEFTNOWORDWRAP", 0xC},   {"SS_OWNERDRAW", 0xD},
    {"SS_BITMAP", 0xE},            {"SS_ENHMETAFILE", 0xF},      {"SS_NOPREFIX", 0x80},
    {"SS_NOTIFY", 0x100},          {"SS_CENTERIMAGE", 0x200},
    {"CBS_SIMPLE", 0x1},           {"CBS_DROPDOWN", 0x2},        {"CBS_DROPDOWNLIST", 0x3},
    {"CBS_OWNERDRAWFIXED", 0x10},  {"CBS_AUTOHSCROLL", 0x40},    {"CBS_SORT", 0x100},
    {"CBS_HASSTRINGS", 0x200},
    {"LBS_NOTIFY", 0x1},           {"LBS_SORT", 0x2},            {"LBS_MULTIPLESEL", 0x8},
    {"LBS_EXTENDEDSEL", 0x800},    {"LBS_DISABLENOSCROLL", 0x1000},    {"LBS_NOINTEGRALHEIGHT", 0x100},
};

// Style text: numbers and names joined by '|'. False when a part is neither.
bool ParseStyle(std::string_view text, std::uint32_t& bits) {
  bits = 0;
  std::string t = Trim(text);
  if (t.empty()) return true;
  std::size_t start = 0;
  // "WS_CHILD | 0x3" gives 0x40000003. Because of the <=, a trailing bar leads to one more, empty
  // part, which is neither number nor name and makes the text fail.
  while (start <= t.size()) {
    std::size_t bar = t.find('|', start);
    std::string part = Trim(std::string_view(t).substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (auto number = ParseNumber(part)) {
      bits |= static_cast<std::uint32_t>(*number);
    } else if (auto named = StyleBitsByName(part)) {
      bits |= *named;
    } else {
      return false;
    }
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return true;
}

struct VirtualKeyName {
  const char* name;
  std::uint16_t code;
};

constexpr VirtualKeyName kKeyNames[] = {
    {"BACK", 0x08},   {"TAB", 0x09},    {"RETURN", 0x0D}, {"ESCAPE", 0x1B}, {"SPACE", 0x20},
    {"PRIOR", 0x21},  {"NEXT", 0x22},   {"END", 0x23},    {"HOME", 0x24},   {"LEFT", 0x25},
    {"UP", 0x26},     {"RIGHT", 0x27},  {"DOWN", 0x28},   {"INSERT", 0x2D}, {"DELETE", 0x2E},
    {"ADD", 0x6B},    {"SUBTRACT", 0x6D},
};

std::optional<std::uint16_t> ParseKey(std::string_view text) {
  std::string key = UpperAscii(Trim(text));
  // A single digit means the key with that character, so "7" gives 0x37; key code 7 has to be
  // written as "0x7".
  if (key.size() == 1 && ((key[0] >= 'A' && key[0] <= 'Z') || (key[0] >= '0' && key[0] <= '9')))
    return static_cast<std::uint16_t>(key[0]);
  if (key.size() >= 2 && key[0] == 'F') {
    // F5 gives 0x70 + 5 - 1 = 0x74. "F25" is out of range and falls through to the steps below,
    // which find no match either.
    if (auto n = ParseNumber(key.substr(1)); n && *n >= 1 && *n <= 24)
      return static_cast<std::uint16_t>(0x70 + *n - 1);
  }
  for (const auto& k : kKeyNames)
    if (key == k.name) return k.code;
  // Keys without a name here can be given by code, from 1 to 0xFF; "13" is the same key as RETURN.
  if (auto n = ParseNumber(key); n && *n > 0 && *n < 0x100) return static_cast<std::uint16_t>(*n);
  return std::nullopt;
}

std::u16string Text(const pugi::xml_attribute& a) { return text::U16(a.as_string()); }

// Each reading method that fails puts the reason in `error` and returns false, and its callers
// pass the false straight up. Output may be partly filled by then, so it has to be thrown away on
// failure, as LoadText does with its local module.
class Parser {
 public:
  explicit Parser(std::filesystem::path baseDir) : baseDir_(std::move(baseDir)) {}
  std::string error;

  bool Int(const pugi::xml_node& node, const char* name, int& out, bool required = true) {
    pugi::xml_attribute a = node.attribute(name);
    if (!a) {
      // An absent optional attribute leaves `out` as the caller set it, which is how defaults
      // survive. One that is present but malformed fails even when optional.
      if (required) error = std::string("missing ") + name + " in <" + node.name() + ">";
      return !required;
    }
    auto n = ParseNumber(a.as_string());
    if (!n) {
      error = std::string("bad number ") + name + "=\"" + a.as_string() + "\"";
      return false;
    }
    out = static_cast<int>(*n);
    return true;
  }

  bool Id(const pugi::xml_node& node, std::optional<ResourceId>& out) {
    pugi::xml_attribute a = node.attribute("id");
    if (!a || Trim(a.as_string()).empty()) {
      error = std::string("missing id in <") + node.name() + ">";
      return false;
    }
    out = ResourceId::Parse(text::U16(Trim(a.as_string())));
    return true;
  }

  bool Style(const pugi::xml_node& node, const char* name, std::uint32_t& out) {
    // A missing attribute reads as empty text, which ParseStyle accepts as 0, so styles can be
    // left out.
    if (!ParseStyle(node.attribute(name).as_string(), out)) {
      error = std::string("bad style \"") + node.attribute(name).as_string() + "\"";
      return false;
    }
    return true;
  }

  bool RectOf(const pugi::xml_node& node, Rect& r) {
    int x = 0, y = 0, cx = 0, cy = 0;
    if (!Int(node, "x", x) || !Int(node, "y", y) || !Int(node, "cx", cx) || !Int(node, "cy", cy))
      return false;
    // The XML gives position and size, while the Rect is built from edges: x 10, y 20, cx 50, cy
    // 14 becomes {10, 20, 60, 34}.
    r = Rect{x, y, x + cx, y + cy};
    return true;
  }

  bool Dialog(const pugi::xml_node& node, DialogTemplate& d) {
    d.caption = Text(node.attribute("caption"));
    d.fontFace = Text(node.attribute("font"));
    if (!RectOf(node, d.rect) || !Style(node, "style", d.style) ||
        !Int(node, "size", d.fontPointSize, false))
      return false;
    for (pugi::xml_node c : node.children("control")) {
      ControlTemplate control;
      if (!Int(c, "id", control.id) || !RectOf(c, control.rect) || !Style(c, "style", control.style) ||
          !Style(c, "exstyle", control.exStyle))
        return false;
      control.className = Text(c.attribute("class"));
      if (control.className.empty()) {
        error = "control " + std::to_string(control.id) + " has no class";
        return false;
      }
      control.text = Text(c.attribute("text"));
      d.controls.push_back(std::move(control));
    }
    return true;
  }

  bool MenuItems(const pugi::xml_node& node, std::vector<MenuItemTemplate>& items) {
    for (pugi::xml_node child : node.children()) {
      // Text between elements is a node too and would otherwise be refused below as an unknown
      // element.
      if (child.type() != pugi::node_element) continue;
      std::string kind = child.name();
      MenuItemTemplate item;
      if (kind == "separator") {
        item.flags = kMfSeparator;
      } else if (kind == "item" || kind == "popup") {
        item.text = Text(child.attribute("text"));
        if (!MenuFlags(child.attribute("flags").as_string(), item.flags)) return false;
        if (kind == "popup") {
          // Set from the element's name, since MenuFlags has no word for it. The id is read for
          // plain items alone, so a popup needs none; its children go through this same method,
          // which allows nested popups.
          item.flags |= kMfPopup;
          if (!MenuItems(child, item.children)) return false;
        } else if (!Int(child, "id", item.id)) {
          return false;
        }
      } else {
        error = "unknown menu element <" + kind + ">";
        return false;
      }
      items.push_back(std::move(item));
    }
    return true;
  }

  bool MenuFlags(std::string_view text, std::uint32_t& flags) {
    static constexpr StyleName kFlags[] = {{"GRAYED", kMfGrayed},       {"DISABLED", kMfDisabled},
                                           {"CHECKED", kMfChecked},     {"MENUBREAK", kMfMenuBreak},
                                           {"MENUBARBREAK", kMfMenuBarBreak}};
    std::stringstream parts{std::string(text)};
    std::string part;
    while (std::getline(parts, part, '|')) {
      std::string name = UpperAscii(Trim(part));
      // Empty parts are skipped here, whereas ParseStyle refuses them: "GRAYED||CHECKED" gives
      // both flags.
      if (name.empty()) continue;
      bool known = false;
      for (const auto& f : kFlags)
        if (name == f.name) flags |= f.bits, known = true;
      if (!known) {
        error = "unknown menu flag " + name;
        return false;
      }
    }
    return true;
  }

  bool Accelerators(const pugi::xml_node& node, std::vector<Accelerator>& table) {
    for (pugi::xml_node a : node.children("accel")) {
      Accelerator accel;
      auto key = ParseKey(a.attribute("key").as_string());
      int command = 0;
      if (!key) {
        error = std::string("bad key \"") + a.attribute("key").as_string() + "\"";
        return false;
      }
      if (!Int(a, "command", command)) return false;
      accel.key = *key;
      accel.command = static_cast<std::uint16_t>(command);
      // Without a mods attribute the loop body doesn't run and no modifier is added. "ctrl|shift"
      // sets kFControl and kFShift.
      std::stringstream mods{UpperAscii(a.attribute("mods").as_string())};
      std::string mod;
      while (std::getline(mods, mod, '|')) {
        mod = Trim(mod);
        if (mod == "CTRL" || mod == "CONTROL") accel.flags |= kFControl;
        else if (mod == "SHIFT") accel.flags |= kFShift;
        else if (mod == "ALT") accel.flags |= kFAlt;
        else if (!mod.empty()) {
          error = "unknown modifier " + mod;
          return false;
        }
      }
      table.push_back(accel);
    }
    return true;
  }

  bool Image(const pugi::xml_node& node, std::filesystem::path& file) {
    std::string name = node.attribute("file").as_string();
    if (name.empty()) {
      error = std::string("missing file in <") + node.name() + ">";
      return false;
    }
    // A relative name starts at baseDir_, which LoadFile sets to the resource file's folder, so
    // the working directory plays no part: "img/a.png" with base "/opt/app" becomes
    // "/opt/app/img/a.png". Whether the image exists isn't checked here.
    file = std::filesystem::path(name).is_absolute() ? std::filesystem::path(name) : baseDir_ / name;
    return true;
  }

 private:
  std::filesystem::path baseDir_;
};

}  // namespace

ResourceId::ResourceId(std::u16string_view name) : value_(UpperAscii(name)) {}

ResourceId ResourceId::Parse(std::u16string_view text) {
  // Numbers win over names, and their spelling doesn't matter: "101" and "0x65" are the same id. A
  // negative number or one beyond 32 bits is kept as a name.
  if (auto n = ParseNumber(text::U8(text)); n && *n >= 0 && *n <= 0xFFFFFFFF)
    return ResourceId(static_cast<std::uint32_t>(*n));
  return ResourceId(text);
}

const std::u16string& ResourceId::Name() const {
  static const std::u16string kNone;
  return IsNumber() ? kNone : std::get<std::u16string>(value_);
}

std::optional<std::uint32_t> StyleBitsByName(std::string_view name) {
  // The name has to come trimmed, which ParseStyle sees to. An unknown name gives nullopt rather
  // than 0, because names such as WS_OVERLAPPED are known and have no bits.
  std::string upper = UpperAscii(name);
  for (const auto& s : kStyleNames)
    if (upper == s.name) return s.bits;
  return std::nullopt;
}

ResourceStore& ResourceStore::Global() {
  // Never deleted, so the destruction of static objects at exit doesn't cut off pointers handed
  // out from it.
  static ResourceStore* store = new ResourceStore;
  return *store;
}

WinError ResourceStore::LoadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::filesystem::exists(file) ? kErrorAccessDenied : kErrorFileNotFound;
  std::stringstream content;
  content << in.rdbuf();
  // Taking the stem twice drops both endings: "mail.res.xml" becomes "mail.res", then "mail", the
  // module name used when the XML gives none.
  return LoadText(content.str(), text::U16(file.stem().stem().string()), file.parent_path());
}

WinError ResourceStore::LoadText(std::string_view xml, std::u16string_view defaultModule,
                                 const std::filesystem::path& baseDir) {
  pugi::xml_document doc;
  if (!doc.load_buffer(xml.data(), xml.size())) return kErrorInvalidData;
  pugi::xml_node root = doc.child("resources");
  if (!root) return kErrorInvalidData;
  // An attribute that is present wins even when empty, and the empty name is then refused although
  // a default was passed.
  std::u16string moduleName = root.attribute("module") ? Text(root.attribute("module"))
                                                        : std::u16string(defaultModule);
  if (moduleName.empty()) return kErrorInvalidData;

  Module module;
  Parser parser(baseDir);
  for (pugi::xml_node node : root.children()) {
    if (node.type() != pugi::node_element) continue;
    std::string kind = node.name();
    std::optional<ResourceId> id;
    bool ok = parser.Id(node, id);
    if (ok && kind == "string") {
      // Strings are keyed by number, so a named id ends the load. When a number is repeated, the
      // last text is kept.
      if (!id->IsNumber()) return kErrorInvalidData;
      module.strings[id->Number()] = text::U16(node.text().as_string());
    } else if (ok && kind == "dialog") {
      ok = parser.Dialog(node, module.dialogs[*id]);
    } else if (ok && kind == "menu") {
      ok = parser.MenuItems(node, module.menus[*id].items);
    } else if (ok && kind == "accelerators") {
      ok = parser.Accelerators(node, module.accelerators[*id]);
    } else if (ok && kind == "bitmap") {
      ok = parser.Image(node, module.bitmaps[*id]);
    } else if (ok && kind == "icon") {
      ok = parser.Image(node, module.icons[*id]);
      // The theme name is an extra: an icon needs its file either way. An empty theme isn't
      // stored, so FindIconThemeName answers null for an icon without one.
      if (const char* theme = node.attribute("theme").as_string(); *theme) module.iconThemeNames[*id] = theme;
    } else if (ok) {
      ok = false;
    }
    if (!ok) return kErrorInvalidData;
  }
  // Replaces a module of the same name as a whole rather than merging into it. Pointers that
  // earlier Find calls returned into the old one must not be used after this.
  modules_[UpperAscii(moduleName)] = std::move(module);
  return kErrorSuccess;
}

const ResourceStore::Module* ResourceStore::FindModule(std::u16string_view module) const {
  auto found = modules_.find(UpperAscii(module));
  return found == modules_.end() ? nullptr : &found->second;
}

bool ResourceStore::HasModule(std::u16string_view module) const { return FindModule(module); }

namespace {
template <typename Map, typename Key>
auto FindIn(const Map& map, const Key& key) -> const typename Map::mapped_type* {
  // Uses find because operator[] would add an empty entry for a missing key and isn't available on
  // a const map.
  auto found = map.find(key);
  return found == map.end() ? nullptr : &found->second;
}
}  // namespace

const std::u16string* ResourceStore::FindString(std::u16string_view module, std::uint32_t id) const {
  const Module* m = FindModule(module);
  return m ? FindIn(m->strings, id) : nullptr;
}

const DialogTemplate* ResourceStore::FindDialog(std::u16string_view module, const ResourceId& id) const {
  const Module* m = FindModule(module);
  return m ? FindIn(m->dialogs, id) : nullptr;
}

const MenuTemplate* ResourceStore::FindMenu(std::u16string_view module, const ResourceId& id) const {
  const Module* m = FindModule(module);
  return m ? FindIn(m->menus, id) : nullptr;
}

const std::vector<Accelerator>* ResourceStore::FindAccelerators(std::u16string_view module,
                                                                const ResourceId& id) const {
  const Module* m = FindModule(module);
  return m ? FindIn(m->accelerators, id) : nullptr;
}

const std::filesystem::path* ResourceStore::FindImage(std::u16string_view module, ResourceType type,
                                                      const ResourceId& id) const {
  const Module* m = FindModule(module);
  if (!m) return nullptr;
  if (type == ResourceType::kBitmap) return FindIn(m->bitmaps, id);
  if (type == ResourceType::kIcon) return FindIn(m->icons, id);
  return nullptr;
}

const std::string* ResourceStore::FindIconThemeName(std::u16string_view module, const ResourceId& id) const {
  const Module* m = FindModule(module);
  return m ? FindIn(m->iconThemeNames, id) : nullptr;
}

std::filesystem::path ProgramFolder() {
  std::error_code ec;
  // On Linux this link names the running executable, whatever directory it was started from. If it
  // can't be read, the working directory is used, and the path is empty if that fails as well.
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::current_path(ec) : exe.parent_path();
}

WinError LoadModuleResources(std::u16string_view module) {
  // The file name keeps the spelling passed in, which matters on a case-sensitive file system even
  // though the store ignores case: "mail" looks for "mail.res.xml" beside the program. A module
  // attribute in that XML can register the resources under another name, which lookups must then
  // use.
  return ResourceStore::Global().LoadFile(ProgramFolder() / (text::U8(module) + ".res.xml"));
}

}  // namespace platform::ui
