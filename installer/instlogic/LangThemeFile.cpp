/*
 * Turns an installation's language id and theme id into the small XML document and back. WriteXml
 * checks both values before it emits anything into the caller's vector. Parse lets XmlReader drive
 * a LangThemeReader, which stores each recognised element straight in the LangThemeXmlHandler, so
 * values read before a failure stay set.
 */
#include "LangThemeFile.h"

#include "ByteStream.h"
#include "LanguageNames.h"
#include "ThemeNames.h"
#include "XmlReader.h"
#include "XmlWriter.h"

namespace instlogic {

namespace {

constexpr int kNoTheme = -1;

class LangThemeReader : public XmlElementHandler {
 public:
  explicit LangThemeReader(LangThemeXmlHandler& target) : m_target(target) {}
  bool OnEndElement(const XmlTextRange&) override { return true; }
  bool OnStartElement(const XmlTextRange& name, const XmlAttributeList&, const CQvsStringW& text) override {
    if (name.EqualsNoCase("Lang")) {
      int lcid = 0;
      // The range is checked before the cast to 16 bits; without it an id of 65537 would be stored
      // as 1.
      if (!LanguageIdFromFolderName(text, &lcid) || lcid <= 0 || lcid > 0xFFFF) return false;
      m_target.SetLanguageId(static_cast<uint16_t>(lcid));
    } else if (name.EqualsNoCase("Theme")) {
      const int theme = ThemeIdFromName(text);
      if (theme == kNoTheme) return false;
      m_target.SetThemeId(theme);
    }
    return true;
  }

 private:
  LangThemeXmlHandler& m_target;
};

}  // namespace

bool LangThemeXmlHandler::WriteXml(std::vector<uint8_t>* bytes) const {
  bytes->clear();
  CQvsStringW code;
  if (m_languageId == 0 || m_themeId == kNoTheme || !GetLanguageCode(m_languageId, &code) || code.IsEmpty()) return false;
  VectorByteStream stream(*bytes);
  XmlWriter writer(stream, false);
  writer.StartElement("data");
  writer.WriteElement("Lang", code);
  writer.WriteElement("Theme", ThemeName(m_themeId));
  writer.EndElement("data");
  if (writer.Flush()) return true;
  // A failed flush may leave part of the document behind, so the vector is emptied again.
  bytes->clear();
  return false;
}

bool LangThemeXmlHandler::Parse(const std::vector<uint8_t>& bytes) {
  XmlReader reader;
  if (bytes.empty() || !reader.SetInput(bytes.data(), bytes.size())) return false;
  LangThemeReader handler(*this);
  return reader.Parse(handler);
}

}  // namespace instlogic
