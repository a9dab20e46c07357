// The fixed table of 145 languages: Windows locale ids (LCIDs), culture codes and names, with the
// look-ups the installer's language handling uses. Constant; any thread may read it.
#pragma once

#include <cstdint>

#include "qvs_string.h"

struct LanguageEntry {
  const char16_t* code;         // culture code, such as "af-ZA"
  uint32_t lcid;                // look-ups compare the low 16 bits
  const char16_t* englishName;  // such as "Afrikaans"
  const char16_t* countryName;  // country or region in English, such as "South Africa"
  const char16_t* nativeName;   // the language's own name for itself
};

inline constexpr unsigned kLanguageCount = 145;

// Row `index`, or null above 144.
const LanguageEntry* GetLanguageEntry(unsigned index);
// Index of the first row with that LCID (1034 is looked up as 3082), or -1.
int FindLanguageIndexByLcid(uint16_t lcid);
// Index of the first row whose code equals `name` ignoring case, or -1.
int FindLanguageIndexByName(const qvs_text::CQvsStringW& name);
// Sets `lcid` to 0, then to the LCID of the row FindLanguageIndexByName finds; true when found.
bool FindLanguageLcidByName(const qvs_text::CQvsStringW& name, uint16_t& lcid);
// The code of the row with that LCID into `text` (unchanged when none); true when found.
bool GetLanguageNameByLcid(uint16_t lcid, qvs_text::CQvsStringW& text);
