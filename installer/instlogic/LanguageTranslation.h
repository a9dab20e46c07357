// The translation of the run's language: the archive entry "Translation_<LANGID>" is written
// into the private working folder and loaded as the process's translation table.
#pragma once

#include <cstdint>
#include <string>

#include "ResourceArchive.h"

namespace instlogic {

// True when the archive has a translation for the language and it was loaded. Logs the
// installer's language with the translated line "Installer language: <name>".
bool LoadTranslationForLanguage(ResourceArchive& archive, uint16_t languageId, const std::string& workingFolder);

}  // namespace instlogic
