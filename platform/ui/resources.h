// Resources keyed by module, type and id: string tables, dialog templates, menus,
// accelerator tables, bitmaps and icons, read from data files beside the program.
//
// One XML file per module, "<module>.res.xml" in the program's folder:
//
//   <resources module="installer">                 (module: default the file name's stem)
//     <string id="101">Close</string>
//     <dialog id="13638" x="0" y="0" cx="137" cy="183" caption="Message"
//             style="WS_POPUP|WS_CAPTION|DS_MODALFRAME" font="Tahoma" size="8">
//       <control id="20095" class="static" x="10" y="10" cx="117" cy="40" text="..."
//                style="SS_LEFT|WS_VISIBLE" exstyle="0"/>
//     </dialog>
//     <menu id="128">
//       <popup text="&amp;File">
//         <item id="57600" text="&amp;New&#9;Ctrl+N" flags="grayed|checked"/>
//         <separator/>
//       </popup>
//     </menu>
//     <accelerators id="128">
//       <accel key="N" mods="ctrl" command="57600"/>   (key: a letter or digit, a key name
//     </accelerators>                                   such as F1, DELETE, RETURN, or a code)
//     <bitmap id="IDB_ALPHAKEY" file="images/alphakey.png"/>  (file: PNG or XPM, relative to the XML file)
//     <icon id="128" file="images/app.png"/>
//     <icon id="129" file="images/doc.png" theme="x-office-document-symbolic"/>
//                       (theme: the desktop icon theme's picture to show instead, where it has one)
//   </resources>
//
// Ids are numbers (decimal or 0x hex) or names; names compare without case, as Windows
// compares resource names. Styles are numbers or |-joined names of the Windows style bits
// (WS_, DS_, BS_, ES_, SS_, CBS_, LBS_). Coordinates of dialogs and controls are dialog units.
// The same id may name resources of different types.
#pragma once

#include <compare>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "geometry.h"
#include "win_error.h"

namespace platform::ui {

enum class ResourceType { kString, kDialog, kMenu, kAccelerators, kBitmap, kIcon };

// A resource id: a number or a name (names are kept upper-cased, so they compare without case).
class ResourceId {
 public:
  ResourceId(std::uint32_t number) : value_(number) {}  // NOLINT: ids are numbers mostly
  ResourceId(std::u16string_view name);                  // NOLINT
  // A number when the text is one (decimal or 0x hex), else a name.
  static ResourceId Parse(std::u16string_view text);

  bool IsNumber() const { return std::holds_alternative<std::uint32_t>(value_); }
  std::uint32_t Number() const { return IsNumber() ? std::get<std::uint32_t>(value_) : 0; }
  const std::u16string& Name() const;
  auto operator<=>(const ResourceId&) const = default;

 private:
  std::variant<std::uint32_t, std::u16string> value_;
};

struct ControlTemplate {
  int id = 0;
  std::u16string className;  // "button", "edit", "static", "combobox", "listbox", or the kit's
  Rect rect;                 // dialog units: left, top, right, bottom
  std::u16string text;
  std::uint32_t style = 0;
  std::uint32_t exStyle = 0;
};

struct DialogTemplate {
  std::u16string caption;
  std::uint32_t style = 0;
  Rect rect;  // dialog units
  std::u16string fontFace;
  int fontPointSize = 8;
  std::vector<ControlTemplate> controls;
};

// Menu item flags, as Windows numbers them.
inline constexpr std::uint32_t kMfGrayed = 0x0001;
inline constexpr std::uint32_t kMfDisabled = 0x0002;
inline constexpr std::uint32_t kMfBitmap = 0x0004;
inline constexpr std::uint32_t kMfChecked = 0x0008;
inline constexpr std::uint32_t kMfPopup = 0x0010;
inline constexpr std::uint32_t kMfMenuBarBreak = 0x0020;
inline constexpr std::uint32_t kMfMenuBreak = 0x0040;
inline constexpr std::uint32_t kMfSeparator = 0x0800;

struct MenuItemTemplate {
  int id = 0;
  std::u16string text;
  std::uint32_t flags = 0;                 // kMf... bits; kMfPopup for a submenu
  std::vector<MenuItemTemplate> children;  // the submenu's items
};

struct MenuTemplate {
  std::vector<MenuItemTemplate> items;
};

// Accelerator flags, as Windows numbers them.
inline constexpr std::uint8_t kFVirtKey = 0x01;
inline constexpr std::uint8_t kFShift = 0x04;
inline constexpr std::uint8_t kFControl = 0x08;
inline constexpr std::uint8_t kFAlt = 0x10;

struct Accelerator {
  std::uint8_t flags = kFVirtKey;
  std::uint16_t key = 0;  // a Windows virtual-key code
  std::uint16_t command = 0;
  friend bool operator==(const Accelerator&, const Accelerator&) = default;
};

// The value of a Windows style name ("WS_VISIBLE", "BS_AUTOCHECKBOX", ...), if known.
std::optional<std::uint32_t> StyleBitsByName(std::string_view name);

class ResourceStore {
 public:
  // The store the programs load their modules into.
  static ResourceStore& Global();

  // Reads one module's file. kErrorFileNotFound when it does not exist, kErrorInvalidData
  // when it is not a well-formed resource file (nothing of it is kept then). A module read
  // again replaces its earlier resources.
  WinError LoadFile(const std::filesystem::path& file);
  // The same from text; relative image paths are taken from `baseDir`.
  WinError LoadText(std::string_view xml, std::u16string_view defaultModule,
                    const std::filesystem::path& baseDir);

  // Lookups answer null when the module or the resource does not exist. Module names
  // compare without case. The pointers stay valid until the module is loaded again.
  const std::u16string* FindString(std::u16string_view module, std::uint32_t id) const;
  const DialogTemplate* FindDialog(std::u16string_view module, const ResourceId& id) const;
  const MenuTemplate* FindMenu(std::u16string_view module, const ResourceId& id) const;
  const std::vector<Accelerator>* FindAccelerators(std::u16string_view module,
                                                   const ResourceId& id) const;
  // The image file of a bitmap or an icon.
  const std::filesystem::path* FindImage(std::u16string_view module, ResourceType type,
                                         const ResourceId& id) const;
  // The desktop icon theme's name of an icon ("theme"); null when it names none.
  const std::string* FindIconThemeName(std::u16string_view module, const ResourceId& id) const;
  bool HasModule(std::u16string_view module) const;

 private:
  struct Module {
    std::map<std::uint32_t, std::u16string> strings;
    std::map<ResourceId, DialogTemplate> dialogs;
    std::map<ResourceId, MenuTemplate> menus;
    std::map<ResourceId, std::vector<Accelerator>> accelerators;
    std::map<ResourceId, std::filesystem::path> bitmaps;
    std::map<ResourceId, std::filesystem::path> icons;
    std::map<ResourceId, std::string> iconThemeNames;
  };
  const Module* FindModule(std::u16string_view module) const;
  std::map<std::u16string, Module> modules_;  // keyed by the upper-cased module name
};

// The folder of the running program (where its resource files lie).
std::filesystem::path ProgramFolder();

// Loads "<module>.res.xml" from the program's folder into the global store; the result is
// that of ResourceStore::LoadFile, so a caller that can do without the module can ignore
// kErrorFileNotFound.
WinError LoadModuleResources(std::u16string_view module);

}  // namespace platform::ui
