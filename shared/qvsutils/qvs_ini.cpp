/*
 * Reads ini text into a CQvsIniFile and writes it back, refusing entries that its own parser would
 * take apart differently. For reading, ReadIniFileInto maps the file, picks a line reader by the
 * guessed encoding and then parses line by line; Start must run before Parse, which uses that line
 * reader. For writing, WriteIniFile builds all the bytes in memory and then replaces the file. The
 * two directions share the failed-read path kept in the CQvsIniFile, which blocks writing over a
 * file that was read in part.
 */
#include "qvs_ini.h"

#include <memory>

#include "files.h"
#include "paths.h"
#include "qvs_encoding.h"
#include "qvs_fs.h"
#include "qvs_log.h"
#include "qvs_mapped.h"
#include "utf.h"

using qvs_text::CQvsStringW;

bool CQvsIniFile::GetValue(const CQvsStringW& section, const CQvsStringW& key, CQvsStringW& value) const {
  const auto found = find(section);
  if (found == end()) return false;
  const auto entry = found->second.values.find(key);
  if (entry == found->second.values.end()) return false;
  value = entry->second;
  return true;
}

CQvsStringW CQvsIniFile::GetString(const CQvsStringW& section, const CQvsStringW& key,
                                   const CQvsStringW& defaultValue) const {
  CQvsStringW value = defaultValue;
  // The result can be ignored: GetValue leaves `value` alone when the entry is absent, so the
  // default stays in it.
  GetValue(section, key, value);
  return value;
}

CQvsStringW& CQvsIniFile::SetValue(const CQvsStringW& section, const CQvsStringW& key, const CQvsStringW& value) {
  auto found = find(section);
  if (found == end()) {
    found = emplace(section, CQvsIniSection()).first;
    // The section name is held twice, as the map key and here. The writer takes the header text
    // from this copy, so the two must agree.
    found->second.name = section;
  }
  // Replaces the value of an existing key. The reference returned points into the map and holds
  // until this key or its section is removed.
  return found->second.values[key] = value;
}

void CQvsIniFile::RemoveKey(const CQvsStringW& section, const CQvsStringW& key) {
  const auto found = find(section);
  if (found == end()) return;
  found->second.values.erase(key);
  // Matches the reader, which creates a section when it stores a key and not when it meets a
  // header.
  if (found->second.values.empty()) erase(found);
}

