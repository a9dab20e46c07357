// The aliases of the command-alias window: a command list file divided into sections, one for
// each kind of view, and an options file that renames commands of the list.
//
// Command list (UTF-8 text, a byte-order mark allowed): lines are trimmed; empty lines and lines
// that begin with ";" are skipped. A line that begins with a section marker ("[Survey]", ...)
// starts that section the first time the marker occurs; later it is an entry line of the section
// read before it. Lines before the first header are ignored. An entry line has exactly three
// comma-separated fields, each trimmed: alias, command id (decimal), description. The section's
// alias map gets alias (lower case) -> id, its display map alias + "  |  " + description -> id.
//
// Options file ("OptionsList.ini"): the same syntax, but every header switches to its section
// whenever it occurs, the fields are not trimmed, and an entry (alias, id, description) renames
// the command: the section's first display entry and first alias entry with that id are replaced
// by the new alias. Sections the command list does not have are skipped.
#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace office {

inline constexpr int kCommandSectionCount = 12;
// The separator between alias and description in the list's entries.
inline constexpr std::u16string_view kAliasSeparator = u"  |  ";

// The section markers by index (1 to 12; index 0 is none).
std::u16string_view CommandSectionMarker(int index);

struct CommandSection {
  std::map<std::u16string, unsigned> aliases;  // alias in lower case -> command id
  std::map<std::u16string, unsigned> display;  // "alias  |  description" -> command id
};

class CommandLists {
 public:
  // Reads the command list file, replacing every section. False when it cannot be opened
  // (nothing is loaded then).
  bool ReadCommandList(const std::u16string& path);
  // Applies the options file from the section `current` on (0: none, entries wait for a header);
  // its headers switch `current`. True when the file does not exist or was read; false when it
  // cannot be opened.
  bool ReadOptionsList(const std::u16string& path, int& current);

  // The section of that index, null when the command list did not have it.
  CommandSection* Section(int index) const;
  void Clear();

  // The same from text (the parsers of the two files).
  void ParseCommandList(std::u16string_view text);
  void ParseOptionsList(std::u16string_view text, int& current);

 private:
  std::array<std::unique_ptr<CommandSection>, kCommandSectionCount + 1> sections_;
};

// The command id of a typed text in a section: its alias (compared in lower case), else the text
// as typed among the list's entries. 0 when neither has it.
unsigned FindAliasCommand(const CommandSection& section, std::u16string_view typed);

}  // namespace office
