#include "language.h"

#include "kdx_settings.h"

namespace kdx {

std::u16string GetCurrentLanguagePath() {
  const std::u16string code = GetSettingText(u"Language");
  // A code is a name, never a path.
  if (code.empty() || code.find_first_of(u"/\\.") != std::u16string::npos) return {};
  return GetStartPathName() + u"Language/" + code + u".xlt";
}

void CleanUpLanguageCode() {
  if (GetSettingText(u"Language").empty()) return;
  SetSettingText(u"Language", u"");
  SaveSystemSettings();
}

}  // namespace kdx