namespace {

bool IsAsciiAlnum(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

bool IsBlank(const CQvsStringW& line) {
  for (const char16_t c : line.View()) {
    if (!qvs_text::QvsIsSpace(c)) return false;
  }
  return true;
}

// Reads one file: owns the mapping, the line reader and the detected code while it lives.
class CQvsIniReader {
 public:
  explicit CQvsIniReader(const char16_t* path) : m_file(path, false, false, 0, 0) {}
  ~CQvsIniReader() { m_file.Close(); }

  bool IsOpen() const { return m_file.open; }

  // Picks the line reader by the guessed encoding.
  void Start() {
    int markLength = 0;
    m_encoding = QvsGuessTextEncoding(m_file.view, m_file.size, &markLength);
    // Steps over the byte-order mark, so that it does not become the first character of the first
    // line, where Parse would refuse it. With a 3-byte mark in a 10-byte file, the line reader
    // gets 7 bytes starting at offset 3.
    const char* text = static_cast<const char*>(m_file.view) + markLength;
    const uint32_t bytes = m_file.size - static_cast<uint32_t>(markLength);
    if (m_encoding == TextUtf16LE) {
      m_reader = std::make_unique<CQvsUtf16LineReader>(text, bytes);
    } else if (m_encoding == TextUtf8) {
      m_reader = std::make_unique<CQvsUtf8LineReader>(text, bytes);
    } else {
      m_reader = std::make_unique<CQvsAnsiLineReader>(text, bytes);
    }
  }

  int Encoding() const { return m_encoding; }

  // Fills `ini` (cleared first) from the text; false at the first malformed line.
  bool Parse(CQvsIniFile& ini) {
    // Clears the entries but not the failed-read path, which ReadIniFileInto updates once the
    // outcome is known.
    ini.clear();
    CQvsStringW section;
    while (!m_reader->AtEnd()) {
      const CQvsStringW line = m_reader->ReadLine();
      if (line.IsEmpty()) {
        section.Empty();
        continue;
      }
      const char16_t first = line.GetAt(0);
      if (first == u' ' || first == u'\t') {
        if (!IsBlank(line)) return Malformed();
        section.Empty();
      } else if (first == u'#' || first == u';' || first == u'/') {
        // a comment
      } else if (first == u'[') {
        CQvsStringW header(line);
        header.TrimRight();
        // The shortest header accepted is "[x]", so "[]" is refused. For "[ab] " the trimmed text
        // has length 4, and Mid(1, 2) gives "ab".
        if (header.GetLength() < 3 || header.GetAt(header.GetLength() - 1) != u']') return Malformed();
        section = header.Mid(1, header.GetLength() - 2);
      } else if (IsAsciiAlnum(first)) {
        const int equals = line.Find(u'=');
        if (equals < 0) return Malformed();
        // The line "a=b=c" has its first "=" at index 1, which gives the key "a" and the value
        // "b=c". A key repeated in the same section overwrites the earlier value, and a section
        // whose header appears twice is merged.
        ini.SetValue(section, line.Left(equals), line.Mid(equals + 1));
      } else {
        return Malformed();
      }
    }
    return true;
  }

 private:
  static bool Malformed() {
    QVS_DBGCHK("");
    return false;
  }

  // The line reader works from a pointer into this mapping, so the mapping must stay open until
  // Parse has finished.
  CQvsMappedFile m_file;
  std::unique_ptr<CQvsLineReader> m_reader;
  int m_encoding = TextUnsupported;
};

// A CR (13) or LF (10) inside an entry would split it into two lines when the file is read again.
bool HasLineBreakOrNul(const CQvsStringW& text) {
  for (const char16_t c : text.View()) {
    if (c == 0 || c == 13 || c == 10) return true;
  }
  return false;
}

// UTF-8 and the ANSI code page cannot carry a lone half of a surrogate pair: written in them, the
// value would come back as a replacement character. UTF-16 keeps it as it is.
bool CanEncode(const CQvsStringW& text, int encoding) {
  return encoding == TextUtf16LE || platform::text::IsValidUtf16(text.View());
}

// Mirrors the tests Parse makes on a key line. A key "a=b" with the value "c" would come back as
// the key "a" with the value "b=c".
bool IsWritableKey(const CQvsStringW& key) {
  return !key.IsEmpty() && IsAsciiAlnum(key.GetAt(0)) && key.Find(u'=') < 0 && !HasLineBreakOrNul(key);
}

// Builds the file's text; false when an entry could not be read back.
class CQvsIniWriter {
 public:
  explicit CQvsIniWriter(int encoding) : m_encoding(encoding) {}

  bool Build(const CQvsIniFile& ini) {
    m_bytes = CQvsLineWriter::ByteOrderMark(m_encoding);
    // The nameless section first and without a header: the reader files keys before the first
    // header there.
    if (const auto nameless = ini.find(CQvsStringW()); nameless != ini.end() && !nameless->second.values.empty()) {
      if (!WriteKeys(nameless->second)) return false;
      WriteLine(CQvsStringW());
    }
    for (const auto& [key, section] : ini) {
      if (key.IsEmpty()) continue;
      // An empty name under a non-empty map key is refused, because it would be written as "[]",
      // which Parse rejects.
      if (HasLineBreakOrNul(section.name) || section.name.IsEmpty() || !CanEncode(section.name, m_encoding)) return false;
      WriteLine(u"[" + section.name + u"]");
      if (!WriteKeys(section)) return false;
      WriteLine(CQvsStringW());
    }
    return true;
  }

  const std::string& Bytes() const { return m_bytes; }

 private:
  bool WriteKeys(const CQvsIniSection& section) {
    for (const auto& [key, value] : section.values) {
      if (!IsWritableKey(key) || HasLineBreakOrNul(value) || !CanEncode(key, m_encoding) || !CanEncode(value, m_encoding))
        return false;
      WriteLine(key + u"=" + value);
    }
    return true;
  }

  // The line ending is encoded together with the text, so in UTF-16LE the CR and LF take two bytes
  // each like the other characters.
  void WriteLine(const CQvsStringW& text) { m_bytes += CQvsLineWriter::Encode(text + u"\r\n", m_encoding); }

  int m_encoding;
  std::string m_bytes;
};

}  // namespace

bool ReadIniFileInto(const char16_t* path, CQvsIniFile& ini, int& encoding) {
  if (path == nullptr) return false;
  CQvsIniReader reader(path);
  if (!reader.IsOpen()) return false;
  reader.Start();
  if (!reader.Parse(ini)) {
    // Stored in the same POSIX form that WriteIniFile builds from its own path, so that the two
    // can be compared as text.
    ini.m_failedReadPath = platform::paths::ToPosixPath(std::u16string_view(path));
    return false;
  }
  ini.m_failedReadPath.clear();
  encoding = reader.Encoding();
  return true;
}

namespace qvs_fs {

bool ReadIniFile(const char16_t* path, CQvsIniFile& ini, int& encoding) { return ReadIniFileInto(path, ini, encoding); }

bool WriteIniFile(const char16_t* path, const CQvsIniFile& ini, int encoding) {
  if (path == nullptr || path[0] == 0) return false;
  const std::string posix = platform::paths::ToPosixPath(std::u16string_view(path));
  if (!ini.FailedReadPath().empty() && ini.FailedReadPath() == posix) return false;
  CQvsIniWriter writer(encoding);
  // Building comes before the folder is created and the file is touched, so a refused entry leaves
  // the disk as it was.
  if (!writer.Build(ini)) return false;
  const CQvsStringW folder = GetFolder(CQvsStringW(path));
  if (!folder.IsEmpty() && !IsDirectoryPath(folder) && !CreateDirectories(folder)) return false;
  return platform::files::WriteFileAtomically(std::string_view(posix), writer.Bytes()) == platform::kErrorSuccess;
}

}  // namespace qvs_fs
