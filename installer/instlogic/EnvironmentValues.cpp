/*
 * Works out environment values as plain text, without touching the registry: joining a new item to
 * a ";" list, taking one out, and choosing how to undo a recorded change. Comparisons ignore case,
 * while results are cut from the original spelling.
 */
#include "EnvironmentValues.h"

#include <cwctype>
#include <string>

namespace instlogic {

namespace {

// Folding goes unit by unit and keeps the length, so positions found in the folded text also fit
// the original.
std::u16string Folded(const CQvsStringW& text) {
  std::u16string out(text.View());
  for (char16_t& c : out) c = static_cast<char16_t>(std::towlower(static_cast<wint_t>(c)));
  return out;
}

CQvsStringW Text(std::u16string_view s) { return CQvsStringW(s); }

}  // namespace

CQvsStringW CombineEnvironmentValue(int placement, bool existed, const CQvsStringW& old, const CQvsStringW& fresh) {
  if (!existed || placement == kPlaceReplace) return fresh;
  return placement == kPlacePrepend ? fresh + u";" + old : old + u";" + fresh;
}

bool RemoveListItem(const CQvsStringW& list, const CQvsStringW& item, CQvsStringW* remainder) {
  const std::u16string text = Folded(list);
  const std::u16string wanted = Folded(item);
  if (wanted.empty()) return false;
  const std::u16string_view original = list.View();
  for (size_t at = text.find(wanted); at != std::u16string::npos; at = text.find(wanted, at + 1)) {
    const size_t end = at + wanted.size();
    // A hit counts only between separators or the ends. For "/opt/a" in "/opt/ab;/opt/a" the hit
    // at 0 is followed by "b" and skipped; the one at 8 matches, leaving "/opt/ab".
    if ((at > 0 && text[at - 1] != u';') || (end < text.size() && text[end] != u';')) continue;
    const bool atStart = at == 0;
    const bool atEnd = end == text.size() || (end + 1 == text.size());  // possibly one trailing ";"
    if (atStart && atEnd) {
      *remainder = CQvsStringW();
    } else if (atStart) {
      *remainder = Text(original.substr(end + 1));
    } else if (atEnd) {
      *remainder = Text(original.substr(0, at - 1));
    } else {
      *remainder = Text(original.substr(0, at - 1)) + u";" + Text(original.substr(end + 1));
    }
    return true;
  }
  return false;
}

int UndoEnvironmentValue(bool exists, const CQvsStringW& current, const CQvsStringW& added, bool wasPresent,
                         const CQvsStringW& before, CQvsStringW* value) {
  if (!wasPresent) return kUndoDelete;
  if (!exists) return kUndoLeave;
  if (Folded(current) == Folded(added)) {
    // The installation replaced the value: the old one comes back.
    if (before.IsEmpty()) return kUndoDelete;
    *value = before;
    return kUndoWrite;
  }
  // Items others added since stay: "/a;/b;/c" without "/b" becomes "/a;/c". If the item is no
  // longer there, the value is left as it is.
  if (!RemoveListItem(current, added, value)) return kUndoLeave;
  return value->IsEmpty() ? kUndoDelete : kUndoWrite;
}

}  // namespace instlogic
