// Attributes and attached image files of an object. They are kept as extended data of two kinds
// of their own, each a list of records: fields end with U+001F, records with U+001E, and U+001B
// escapes any of the three inside a field.
#include <string>
#include <vector>

#include "db_objects.h"
#include "recorder.h"

namespace kdx {
namespace {

constexpr int kAttributeKind = 100;
constexpr int kImageKind = 101;
constexpr char16_t kEscape = u'\x1B';
constexpr char16_t kFieldEnd = u'\x1F';
constexpr char16_t kRecordEnd = u'\x1E';

// Writes an escape before each reserved character, then the field end. A field of a, U+001F, b
// becomes a, U+001B, U+001F, b, U+001F, and SplitRecords reads it back as one field.
void AppendField(std::u16string& out, const std::u16string& field) {
  for (char16_t c : field) {
    if (c == kEscape || c == kFieldEnd || c == kRecordEnd) out += kEscape;
    out += c;
  }
  out += kFieldEnd;
}

// The reverse of AppendField. Only what is closed by an end character is returned: text after the
// last record end is dropped.
std::vector<std::vector<std::u16string>> SplitRecords(const std::u16string& text) {
  std::vector<std::vector<std::u16string>> records;
  std::vector<std::u16string> fields;
  std::u16string field;
  for (std::size_t k = 0; k < text.size(); ++k) {
    const char16_t c = text[k];
    // The character after an escape is taken as it is, so an escaped end character does not close
    // the field.
    if (c == kEscape && k + 1 < text.size()) {
      field += text[++k];
    } else if (c == kFieldEnd) {
      fields.push_back(std::move(field));
      // A moved-from string has an unspecified value, so it is cleared before the next field is
      // collected.
      field.clear();
    } else if (c == kRecordEnd) {
      records.push_back(std::move(fields));
      fields.clear();
    } else {
      field += c;
    }
  }
  return records;
}

int ToInt(const std::u16string& text) {
  std::string ascii(text.begin(), text.end());
  // An empty field gives 0, because std::stoi throws when there are no digits.
  return ascii.empty() ? 0 : std::stoi(ascii);
}

std::u16string FromInt(int value) {
  const std::string digits = std::to_string(value);
  return std::u16string(digits.begin(), digits.end());
}

}  // namespace

// Appends to the records already stored, so calling it twice with the same list stores the
// attributes twice. The object must have been saved before, since SaveExtendedData refuses
// identifier 0.
bool UDBObject::AddAttributeObjectData(const std::vector<UAttributeObject>& attributes, bool, bool, bool) {
  std::u16string text = GetExtendedData(kAttributeKind);
  for (const UAttributeObject& a : attributes) {
    AppendField(text, a.text1);
    AppendField(text, a.text2);
    AppendField(text, a.text3);
    text += kRecordEnd;
  }
  return SaveExtendedData(kAttributeKind, text);
}

std::vector<UAttributeObject> UDBObject::GetAttributeObjectData() const {
  std::vector<UAttributeObject> attributes;
  // Records that do not have exactly three fields are left out of the result.
  for (auto& f : SplitRecords(GetExtendedData(kAttributeKind)))
    if (f.size() == 3) attributes.push_back({f[0], f[1], f[2]});
  return attributes;
}

bool UDBObject::AttachImageFiles(const std::vector<UAttachedImageFile>& files, bool, const std::u16string&) {
  std::u16string text = GetExtendedData(kImageKind);
  for (const UAttachedImageFile& file : files) {
    AppendField(text, file.path);
    AppendField(text, FromInt(file.value1));
    AppendField(text, FromInt(file.value2));
    text += kRecordEnd;
  }
  // With no files nothing is written and the result is true, even for an object that has not been
  // saved.
  return files.empty() || SaveExtendedData(kImageKind, text);
}

std::vector<UAttachedImageFile> UDBObject::GetAttachedImageFiles() const {
  std::vector<UAttachedImageFile> files;
  for (auto& f : SplitRecords(GetExtendedData(kImageKind)))
    if (f.size() == 3) files.push_back({f[0], ToInt(f[1]), ToInt(f[2])});
  return files;
}

// Draws and stores nothing itself: the call goes to the recorder with the line's identifier and
// the arguments, and any answer other than 0 counts as success.
bool UDBLine::Annotate(double first, double second, const std::u16string& text, bool flag) {
  return CallRecorder::Instance().Call("UDBLine::Annotate",
                                       {RecArg(GetId()), RecArg(first), RecArg(second), RecArg(text), RecArg(flag)},
                                       1) != 0;
}

}  // namespace kdx
