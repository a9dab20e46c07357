/*
 * Sets one key by rebuilding the whole ini file in memory and handing the new content to the
 * atomic writer. The arguments are checked first, then the bytes are read and decoded to UTF-16,
 * the text is cut into lines, one line is replaced or added, and the lines are joined and encoded
 * in the form the file had. The steps before the final write work on copies in memory, so an early
 * error return leaves the file as it was.
 */
#include "IniFile.h"

#include <vector>

#include "files.h"
#include "qvs_string.h"
#include "utf.h"

namespace {

// Strips blanks and tabs at both ends but no line breaks. Text made of blanks alone gives an empty
// string, which is how the caller detects a blank name or line.
std::u16string Trim(std::u16string_view text) {
  size_t begin = 0, end = text.size();
  while (begin < end && (text[begin] == u' ' || text[begin] == u'\t')) ++begin;
  while (end > begin && (text[end - 1] == u' ' || text[end - 1] == u'\t')) --end;
  return std::u16string(text.substr(begin, end - begin));
}

bool EqualNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  // The sizes are equal here, so one index is in range for both texts.
  for (size_t i = 0; i < a.size(); ++i) {
    if (qvs_text::QvsToLower(a[i]) != qvs_text::QvsToLower(b[i])) return false;
  }
  return true;
}

bool HasAny(std::u16string_view text, std::u16string_view characters) {
  return text.find_first_of(characters) != std::u16string_view::npos;
}

// The section name of a "[name]" line, or nothing.
bool SectionOf(const std::u16string& line, std::u16string* name) {
  const std::u16string text = Trim(line);
  if (text.size() < 2 || text.front() != u'[') return false;
  // The first "]" ends the name and the rest of the line is ignored: "[ Main ] ; note" gives
  // "Main".
  const size_t close = text.find(u']');
  if (close == std::u16string::npos) return false;
  *name = Trim(std::u16string_view(text).substr(1, close - 1));
  return true;
}

}  // namespace

platform::WinError WriteIniValue(const std::string& path, std::u16string_view section, std::u16string_view key,
                                 std::u16string_view value) {
  // These characters would break the line format: a line break would split the entry in two, and a
  // "]" or "=" would cut the name short when it is read back, so the next call would not find it.
  if (Trim(section).empty() || Trim(key).empty() || HasAny(section, u"\r\n]") || HasAny(key, u"\r\n=") ||
      HasAny(value, u"\r\n")) {
    return platform::kErrorInvalidParameter;
  }
  // Read what is there.
  std::string bytes;
  {
    namespace files = platform::files;
    files::OpenResult in = files::OpenFile(path, files::kGenericRead, files::kShareRead | files::kShareWrite,
                                           files::Disposition::kOpenExisting);
    // A missing file is no error: `bytes` stays empty and the code below builds a file of just the
    // section and the entry.
    if (!in && in.error != platform::kErrorFileNotFound) return in.error;
    if (in) {
      char buffer[8192];
      for (;;) {
        size_t got = 0;
        if (const platform::WinError error = in.file.Read(buffer, sizeof buffer, &got)) return error;
        // A read that succeeds with zero bytes marks the end of the file.
        if (got == 0) break;
        bytes.append(buffer, got);
      }
    }
  }
  // The casts matter where char is signed, because 0xFF would then compare as -1.
  const bool utf16 = bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
                     static_cast<unsigned char>(bytes[1]) == 0xFE;
  const bool utf8Bom = !utf16 && bytes.rfind("\xEF\xBB\xBF", 0) == 0;
  std::u16string text;
  if (utf16) {
    // Starts behind the two mark bytes and joins pairs with the low byte first: 41 00 becomes
    // U+0041.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
      text.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                           (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    }
  } else {
    text = platform::text::U16(std::string_view(bytes).substr(utf8Bom ? 3 : 0));
  }
  // One CRLF anywhere makes the whole output use CRLF, as does an empty or new file.
  const std::u16string newline = (bytes.empty() || text.find(u"\r\n") != std::u16string::npos) ? u"\r\n" : u"\n";

  // Split into lines without their ends.
  std::vector<std::u16string> lines;
  // A line break at the very end adds no empty line, since `start` then reaches the size: "a\n"
  // gives one line.
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find(u'\n', start);
    if (end == std::u16string::npos) end = text.size();
    std::u16string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == u'\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }

  const std::u16string entry = Trim(key) + u"=" + std::u16string(value);
  const std::u16string wanted = Trim(section);
  bool inSection = false, done = false;
  // Index of the section's header or its last non-blank line. A new entry goes right behind it and
  // so stays above the blank lines before the next section: with "[A]", "x=1", "" and "[B]" the
  // insert position is 2.
  size_t lastOfSection = 0;
  bool sectionFound = false;
  for (size_t i = 0; i < lines.size() && !done; ++i) {
    std::u16string name;
    if (SectionOf(lines[i], &name)) {
      // The search covers the first matching section and ends at the next header, even one of the
      // same name.
      if (inSection) break;  // the section ended without the key
      inSection = EqualNoCase(name, wanted);
      if (inSection) {
        sectionFound = true;
        lastOfSection = i;
      }
      continue;
    }
    if (!inSection) continue;
    if (!Trim(lines[i]).empty()) lastOfSection = i;
    const size_t equals = lines[i].find(u'=');
    if (equals != std::u16string::npos && EqualNoCase(Trim(std::u16string_view(lines[i]).substr(0, equals)), Trim(key))) {
      lines[i] = entry;
      done = true;
    }
  }
  if (!done && sectionFound) {
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(lastOfSection) + 1, entry);
  } else if (!done) {
    lines.push_back(u"[" + wanted + u"]");
    lines.push_back(entry);
  }

  std::u16string out;
  for (const auto& line : lines) out += line + newline;
  std::string encoded;
  if (utf16) {
    encoded = "\xFF\xFE";
    for (char16_t c : out) {
      encoded.push_back(static_cast<char>(c & 0xFF));
      encoded.push_back(static_cast<char>(c >> 8));
    }
  } else {
    encoded = (utf8Bom ? "\xEF\xBB\xBF" : "") + platform::text::U8(out);
  }
  return platform::files::WriteFileAtomically(path, encoded);
}
