/*
 * Saves and loads a job's details, which are texts by type number, and its diary, as little-endian
 * binary streams. Loading goes through a Reader that keeps the position, so LoadData can parse the
 * diary from the point where the details end in the same stream. The loads fill local containers
 * and replace the members only once everything has parsed. ReadDescription walks the detail
 * records itself and leaves the object's data out of it.
 */
#include "job_details.h"

#include <cstring>

#include "internal/storage_io.h"

namespace kdx {

namespace {

void PutInt(std::string& out, int32_t v) {
  // Shifting an unsigned copy gives negative numbers their two's complement bytes: -1 becomes four
  // bytes of 0xFF.
  uint32_t u = static_cast<uint32_t>(v);
  for (int i = 0; i < 4; ++i) out += static_cast<char>((u >> (8 * i)) & 0xFF);
}

void PutText(std::string& out, const std::u16string& text) {
  for (char16_t c : text) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
}

// Reads from a byte buffer, refusing anything past its end.
class Reader {
 public:
  explicit Reader(const std::string& bytes) : bytes_(bytes) {}
  bool Int(int32_t& v) {
    // pos_ never passes the end, so this subtraction cannot wrap, while adding a large length to
    // pos_ could.
    if (bytes_.size() - pos_ < 4) return false;
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(static_cast<uint8_t>(bytes_[pos_ + i])) << (8 * i);
    pos_ += 4;
    v = static_cast<int32_t>(u);
    return true;
  }
  // Reads n bytes as UTF-16LE units, or just skips them when text is null. An odd last byte is
  // passed over without making a character: 3 bytes give one unit and move the position by 3.
  bool Bytes(size_t n, std::u16string* text) {
    if (bytes_.size() - pos_ < n) return false;
    if (text) {
      text->clear();
      for (size_t i = 0; i + 1 < n; i += 2)
        text->push_back(static_cast<char16_t>(static_cast<uint8_t>(bytes_[pos_ + i]) |
                                              (static_cast<uint8_t>(bytes_[pos_ + i + 1]) << 8)));
    }
    pos_ += n;
    return true;
  }
  bool Raw(size_t n, std::string& out) {
    if (bytes_.size() - pos_ < n) return false;
    out.assign(bytes_, pos_, n);
    pos_ += n;
    return true;
  }

