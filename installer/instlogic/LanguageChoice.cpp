/*
 * Picks a language id from the offered ones for a user's language, and derives that user's
 * language from a POSIX locale name. Both work by falling back from the exact match to looser
 * ones, so the order of the tests is the rule itself. CurrentMessagesLocale yields the text that
 * LanguageIdFromLocaleName takes.
 */
#include "LanguageChoice.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "LanguageNames.h"
#include "utf.h"

namespace instlogic {

namespace {

constexpr uint16_t kEnglishUs = 1033;

bool Offers(const std::vector<uint16_t>& offered, uint16_t id) {
  return std::find(offered.begin(), offered.end(), id) != offered.end();
}

// An id holds the primary language in its low 10 bits and the sub-language above them: 2055 gives
// primary 7 and sub-language 2.
uint16_t Primary(uint16_t id) { return id & 0x3FF; }
uint16_t SubLanguage(uint16_t id) { return id >> 10; }

}  // namespace

uint16_t NormalizeLanguageId(uint16_t langId) {
  if (langId == 1034) return 3082;
  if (langId == 3098) return 2074;
  return langId;
}

uint16_t ChooseInitialLanguage(const std::vector<uint16_t>& offered, uint16_t user) {
  if (offered.empty()) return 0;
  if (Offers(offered, kCustomLanguageId)) return kCustomLanguageId;
  const uint16_t a = NormalizeLanguageId(user);
  if (Offers(offered, a)) return a;
  // Adding 1024 sets sub-language 1. A user with 2055 is tried as 1031 here, then as plain 7
  // below.
  if (SubLanguage(a) != 1 && Offers(offered, static_cast<uint16_t>(Primary(a) + 1024))) return static_cast<uint16_t>(Primary(a) + 1024);
  if (SubLanguage(a) != 0 && Offers(offered, Primary(a))) return Primary(a);
  // Sorting a copy makes the result independent of the order of the offer, while offered.front()
  // below still means the caller's first entry.
  std::vector<uint16_t> sorted(offered);
  std::sort(sorted.begin(), sorted.end());
  for (uint16_t id : sorted) {
    if (Primary(id) == Primary(a)) return id;
  }
  return Offers(offered, kEnglishUs) ? kEnglishUs : offered.front();
}

uint16_t LanguageIdFromLocaleName(const std::string& locale) {
  // "de_DE.UTF-8@euro" -> "de-DE"
  std::string name = locale.substr(0, locale.find_first_of(".@"));
  if (name.empty() || name == "C" || name == "POSIX") return kEnglishUs;
  std::replace(name.begin(), name.end(), '_', '-');
  // The whole culture code, then shorter ones part by part ("sr-Latn-RS", "sr-Latn", "sr").
  for (;;) {
    int lcid = 0;
    if (LanguageIdFromFolderName(CQvsStringW(platform::text::Utf8ToUtf16(name)), &lcid) && lcid > 0 && lcid <= 0xFFFF) {
      return static_cast<uint16_t>(lcid);
    }
    // Drops the last part and tries again. The loop ends with a name that has no dash, which the
    // country step below relies on.
    const size_t dash = name.rfind('-');
    if (dash == std::string::npos) break;
    name.resize(dash);
  }
  // A bare language the table lists only with a country: its own country ("fr" as "fr-FR").
  std::string country = name;
  // The cast to unsigned char is needed because toupper is undefined for negative char values.
  for (char& c : country) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  int lcid = 0;
  if (LanguageIdFromFolderName(CQvsStringW(platform::text::Utf8ToUtf16(name + "-" + country)), &lcid) && lcid > 0 &&
      lcid <= 0xFFFF) {
    return static_cast<uint16_t>(lcid);
  }
  return kEnglishUs;
}

std::string CurrentMessagesLocale() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    // A variable set to an empty string counts as unset, so the next one is asked.
    if (value && *value) return value;
  }
  return std::string();
}

}  // namespace instlogic
