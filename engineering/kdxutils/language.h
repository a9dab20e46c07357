// The program's language: the code of the language the user chose ("Language" in the engineering
// settings, empty for English) and where its translation file lies.
#pragma once

#include <string>

namespace kdx {

// "<program folder>Language/<code>.xlt" for the chosen language; "" for English.
std::u16string GetCurrentLanguagePath();
// Forgets a chosen language whose translation is missing: the program runs in English.
void CleanUpLanguageCode();

}  // namespace kdx
