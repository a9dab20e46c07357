/*
 * Looks up languages in the library's table by folder name, by locale id or by the start of a
 * text, and adds the custom pseudo-language around it. The functions share no state beyond that
 * table and report a miss with false or 0.
 */
#include "LanguageNames.h"

#include "language_table.h"

namespace {

constexpr int kCustomLanguage = 972;

// The row of a locale (1034 is looked up as 3082 by the table); null when it has none.
const LanguageEntry* RowOfLcid(int lcid) {
  // Without this check the cast would cut the id to 16 bits, and 66569 would be taken for 1033.
  if (lcid < 0 || lcid > 0xFFFF) return nullptr;
  const int index = FindLanguageIndexByLcid(static_cast<uint16_t>(lcid));
  return index < 0 ? nullptr : GetLanguageEntry(static_cast<unsigned>(index));
}

}  // namespace

bool LanguageIdFromFolderName(const CQvsStringW& folderName, int* lcid) {
  uint16_t found = 0;
  // The table is asked first, so the custom name counts only where the table has no match.
  if (FindLanguageLcidByName(folderName, found)) {
    *lcid = found;
    return true;
  }
  if (EqualsNoCase(folderName, u"custm")) {
    *lcid = kCustomLanguage;
    return true;
  }
  *lcid = 0;
  return false;
}

bool GetLanguageCode(int lcid, CQvsStringW* code) {
  if (lcid >= 0 && lcid <= 0xFFFF && GetLanguageNameByLcid(static_cast<uint16_t>(lcid), *code)) return true;
  if (lcid == kCustomLanguage) {
    *code = u"custm";
    return true;
  }
  return false;
}

bool GetLanguageName(int lcid, CQvsStringW* name) {
  if (lcid == kCustomLanguage) {
    *name = u"Custom language";
    return true;
  }
  const LanguageEntry* row = RowOfLcid(lcid);
  if (!row) return false;
  *name = row->englishName;
  return true;
}

bool GetLanguageNativeName(int lcid, CQvsStringW* name) {
  if (lcid == kCustomLanguage) {
    *name = u"Custom language";
    return true;
  }
  const LanguageEntry* row = RowOfLcid(lcid);
  if (!row) return false;
  *name = row->nativeName;
  return true;
}

int LanguagePrefixMatch(int maxLength, const CQvsStringW& text, int* lcid) {
  // A null row marks the end of the table.
  for (unsigned i = 0; const LanguageEntry* row = GetLanguageEntry(i); ++i) {
    const CQvsStringW code(row->code);
    // An empty code would fit any text with length 0, which callers read as no match.
    if (code.IsEmpty() || code.GetLength() > maxLength || code.GetLength() > text.GetLength()) continue;
    // The first fitting row wins, not the longest code, so the table's order matters when one code
    // begins with another.
    if (text.Left(code.GetLength()).CompareNoCase(code) == 0) {
      *lcid = static_cast<int>(row->lcid & 0xFFFF);
      return code.GetLength();
    }
  }
  *lcid = 0;
  return 0;
}
