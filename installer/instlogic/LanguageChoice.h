// The language an installer run speaks: the installed product's, else the one an earlier run
// chose, else the best offered match for the user's locale.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "InstTypes.h"

namespace instlogic {

inline constexpr uint16_t kCustomLanguageId = 972;

// 1034 (traditional Spanish) becomes 3082 and 3098 becomes 2074; others stay.
uint16_t NormalizeLanguageId(uint16_t langId);

// The offered language that fits `user` best: the custom language when offered; the user's own;
// its primary language with sub-language 1; the bare primary language; the lowest offered one of
// the same primary language; 1033; the first offered. 0 when nothing is offered.
uint16_t ChooseInitialLanguage(const std::vector<uint16_t>& offered, uint16_t user);

// The user's language from a POSIX locale name ("de_DE.UTF-8", "pt_BR@euro", "fr"): the
// culture code with the longest match in the language table; 1033 for "C", "POSIX", empty or
// unknown names.
uint16_t LanguageIdFromLocaleName(const std::string& locale);

// The locale name that decides messages: LC_ALL, else LC_MESSAGES, else LANG (the first set).
std::string CurrentMessagesLocale();

}  // namespace instlogic
