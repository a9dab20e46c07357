/*
 * Supplies the non-zero default records and the text rules that the conversions share: comparing,
 * trimming and upper-casing names, and checking client text for broken UTF-16. The check keeps its
 * result per thread: it is reset, each text is noted, and the flag is then read.
 */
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

namespace {
// Stays set once any text fails; a later good text does not clear it, only ResetClientTextCheck
// does.
thread_local bool t_clientTextRefused = false;
}  // namespace

bool HasUnpairedSurrogate(std::u16string_view text) {
  for (std::size_t k = 0; k < text.size(); ++k) {
    const char16_t c = text[k];
    if (c >= 0xD800 && c <= 0xDBFF) {
      // A high surrogate must be followed at once by a low one, and both are then skipped: D83D
      // DE00 passes, D83D 0041 does not.
      if (k + 1 < text.size() && text[k + 1] >= 0xDC00 && text[k + 1] <= 0xDFFF) {
        ++k;
        continue;
      }
      return true;
    }
    if (c >= 0xDC00 && c <= 0xDFFF) return true;
  }
  return false;
}

void NoteClientText(std::u16string_view text) {
  if (HasUnpairedSurrogate(text)) t_clientTextRefused = true;
}
bool ClientTextRefused() { return t_clientTextRefused; }
void ResetClientTextCheck() { t_clientTextRefused = false; }

bool EqualsIgnoringCase(std::u16string_view a, std::u16string_view b) {
  // Folds ASCII letters only, so accented letters must match exactly.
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
    // Latin-1 small letters sit 32 above their capitals: E9 becomes C9. F7 is the division sign,
    // not a letter, and is left alone.
    const bool latin_lower = (c >= 0xE0 && c <= 0xFE && c != 0xF7);
    if ((c >= u'a' && c <= u'z') || latin_lower) c = static_cast<char16_t>(c - 32);
  }
  return name;
}

}  // namespace office::automation