 private:
  const std::string& bytes_;
  size_t pos_ = 0;
};

// The details' records: count, format, then typed records.
bool ParseDetails(Reader& in, std::map<int32_t, std::u16string>& texts) {
  int32_t count = 0, format = 0;
  // The format number is read to get past it and does not affect the parsing.
  if (!in.Int(count) || !in.Int(format) || count < 0) return false;
  for (int32_t i = 0; i < count; ++i) {
    int32_t type = 0, length = 0;
    std::u16string text;
    // The length counts bytes, not characters. If two description records have lengths 0 and 10,
    // the second replaces the empty first; for other types an empty first record stays.
    if (!in.Int(type) || !in.Int(length) || length < 0 || !in.Bytes(static_cast<size_t>(length), &text)) return false;
    // The first record of a type holds (for the description: the first with data).
    if (!texts.count(type) || (type == UJobDetailsData::kDescription && texts[type].empty())) texts[type] = text;
  }
  return true;
}

// The diary: count, then per entry its date and text.
bool ParseDiary(Reader& in, std::vector<UDiaryRecord>& diary) {
  int32_t count = 0;
  if (!in.Int(count) || count < 0) return false;
  for (int32_t i = 0; i < count; ++i) {
    UDiaryRecord record;
    for (std::u16string* text : {&record.date, &record.text}) {
      int32_t units = 0;
      // The diary stores lengths in UTF-16 units, so "AB" has length 2 here but 4 in the details.
      // The limit keeps the doubled value at 2^30 bytes or less.
      if (!in.Int(units) || units < 0 || units > (1 << 29) || !in.Bytes(static_cast<size_t>(units) * 2, text)) return false;
    }
    diary.push_back(std::move(record));
  }
  return true;
}

}  // namespace

// A type that was never set and one set to an empty text give the same answer.
std::u16string UJobDetailsData::Get(int32_t type) const {
  auto it = texts_.find(type);
  return it == texts_.end() ? std::u16string() : it->second;
}

void UJobDetailsData::Set(int32_t type, const std::u16string& text) { texts_[type] = text; }

bool UJobDetailsData::SaveDetails(platform::storage::Storage& storage) const {
  std::string out;
  // The count must equal the number of records that follow, as the parser relies on it. One record
  // with the text "AB" makes 20 bytes: 8 for count and format, 8 for type and length, 4 for the
  // text.
  PutInt(out, static_cast<int32_t>(texts_.size()));
  PutInt(out, 1);
  for (const auto& [type, text] : texts_) {
    PutInt(out, type);
    PutInt(out, static_cast<int32_t>(text.size() * 2));
    PutText(out, text);
  }
  return detail::WriteStream(storage, u"Job Details", out);
}

bool UJobDetailsData::LoadDetails(platform::storage::Storage& storage) {
  std::string bytes;
  if (!detail::ReadStream(storage, u"Job Details", bytes)) return false;
  Reader in(bytes);
  std::map<int32_t, std::u16string> texts;
  if (!ParseDetails(in, texts)) return false;
  texts_ = std::move(texts);
  return true;
}

bool UJobDetailsData::LoadData(platform::storage::Storage& storage) {
  std::string bytes;
  if (!detail::ReadStream(storage, kOlderDetailsStream, bytes)) return false;
  Reader in(bytes);
  std::map<int32_t, std::u16string> texts;
  std::vector<UDiaryRecord> diary;
  // The order matters: the diary's count is read from wherever ParseDetails stopped.
  if (!ParseDetails(in, texts) || !ParseDiary(in, diary)) return false;
  texts_ = std::move(texts);
  m_Diary = std::move(diary);
  return true;
}

// Finds the first description that has data, without decoding the other records. A stream with no
// such record gives true and an empty text; on false the caller's text is unchanged.
bool UJobDetailsData::ReadDescription(platform::storage::Storage& storage, bool eightBit, std::u16string& description) {
  constexpr size_t kMaxPreviewCharacters = 4095;
  std::string bytes;
  if (!detail::ReadStream(storage, u"Job Details", bytes)) return false;
  Reader in(bytes);
  int32_t count = 0, format = 0;
  if (!in.Int(count) || !in.Int(format) || count < 0) return false;
  for (int32_t i = 0; i < count; ++i) {
    int32_t type = 0, length = 0;
    if (!in.Int(type) || !in.Int(length) || length < 0) return false;
    // Empty descriptions are passed over too, so that a later one with data is found, as in
    // ParseDetails.
    if (type != kDescription || length == 0) {
      if (!in.Bytes(static_cast<size_t>(length), nullptr)) return false;
      continue;
    }
    std::string raw;
    if (!in.Raw(static_cast<size_t>(length), raw)) return false;
    description.clear();
    // Each byte becomes the character of the same number, with no code page applied. Ten bytes
    // give 10 characters here and 5 in the branch below.
    if (eightBit) {
      for (char c : raw) description.push_back(static_cast<char16_t>(static_cast<uint8_t>(c)));
    } else {
      for (size_t at = 0; at + 1 < raw.size(); at += 2)
        description.push_back(static_cast<char16_t>(static_cast<uint8_t>(raw[at]) | (static_cast<uint8_t>(raw[at + 1]) << 8)));
    }
    if (description.size() > kMaxPreviewCharacters) description.resize(kMaxPreviewCharacters);
    return true;
  }
  description.clear();
  return true;
}

bool UJobDetailsData::SaveDiary(platform::storage::Storage& storage) const {
  std::string out;
  PutInt(out, static_cast<int32_t>(m_Diary.size()));
  for (const UDiaryRecord& record : m_Diary) {
    // The date goes before the text, the order in which ParseDiary reads them.
    for (const std::u16string* text : {&record.date, &record.text}) {
      PutInt(out, static_cast<int32_t>(text->size()));
      PutText(out, *text);
    }
  }
  return detail::WriteStream(storage, u"Diary Records", out);
}

bool UJobDetailsData::LoadDiary(platform::storage::Storage& storage) {
  std::string bytes;
  if (!detail::ReadStream(storage, u"Diary Records", bytes)) return false;
  Reader in(bytes);
  std::vector<UDiaryRecord> diary;
  // A diary cut short fails as a whole, and the entries already in m_Diary stay.
  if (!ParseDiary(in, diary)) return false;
  m_Diary = std::move(diary);
  return true;
}

}  // namespace kdx
