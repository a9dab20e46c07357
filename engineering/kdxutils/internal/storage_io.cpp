/*
 * Moves whole streams between a storage and byte strings, and converts named records to and from
 * text lines. FormatRecords makes bytes fit for WriteStream, and ParseRecords takes what
 * ReadStream returns. Escaping keeps each name and value on one line, which is why the parser can
 * split at line feeds before it unescapes.
 */
#include "storage_io.h"

#include "utf.h"

namespace kdx::detail {

namespace stg = platform::storage;

bool WriteStream(stg::Storage& storage, std::u16string_view name, std::string_view bytes) {
  stg::StreamPtr stream;
  if (stg::Failed(storage.CreateStream(name, stg::STGM_CREATE | stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE, &stream)))
    return false;
  uint32_t written = 0;
  return stg::Succeeded(stream->Write(bytes.data(), static_cast<uint32_t>(bytes.size()), &written)) &&
         written == bytes.size();
}

bool ReadStream(stg::Storage& storage, std::u16string_view name, std::string& bytes) {
  stg::StreamPtr stream;
  if (stg::Failed(storage.OpenStream(name, stg::STGM_READ | stg::STGM_SHARE_EXCLUSIVE, &stream))) return false;
  // A stream that cannot be opened leaves the caller's bytes alone; a read that fails later leaves
  // the part read so far.
  bytes.clear();
  char buffer[8192];
  for (;;) {
    uint32_t read = 0;
    if (stg::Failed(stream->Read(buffer, sizeof buffer, &read))) return false;
    if (read == 0) return true;
    bytes.append(buffer, read);
  }
}

namespace {

std::string Escape(std::u16string_view text) {
  std::string out;
  // Working byte by byte is sound in UTF-8, where the bytes of a multi-byte character are all 0x80
  // or above and match none of these.
  for (char c : platform::text::U8(text)) {
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else out += c;
  }
  return out;
}

std::u16string Unescape(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // One pass from the left takes an escaped backslash as a pair, so an n after it stays a
    // letter. A lone backslash at the end is kept.
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    char next = text[++i];
    out += next == 'n' ? '\n' : next == 'r' ? '\r' : next;
  }
  return platform::text::U16(out);
}

}  // namespace

std::string FormatRecords(const std::vector<TextRecord>& records) {
  std::string out;
  for (const TextRecord& record : records) {
    out += "[" + Escape(record.name) + "]\n";
    for (const auto& [key, value] : record.values) out += Escape(key) + "=" + Escape(value) + "\n";
  }
  return out;
}

bool ParseRecords(std::string_view text, std::vector<TextRecord>& records) {
  records.clear();
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.empty()) continue;
    if (line.front() == '[' && line.back() == ']') {
      records.push_back(TextRecord{Unescape(line.substr(1, line.size() - 2)), {}});
      continue;
    }
    // Splits at the first equals sign, so a value may contain more: a=b=c gives key a and value
    // b=c.
    size_t equals = line.find('=');
    if (equals == std::string_view::npos || records.empty()) return false;
    records.back().values.emplace_back(Unescape(line.substr(0, equals)), Unescape(line.substr(equals + 1)));
  }
  return true;
}

}  // namespace kdx::detail
