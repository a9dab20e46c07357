#include "qvs_xlate.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <exception>
#include <string>

#include "qvs_log.h"
#include "qvs_xlate_table.h"
#include "utf.h"

using qvs_text::CQvsStringW;

namespace {

// Reads a whole regular file. A folder, a device, a pipe or a socket is refused without reading
// (O_NONBLOCK: opening a pipe never waits for a writer), and so is a file too big to hold.
bool ReadRegularFile(const std::string& path, std::string* bytes) {
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st{};
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  try {
    if (ok) bytes->resize(static_cast<size_t>(st.st_size));
  } catch (const std::exception&) {
    ok = false;
  }
  size_t done = 0;
  while (ok && done < bytes->size()) {
    const ssize_t n = read(fd, bytes->data() + done, bytes->size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;  // 0: the file shrank while it was read; keep what is there
    done += static_cast<size_t>(n);
  }
  close(fd);
  if (ok) bytes->resize(done);
  return ok;
}

constexpr size_t kReservedEntries = 16384;
constexpr size_t kMaxTextLength = 0xFFFF;  // lengths are held as 16-bit counts

// Entry order: the common part compared by code unit; when it is equal, the longer key first.
int CompareKeys(const char16_t* a, size_t aLength, const char16_t* b, size_t bLength) {
  const size_t n = std::min(aLength, bLength);
  for (size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
  }
  return static_cast<int>(bLength) - static_cast<int>(aLength);
}

bool EqualNoCase(const char16_t* a, const char16_t* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (a[i] != b[i] && qvs_text::QvsToLower(a[i]) != qvs_text::QvsToLower(b[i])) return false;
  }
  return true;
}

// Finds the next bracketed text at or after `pos`: sets [start, end) to its characters and returns
// the index after its closing "]". Returns npos when there is no "[" (quietly) or no matching "]"
// (recorded as a failed check).
size_t NextBracketed(const std::u16string& text, size_t pos, size_t* start, size_t* end, bool reportErrors) {
  const size_t open = text.find(u'[', pos);
  if (open == std::u16string::npos) return std::u16string::npos;
  int depth = 0;
  for (size_t i = open + 1; i < text.size(); ++i) {
    if (text[i] == u'[') {
      ++depth;
    } else if (text[i] == u']') {
      if (depth == 0) {
        *start = open + 1;
        *end = i;
        return i + 1;
      }
      --depth;
    }
  }
  if (reportErrors) DbgChk("xlateTable", 110, "XLATE ERROR: No matching ']' in xlate file\n");
  return std::u16string::npos;
}

// "Open@@menu" -> "Open": cuts the text before its last at sign when the character before that
// one is an at sign too.
CQvsStringW StripContextSuffix(const char16_t* text) {
  CQvsStringW s(text);
  const int at = s.ReverseFind(u'@');
  if (at > 0 && s.GetAt(at - 1) == u'@') return s.Left(at - 1);
  return s;
}

std::atomic<CQvsXlateTable*> g_table{nullptr};

}  // namespace

bool CQvsXlateTable::Load(const CQvsStringW& path) {
  m_entries.clear();
  m_text.clear();
  m_loaded = false;
  std::string bytes;
  if (!ReadRegularFile(platform::text::U8(path.View()), &bytes)) return false;
  return LoadFromBytes(bytes);
}

bool CQvsXlateTable::LoadFromBytes(std::string_view bytes, bool reportErrors) {
  m_entries.clear();
  m_loaded = false;
  m_text.assign(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < m_text.size(); ++i) {
    m_text[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                      (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  }
  Parse(reportErrors);
  return m_loaded;
}

void CQvsXlateTable::Parse(bool reportErrors) {
  m_entries.reserve(std::min(kReservedEntries, m_text.size() / 4 + 1));  // an entry takes at least 4 units
  size_t pos = 0;
  while (pos < m_text.size()) {
    size_t keyStart, keyEnd, valueStart, valueEnd;
    pos = NextBracketed(m_text, pos, &keyStart, &keyEnd, reportErrors);
    if (pos == std::u16string::npos) break;
    pos = NextBracketed(m_text, pos, &valueStart, &valueEnd, reportErrors);
    if (pos == std::u16string::npos) break;
    const size_t keyLength = keyEnd - keyStart, valueLength = valueEnd - valueStart;
    // Empty texts are ignored, and so are texts too long for the 16-bit lengths.
    if (keyLength == 0 || valueLength == 0 || keyLength > kMaxTextLength || valueLength > kMaxTextLength)
      continue;
    m_entries.push_back({m_text.data() + keyStart, static_cast<uint16_t>(keyLength),
                         m_text.data() + valueStart, static_cast<uint16_t>(valueLength)});
  }
  std::sort(m_entries.begin(), m_entries.end(), [](const QvsXlateEntry& a, const QvsXlateEntry& b) {
    return CompareKeys(a.key, a.keyLength, b.key, b.keyLength) < 0;
  });
  m_loaded = !m_entries.empty();
}

const QvsXlateEntry* CQvsXlateTable::Find(std::u16string_view key) const {
  const auto it = std::lower_bound(m_entries.begin(), m_entries.end(), key,
                                   [](const QvsXlateEntry& e, std::u16string_view k) {
                                     return CompareKeys(e.key, e.keyLength, k.data(), k.size()) < 0;
                                   });
  if (it != m_entries.end() && it->keyLength == key.size() &&
      std::memcmp(it->key, key.data(), key.size() * sizeof(char16_t)) == 0)
    return &*it;
  for (const QvsXlateEntry& e : m_entries) {
    if (e.keyLength == key.size() && EqualNoCase(e.key, key.data(), key.size())) return &e;
  }
  return nullptr;
}

bool LoadTranslateFile(const CQvsStringW& path) {
  UnloadTranslateFile();
  auto* table = new CQvsXlateTable();
  table->Load(path);
  g_table.store(table, std::memory_order_release);
  return table->IsLoaded();
}

void UnloadTranslateFile() { delete g_table.exchange(nullptr, std::memory_order_acq_rel); }

CQvsStringW Xlate(const char16_t* text) {
  if (text == nullptr || *text == 0) return {};
  const CQvsXlateTable* table = g_table.load(std::memory_order_acquire);
  if (table == nullptr || !table->IsLoaded()) return StripContextSuffix(text);
  // Line breaks are written as "\r" and "\n" in the file; a text without any is its own key.
  const std::u16string_view plain(text);
  const QvsXlateEntry* entry;
  if (plain.find_first_of(u"\r\n") == std::u16string_view::npos) {
    entry = table->Find(plain);
  } else {
    CQvsStringW key(text);
    key.Replace(u"\r", u"\\r");
    key.Replace(u"\n", u"\\n");
    entry = table->Find(key.View());
  }
  if (entry == nullptr) return StripContextSuffix(text);
  CQvsStringW result(entry->value, entry->valueLength);
  result.Replace(u"\\r", u"\r");
  result.Replace(u"\\n", u"\n");
  return result;
}

namespace qvs_text::detail {

CQvsStringW XlateFormatImpl(const char16_t* format, int count, const char16_t* const* args) {
  const CQvsStringW translated = Xlate(format);
  bool ok = false;
  CQvsStringW result = QvsFillPlaceholders(translated, count, args, &ok);
  if (ok) return result;
  const CQvsStringW english = StripContextSuffix(format == nullptr ? u"" : format);
  if (english.Compare(translated) == 0) return result;  // the English text itself is broken
  QVS_DBGCHK("XLATE ERROR: broken placeholders in translation");
  return QvsFillPlaceholders(english, count, args, nullptr);
}

}  // namespace qvs_text::detail
