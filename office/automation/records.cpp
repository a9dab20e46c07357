#include "records.h"

#include "internal/text_field.h"

namespace office::automation {

UExAnnotationText DefaultAnnotationText() {
  UExAnnotationText r{};
  WriteField(r.text, u"ANNO");
  return r;
}

UExLinkedText DefaultLinkedText() {
  UExLinkedText r{};
  WriteField(r.text_style, u"MEMO");
  WriteField(r.layer, u"MEMO_TXT");
  r.colour = 1;
  return r;
}

bool EqualsIgnoringCase(std::u16string_view a, std::u16string_view b) {
  auto fold = [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; };
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k)
    if (fold(a[k]) != fold(b[k])) return false;
  return true;
}

std::u16string TrimBlanks(std::u16string_view text) {
  auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::u16string(text);
}

std::u16string LayerNameFromRecord(std::u16string_view text) {
  std::u16string name = TrimBlanks(text);
  for (char16_t& c : name) {
    const bool latin_lower = (c >= 0xE0 && c <= 0xFE && c != 0xF7);
    if ((c >= u'a' && c <= u'z') || latin_lower) c = static_cast<char16_t>(c - 32);
  }
  return name;
}

}  // namespace office::automation
