// Language folder names and locale ids turned into culture codes and names through the utility
// library's language table, with one extra pseudo-language: 972 "custm", "Custom language".
#pragma once

#include "InstTypes.h"

// The locale of a language folder name (culture code); "custm" (any case) gives 972.
bool LanguageIdFromFolderName(const CQvsStringW& folderName, int* lcid);
// The culture code of a locale; 972 gives "custm".
bool GetLanguageCode(int lcid, CQvsStringW* code);
// The English name of a locale; 972 gives "Custom language".
bool GetLanguageName(int lcid, CQvsStringW* name);
bool GetLanguageNativeName(int lcid, CQvsStringW* name);
// Length of the first culture code (at most maxLength long) that starts the text
// (case-insensitive), with its locale; 0 when none.
int LanguagePrefixMatch(int maxLength, const CQvsStringW& text, int* lcid);
