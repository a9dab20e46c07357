/*
 * Turns the choices of a run into an XML document and back. WriteXml builds the document in memory
 * and Save puts it on disk; Load reads the file and hands its bytes to Parse, which runs the XML
 * reader with a SettingsHandler that stores recognized elements straight into the settings object.
 * The element and attribute names in WriteXml and in the handler must therefore stay in step.
 */
#include "PreviousSettings.h"

#include <string>

#include "ByteStream.h"
#include "FilePlacement.h"
#include "HalFileHelpers.h"
#include "Platforms.h"
#include "XmlReader.h"
#include "XmlWriter.h"

namespace instlogic {

namespace {

// WriteXml stamps this number and the handler accepts no other, so raising it makes files saved
// earlier fail to load.
constexpr int kRebootInfoRevision = 40;
constexpr int kUnknownPlatform = 1201;

const char16_t* YesNo(bool on) { return on ? u"Yes" : u"No"; }

// Leading decimal digits (with an optional sign); `fallback` when there are none.
int ParseDecimal(const CQvsStringW& text, int fallback) {
  const std::u16string_view t = text.View();
  size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == u'-' || t[i] == u'+')) negative = t[i++] == u'-';
  // "12ab" gives 12, while an empty text, a lone sign or a leading blank gives the fallback.
  if (i == t.size() || t[i] < u'0' || t[i] > u'9') return fallback;
  long long value = 0;
  // Stopping once the limit is reached keeps the value far inside a long long, however many digits
  // follow: 99999999999 stops at 9999999999 after ten digits and is cut to 2147483647.
  for (; i < t.size() && t[i] >= u'0' && t[i] <= u'9' && value < 0x7FFFFFFF; ++i) value = value * 10 + (t[i] - u'0');
  if (value > 0x7FFFFFFF) value = 0x7FFFFFFF;
  return static_cast<int>(negative ? -value : value);
}

class SettingsHandler : public XmlElementHandler {
 public:
  SettingsHandler(PreviousSettings& settings) : m_s(settings) {}
  bool OnEndElement(const XmlTextRange&) override { return true; }
  // Elements are matched by name alone, whatever their parent, and unknown ones are passed over.
  bool OnStartElement(const XmlTextRange& name, const XmlAttributeList& attributes, const CQvsStringW& text) override {
    CQvsStringW value;
    if (name.EqualsNoCase("Language")) {
      m_s.language = static_cast<uint16_t>(ParseDecimal(text, 0));
    } else if (name.EqualsNoCase("Feature")) {
      m_s.AddFeature(text);
    } else if (name.EqualsNoCase("Destination")) {
      // Only the count is checked here; a missing TargetDir still clears the folder, and a missing
      // flag reads as off.
      if (attributes.size() < 3) return false;
      m_s.targetFolder = FindXmlAttribute(attributes, "TargetDir", &value) ? value : CQvsStringW();
      m_s.wipeOldInstallation = FindXmlAttribute(attributes, "WipeOldInst", &value) && value == CQvsStringW(u"Yes");
      m_s.forAnyone = FindXmlAttribute(attributes, "IsForAnyone", &value) && value == CQvsStringW(u"Yes");
      m_s.targetPlatform = FindXmlAttribute(attributes, "TargetPlatform", &value) ? PlatformFromName(value) : kUnknownPlatform;
    } else if (name.EqualsNoCase("Misc")) {
      // Unlike the flags above, a missing attribute means on.
      m_s.useOnlineFeature = !FindXmlAttribute(attributes, "UseOnlineFeature", &value) || value.CompareNoCase(u"Yes") == 0;
    } else if (name.EqualsNoCase("RebootInfo")) {
      if (attributes.empty()) return false;
      const int revision = FindXmlAttribute(attributes, "Revision", &value) ? ParseDecimal(value, 0) : 0;
      // A missing Revision counts as 0 and is refused too, before the mode and page are touched.
      if (revision != kRebootInfoRevision) return false;
      m_s.wizardMode = FindXmlAttribute(attributes, "WizardMode", &value) ? ParseDecimal(value, 1) : 1;
      m_s.startingPage = FindXmlAttribute(attributes, "StartingPage", &value) ? ParseDecimal(value, 1) : 1;
      // Destination has priority: this platform only fills in when none is known so far, which
      // relies on RebootInfo coming after Destination, as WriteXml orders them.
      if (FindXmlAttribute(attributes, "TargetPlatform", &value) && m_s.targetPlatform == kUnknownPlatform) {
        m_s.targetPlatform = PlatformFromName(value);
      }
    }
    return true;
  }

 private:
  PreviousSettings& m_s;
};

}  // namespace

void PreviousSettings::WriteXml(std::vector<uint8_t>* bytes) const {
  bytes->clear();
  VectorByteStream stream(*bytes);
  XmlWriter w(stream, false);
  w.StartElement("AdministrativeData");
  w.WriteElementRaw("Language", std::to_string(language).c_str());
  w.StartElement("Destination");
  w.WriteAttribute("TargetPlatform", PlatformName(targetPlatform));
  w.WriteAttribute("TargetDir", targetFolder);
  w.WriteAttribute("WipeOldInst", YesNo(wipeOldInstallation));
  w.WriteAttribute("IsForAnyone", YesNo(forAnyone));
  w.EndElement("Destination");
  w.StartElement("Misc");
  w.WriteAttribute("UseOnlineFeature", YesNo(useOnlineFeature));
  w.EndElement("Misc");
  w.StartElement("FeaturesToInstall");
  for (const CQvsStringW& f : m_features) w.WriteElement("Feature", f);
  w.EndElement("FeaturesToInstall");
  w.StartElement("RebootInfo");
  w.WriteAttribute("Revision", std::to_string(kRebootInfoRevision).c_str());
  w.WriteAttribute("WizardMode", std::to_string(wizardMode).c_str());
  w.WriteAttribute("StartingPage", std::to_string(startingPage).c_str());
  w.EndElement("RebootInfo");
  w.EndElement("AdministrativeData");
  w.Flush();
}

// Features are added to those already held, and an element that is absent leaves its member
// unchanged.
bool PreviousSettings::Parse(const std::vector<uint8_t>& bytes) {
  XmlReader reader;
  if (bytes.empty() || !reader.SetInput(bytes.data(), bytes.size())) return false;
  SettingsHandler handler(*this);
  return reader.Parse(handler);
}

bool PreviousSettings::Save(const CQvsStringW& path) const {
  std::vector<uint8_t> bytes;
  WriteXml(&bytes);
  const CQvsStringW fresh = path + kNewSuffix;
  uint32_t error = 0;
  // The rename comes last and only after the writing and the permissions succeeded, so a failure
  // before it leaves the file at `path` as it was.
  return WriteBytesToFile(*m_hal, bytes, fresh) && m_hal->SetFileForEveryone(fresh, &error) &&
         m_hal->MoveFileEx(fresh, path, platform::files::kMoveReplaceExisting);
}

bool PreviousSettings::Load(const CQvsStringW& path, bool* formatError) {
  *formatError = false;
  std::vector<uint8_t> bytes;
  if (!ReadFileToBytes(*m_hal, &bytes, path)) return false;
  *formatError = !Parse(bytes);
  return !*formatError;
}

}  // namespace instlogic
