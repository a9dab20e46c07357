#include "LanguageNames.h"

#include <atomic>
#include <string>

namespace {

constexpr int kCustomLanguage = 972;
std::atomic<LanguageRowSource> g_table{nullptr};

const LanguageRow* Row(int index) {
  const LanguageRowSource source = g_table.load();
  return source ? source(index) : nullptr;
}

// 1034 (Spanish, traditional sort) is listed as 3082.
const LanguageRow* RowOfLcid(int lcid) {
  if (lcid == 1034) lcid = 3082;
  for (int i = 0;; ++i) {
    const LanguageRow* row = Row(i);
    if (!row) return nullptr;
    if (row->lcid == lcid) return row;
  }
}

}  // namespace

void SetLanguageTable(LanguageRowSource source) { g_table = source; }

bool LanguageIdFromFolderName(const CQvsStringW& folderName, int* lcid) {
  for (int i = 0;; ++i) {
    const LanguageRow* row = Row(i);
    if (!row) break;
    if (folderName.CompareNoCase(row->cultureCode) == 0) {
      *lcid = row->lcid;
      return true;
    }
  }
  if (EqualsNoCase(folderName, u"custm")) {
    *lcid = kCustomLanguage;
    return true;
  }
  *lcid = 0;
  return false;
}

bool GetLanguageCode(int lcid, CQvsStringW* code) {
  if (const LanguageRow* row = RowOfLcid(lcid)) {
    *code = row->cultureCode;
    return true;
  }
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
  const LanguageRow* row = RowOfLcid(lcid);
  if (!row) return false;
  *name = row->englishName;
  return true;
}

bool GetLanguageNativeName(int lcid, CQvsStringW* name) {
  if (lcid == kCustomLanguage) {
    *name = u"Custom language";
    return true;
  }
  const LanguageRow* row = RowOfLcid(lcid);
  if (!row) return false;
  *name = row->nativeName;
  return true;
}

int LanguagePrefixMatch(int maxLength, const CQvsStringW& text, int* lcid) {
  for (int i = 0;; ++i) {
    const LanguageRow* row = Row(i);
    if (!row) break;
    const CQvsStringW code(row->cultureCode);
    if (code.IsEmpty() || code.GetLength() > maxLength || code.GetLength() > text.GetLength()) continue;
    if (text.Left(code.GetLength()).CompareNoCase(code) == 0) {
      *lcid = row->lcid;
      return code.GetLength();
    }
  }
  *lcid = 0;
  return 0;
}
