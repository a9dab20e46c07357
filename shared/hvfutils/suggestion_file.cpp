/*
 * Turns a dictionary's usage records and word text into one byte string, reads such a string back,
 * and moves it to and from disk. Saving runs SaveWords, EncodeSuggestionFile and an atomic write
 * in that order. Loading reads the whole file into memory and decodes it into local variables, so
 * the dictionary is touched only after every check has passed.
 */
#include "suggestion_file.h"

#include <errno.h>
#include <fcntl.h>
#include <unistd.h>

#include "files.h"
#include "utf.h"

namespace {

constexpr char kMagic[4] = {'H', 'S', 'D', 'W'};
constexpr size_t kRecordSize = 6;
constexpr size_t kMaxFileSize = 16u << 20;

void PutLe(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

uint32_t GetLe(std::string_view in, size_t at, int bytes) {
  uint32_t value = 0;
  // The cast through unsigned char keeps a byte of 0x80 or above from sign-extending into the
  // higher bits.
  for (int i = 0; i < bytes; ++i) value |= static_cast<uint32_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
  return value;
}

}  // namespace

std::string EncodeSuggestionFile(const std::vector<UsageRecord>& records, std::u16string_view text) {
  std::string out(kMagic, sizeof kMagic);
  PutLe(out, static_cast<uint32_t>(records.size()), 4);
  for (const UsageRecord& r : records) {
    PutLe(out, r.hash, 4);
    PutLe(out, r.rank, 2);
  }
  out += platform::text::Utf16ToUtf8(text);
  return out;
}

bool DecodeSuggestionFile(std::string_view bytes, std::vector<UsageRecord>& records, std::u16string& text) {
  records.clear();
  text.clear();
  if (bytes.size() < 8 || bytes.substr(0, 4) != std::string_view(kMagic, 4)) return false;
  const uint64_t count = GetLe(bytes, 4, 4);
  // Dividing the bytes left avoids trusting a product of the count: a 20-byte file leaves 12 after
  // the header, so at most 2 records fit.
  if (count > (bytes.size() - 8) / kRecordSize) return false;
  const size_t textStart = 8 + static_cast<size_t>(count) * kRecordSize;
  const std::string_view utf8 = bytes.substr(textStart);
  // The last check comes before either output is filled, so a refusal leaves both cleared.
  if (!platform::text::IsValidUtf8(utf8)) return false;
  records.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const size_t at = 8 + i * kRecordSize;
    records.push_back(UsageRecord{GetLe(bytes, at, 4), static_cast<uint16_t>(GetLe(bytes, at + 4, 2))});
  }
  text = platform::text::Utf8ToUtf16(utf8);
  return true;
}

bool SaveSuggestionFile(const SuggestionDict& dict, const std::string& path) {
  std::vector<UsageRecord> records;
  const std::u16string text = dict.SaveWords(records);
  return platform::files::WriteFileAtomically(path, EncodeSuggestionFile(records, text)) == platform::kErrorSuccess;
}

bool LoadSuggestionFile(SuggestionDict& dict, const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  std::string bytes;
  char buf[65536];
  ssize_t n;
  bool ok = true;
  while ((n = ::read(fd, buf, sizeof buf)) != 0) {
    if (n < 0) {
      // A signal can interrupt read before any byte arrives; that is no failure, so the read is
      // tried again.
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    bytes.append(buf, static_cast<size_t>(n));
    // Checked after each append, so memory use passes the limit by at most one buffer.
    if (bytes.size() > kMaxFileSize) {
      ok = false;
      break;
    }
  }
  ::close(fd);
  std::vector<UsageRecord> records;
  std::u16string text;
  if (!ok || !DecodeSuggestionFile(bytes, records, text)) return false;
  dict.LoadWords(records, text);
  dict.Rebuild();
  return true;
}
