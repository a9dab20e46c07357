/*
 * Turns the command list and options texts into per-section maps and answers which command a typed
 * text stands for. Both parsers walk the lines with a current section, so the meaning of an entry
 * depends on the headers above it. The command list has to be read first, because it alone creates
 * sections; the options text can then rename entries in them but adds no command. Both maps are
 * keyed by text, so a typed text is found directly, while a rename has to search by id.
 */
#include "command_lists.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "paths.h"
#include "qvs_string.h"
#include "record_text.h"
#include "utf.h"

namespace office {

namespace {

// The position in this table is the section's number. Entry 0 is empty and would match every line
// as a prefix, so searches have to start at 1.
constexpr std::array<std::u16string_view, kCommandSectionCount + 1> kMarkers = {
    u"",       u"[Survey]", u"[Road]",        u"[Drainage]", u"[Sewer]",     u"[Drawing]", u"[Curb]",
    u"[Intersection]", u"[RawData]", u"[Symbol]", u"[LibSymbol]", u"[Surface]", u"[Resurface]"};

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f'; }

// The result is a view into the caller's text and is valid only as long as that text is.
std::u16string_view Trim(std::u16string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// The number at the start of the text as _wtoi reads it (0 when there is none).
unsigned LeadingNumber(std::u16string_view text) {
  text = Trim(text);
  bool negative = false;
  if (!text.empty() && (text.front() == u'+' || text.front() == u'-')) {
    negative = text.front() == u'-';
    text.remove_prefix(1);
  }
  // Digits are taken up to the first other character, so "12ab" gives 12. Stopping once the value
  // passes 0x7FFFFFFF keeps the 64-bit sum from overflowing on a long row of digits. A negative
  // number wraps in the cast: "-1" becomes 0xFFFFFFFF.
  long long value = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') break;
    value = value * 10 + (c - u'0');
    if (value > 0x7FFFFFFF) break;
  }
  return static_cast<unsigned>(negative ? -value : value);
}

// The section whose marker the line begins with, 0 for none (markers compare with their case).
int MarkerOf(std::u16string_view line) {
  // This is a prefix test, so "[Road] main" still counts as the header of section 2.
  for (int i = 1; i <= kCommandSectionCount; ++i)
    if (line.substr(0, kMarkers[i].size()) == kMarkers[i]) return i;
  return 0;
}

// The lines of a text without the byte-order mark.
std::vector<std::u16string_view> Lines(std::u16string_view text) {
  if (!text.empty() && text.front() == u'\xFEFF') text.remove_prefix(1);
  std::vector<std::u16string_view> lines;
  std::size_t start = 0;
  // The test includes the end position, so a text ending in a line break yields one last empty
  // line, which the parsers skip. A carriage return stays on its line until Trim takes it off.
  while (start <= text.size()) {
    std::size_t end = text.find(u'\n', start);
    if (end == std::u16string_view::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

// The file's text as UTF-16; false when it cannot be opened. `writable` first removes a
// read-only mark of the file (as its attributes are reset before it is read).
bool ReadText(const std::u16string& path, std::u16string& text, bool writable) {
  const int fd = ::open(platform::paths::ToPosixPath(path).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return false;
  }
  // The result is ignored because the file is already open for reading, which a refused change of
  // mode does not affect.
  if (writable && !(info.st_mode & S_IWUSR)) (void)::fchmod(fd, (info.st_mode & 07777) | S_IWUSR);
  std::string bytes;
  char buffer[16384];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  // Converting after the last read keeps a character whose bytes straddle two buffers in one
  // piece.
  text = platform::text::Utf8ToUtf16(bytes);
  return true;
}

bool FileExists(const std::u16string& path) {
  struct stat info {};
  return ::stat(platform::paths::ToPosixPath(path).c_str(), &info) == 0;
}

}  // namespace

std::u16string_view CommandSectionMarker(int index) {
  return index >= 1 && index <= kCommandSectionCount ? kMarkers[index] : std::u16string_view();
}

CommandSection* CommandLists::Section(int index) const {
  return index >= 1 && index <= kCommandSectionCount ? sections_[index].get() : nullptr;
}

void CommandLists::Clear() {
  for (auto& section : sections_) section.reset();
}

bool CommandLists::ReadCommandList(const std::u16string& path) {
  Clear();
  std::u16string text;
  if (!ReadText(path, text, false)) return false;
  ParseCommandList(text);
  return true;
}

void CommandLists::ParseCommandList(std::u16string_view text) {
  Clear();
  std::array<bool, kCommandSectionCount + 1> seen{};
  CommandSection* current = nullptr;
  std::vector<std::u16string> fields;
  for (std::u16string_view raw : Lines(text)) {
    const std::u16string_view line = Trim(raw);
    if (line.empty() || line.front() == u';') continue;
    if (const int marker = MarkerOf(line); marker != 0 && !seen[marker]) {
      seen[marker] = true;
      if (!sections_[marker]) sections_[marker] = std::make_unique<CommandSection>();
      current = sections_[marker].get();
      continue;
    }
    if (!current || kdx::ParseRecord(line, fields) != 3) continue;
    const std::u16string alias = qvs_text::QvsToLower(Trim(fields[0]));
    const unsigned id = LeadingNumber(fields[1]);
    const std::u16string description(Trim(fields[2]));
    // A repeated alias takes the later id, but both display entries stay if their descriptions
    // differ. After "L,100,Line" and "l,200,List" the alias "l" means 200, while the list still
    // offers "l  |  Line" for 100.
    current->aliases[alias] = id;
    current->display[alias + std::u16string(kAliasSeparator) + description] = id;
  }
}

bool CommandLists::ReadOptionsList(const std::u16string& path, int& current) {
  // The options file is optional, so its absence counts as success and leaves the sections as they
  // are.
  if (!FileExists(path)) return true;
  std::u16string text;
  if (!ReadText(path, text, true)) return false;
  ParseOptionsList(text, current);
  return true;
}

void CommandLists::ParseOptionsList(std::u16string_view text, int& current) {
  std::vector<std::u16string> fields;
  for (std::u16string_view raw : Lines(text)) {
    const std::u16string_view line = Trim(raw);
    if (line.empty() || line.front() == u';') continue;
    // There is no jump to the next line here: a bare header has one field and drops out at the
    // field count below.
    if (const int marker = MarkerOf(line); marker != 0) current = marker;
    CommandSection* section = Section(current);
    if (!section || kdx::ParseRecord(line, fields) != 3) continue;
    const std::u16string alias = qvs_text::QvsToLower(fields[0]);
    const unsigned id = LeadingNumber(fields[1]);
    // The maps are ordered by text, so "first" means first in that order, found by walking the
    // map. With "l  |  Line" for 100, the options line "LN,100,Draw" leaves "ln  |  Draw" for 100.
    // An id the section lacks changes nothing.
    const auto withId = [id](const std::map<std::u16string, unsigned>& map) {
      auto it = map.begin();
      while (it != map.end() && it->second != id) ++it;
      return it;
    };
    if (auto entry = withId(section->display); entry != section->display.end()) {
      section->display.erase(entry);
      section->display[alias + std::u16string(kAliasSeparator) + fields[2]] = id;
    }
    if (auto entry = withId(section->aliases); entry != section->aliases.end()) {
      section->aliases.erase(entry);
      section->aliases[alias] = id;
    }
  }
}

unsigned FindAliasCommand(const CommandSection& section, std::u16string_view typed) {
  // The alias is tried first, in any case; a list entry has to match exactly as displayed.
  if (auto found = section.aliases.find(qvs_text::QvsToLower(typed)); found != section.aliases.end()) return found->second;
  if (auto found = section.display.find(std::u16string(typed)); found != section.display.end()) return found->second;
  return 0;
}

}  // namespace office
