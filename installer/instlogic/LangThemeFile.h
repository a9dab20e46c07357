// "_config.xml" of an installation folder: the language and colour theme it was installed with.
//
//   <data><Lang>culture code</Lang><Theme>theme name</Theme></data>
//
// The custom language 972 is written as "custm". The file has its own small reader; the
// installer configuration XML is another format.
#pragma once

#include <cstdint>
#include <vector>

#include "InstTypes.h"

namespace instlogic {

inline constexpr char16_t kLangThemeFileName[] = u"_config.xml";

class LangThemeXmlHandler {
 public:
  uint16_t GetLanguageId() const { return m_languageId; }
  void SetLanguageId(uint16_t id) { m_languageId = id; }
  int GetThemeId() const { return m_themeId; }
  void SetThemeId(int id) { m_themeId = id; }

  // The file's bytes; false (and no bytes) when no language is set, the theme is "NoTheme" (-1)
  // or the language has no culture code.
  bool WriteXml(std::vector<uint8_t>* bytes) const;
  // False for no bytes, malformed XML, an unknown culture code or the theme "NoTheme"; element
  // names compared without case, other elements ignored. An unknown theme name reads as 0.
  bool Parse(const std::vector<uint8_t>& bytes);

 private:
  uint16_t m_languageId = 0;
  int m_themeId = 0;
};

}  // namespace instlogic
