/*
 * Keeps the installed features and the product's details in memory and turns them into XML and
 * back. WriteXml emits the whole log from the fields; Load feeds the bytes to an XmlReader, which
 * reports the elements to InstalledLogXmlHandler. The handler fills the log directly: product
 * details as their elements arrive, a feature only at its closing tag. Registry entries go to the
 * open feature's model, or to the shared one outside a feature. Writer and handler must agree on
 * element names, and on the order where one element relies on an earlier one.
 */
#include "InstalledLog.h"

#include <algorithm>

#include "ByteStream.h"
#include "FeatureRecordsHandler.h"
#include "FeatureRecordsXml.h"
#include "FolderNode.h"
#include "RegistryModelXml.h"
#include "XmlReader.h"
#include "XmlWriter.h"

namespace instlogic {

namespace {

// Written as both Installer and MinAuto, and taken as the writer's version when the one in a log
// cannot be parsed.
const char16_t* kFormatVersion = u"3.0";

CQvsStringW Decimal(long long value) {
  CQvsStringW text;
  text.Format(u"%lld", value);
  return text;
}

// Accepts an optional minus and decimal digits only; on failure *value is left alone, so callers
// keep their default. The limit is tested before each multiplication: 1000000000000 may still take
// one more digit, giving at most 10000000000009, far below the 64-bit limit.
bool ParseInt(const CQvsStringW& text, long long* value) {
  if (text.IsEmpty()) return false;
  long long v = 0;
  bool negative = false;
  int i = 0;
  if (text.GetAt(0) == u'-') {
    negative = true;
    i = 1;
  }
  if (i >= text.GetLength()) return false;
  for (; i < text.GetLength(); ++i) {
    const char16_t c = text.GetAt(i);
    if (c < u'0' || c > u'9' || v > 1000000000000LL) return false;
    v = v * 10 + (c - u'0');
  }
  *value = negative ? -v : v;
  return true;
}

// Recurses depth first, so the nesting of the elements is the folder tree itself; the handler
// rebuilds it with its m_folders stack.
void WriteFolder(XmlWriter& w, const ContentNode& node) {
  if (node.IsFile()) {
    w.StartElement("File");
    w.WriteAttribute("Name", node.GetName());
    w.WriteAttribute("Flags", Decimal(node.GetFlags()));
    w.EndElement("File");
    return;
  }
  w.StartElement("Folder");
  w.WriteAttribute("Name", node.GetName());
  w.WriteAttribute("Flags", Decimal(node.GetFlags()));
  for (int i = 0; i < node.GetChildCount(); ++i) WriteFolder(w, *node.GetChild(i));
  w.EndElement("Folder");
}

}  // namespace

void InstalledLog::Reset() {
  m_writerVersion = VersionNumber(CQvsStringW(kFormatVersion));
  m_programName.Empty();
  m_targetDir.Empty();
  m_programVersion = VersionNumber();
  m_revision = VersionNumber();
  m_dailyBuild = false;
  m_features.clear();
  // A new model, not a cleared one, so anyone still holding the old one keeps its entries. It must
  // not be null, as WriteXml reads it without a check.
  m_sharedRegistry = std::make_shared<RegistryModel>();
  m_pending.clear();
  m_owner = GetCurrentUserName();
  m_languageId = 0;
  m_languageName.Empty();
  m_allUsers = false;
  m_eula.reset();
}

Ref<Feature> InstalledLog::FindFeature(const CQvsStringW& name) const {
  for (const auto& f : m_features) {
    if (f->GetName() == name) return f;
  }
  return nullptr;
}

// Keeps names unique in the list: an entry with the same name is dropped and the new one goes to
// the end. A null feature is ignored.
void InstalledLog::AddFeature(const Ref<Feature>& feature) {
  if (!feature) return;
  m_features.erase(std::remove_if(m_features.begin(), m_features.end(),
                                  [&](const Ref<Feature>& f) { return f->GetName() == feature->GetName(); }),
                   m_features.end());
  m_features.push_back(feature);
}

// Compares pointers, not names: another object with the same name, such as a clone, stays in the
// list.
void InstalledLog::RemoveFeature(const Ref<Feature>& feature) {
  m_features.erase(std::remove(m_features.begin(), m_features.end(), feature), m_features.end());
}

void InstalledLog::WriteXml(std::vector<uint8_t>* bytes) const {
  bytes->clear();
  VectorByteStream stream(*bytes);
  XmlWriter w(stream, false);
  w.StartElement("data");
  w.StartElement("Versions");
  w.WriteElement("Installer", kFormatVersion);
  w.WriteElement("MinAuto", kFormatVersion);
  w.EndElement("Versions");
  w.WriteElement("InstalledProgramName", m_programName);
  w.WriteElement("InstalledProgramVersion", m_programVersion.ToString());
  w.WriteElement("InstalledProgramDailyBuild", m_dailyBuild ? u"Yes" : u"No");
  // Left out when zero; on reading, m_revision then stays as it was before the load.
  if (m_revision.IsNonZero()) w.WriteElement("InstalledProgramRevisionNumber", m_revision.ToString());
  w.WriteElement("Owner", m_owner);
  w.WriteElement("InstalledForAllUsers", m_allUsers ? u"Yes" : u"No");
  w.WriteElement("InstallationTargetDir", m_targetDir);
  w.StartElement("Language");
  // LocaleId has to precede Name: the handler keeps the id and passes both to SetLanguage when
  // Name arrives.
  w.WriteElement("LocaleId", Decimal(m_languageId));
  w.WriteElement("Name", m_languageName);
  w.EndElement("Language");
  if (m_eula) {
    w.StartElement("Eula");
    w.WriteAttribute("Digest", m_eula->GetDigest());
    w.WriteAttribute("LocaleId", Decimal(m_eula->GetLocaleId()));
    w.WriteText(m_eula->GetName());
    w.EndElement("Eula");
  }
  w.StartElement("Features");
  for (const auto& f : m_features) {
    w.StartElement("Feature");
    WriteFeatureAttributes(w, *f, CQvsStringW(), false);
    w.StartElement("Content");
    for (int i = 0; i < f->GetRootFolderCount(); ++i) WriteFolder(w, *f->GetRootFolder(i));
    w.EndElement("Content");
    w.StartElement("Shortcuts");
    for (int i = 0; i < f->GetShortcutCount(); ++i) {
      const Ref<Shortcut> s = f->GetShortcut(i);
      w.StartElement("Shortcut");
      w.WriteAttribute("Name", s->GetName());
      // Position 1 is the programs menu; any other value is written as Desktop and comes back as
      // 0.
      w.WriteAttribute("LinkPos", s->GetLinkPos() == 1 ? u"MenuPrograms" : u"Desktop");
      w.WriteAttribute("LinkedTo", s->GetLinkedTo());
      // Empty values can be left out, because the handler reads a missing attribute as an empty
      // string.
      if (!s->GetFolderName().IsEmpty()) w.WriteAttribute("FolderName", s->GetFolderName());
      if (!s->GetIconPath().IsEmpty()) w.WriteAttribute("IconPath", s->GetIconPath());
      w.EndElement("Shortcut");
    }
    w.EndElement("Shortcuts");
    WriteRegistryModelXml(w, *f->GetRegistryModel());
    WriteEnvironmentVarsXml(w, *f);
    WriteFileAssociationsXml(w, *f);
    WriteFeatureScriptsXml(w, *f);
    w.EndElement("Feature");
  }
  w.EndElement("Features");
  if (m_sharedRegistry->HasEntries()) {
    WriteRegistryModelXml(w, *m_sharedRegistry);
  } else {
    // The shared registry element is always present, empty when nothing is shared.
    w.StartElement("Registry");
    w.EndElement("Registry");
  }
  w.StartElement("PendingRegistrations");
  for (const CQvsStringW& p : m_pending) w.WriteElement("PendingPath", p);
  w.EndElement("PendingRegistrations");
  w.EndElement("data");
  w.Flush();
}

class InstalledLogXmlHandler : public XmlElementHandler {
 public:
  // The reader starts on the shared model through a plain pointer, so the log must not be Reset
  // while the handler is in use.
  explicit InstalledLogXmlHandler(InstalledLog& log) : m_log(log) { m_registry.SetTarget(log.m_sharedRegistry.get()); }

  bool OnStartElement(const XmlTextRange& name, const XmlAttributeList& attributes, const CQvsStringW& text) override {
    auto attr = [&](const char* n) {
      for (const XmlAttribute& a : attributes) {
        if (a.name.EqualsNoCase(n)) return a.value;
      }
      return CQvsStringW();
    };
    long long number = 0;
    if (name.EqualsNoCase("Installer")) {
      // The version of the installer that wrote the log; this one writes its own again.
      VersionNumber v;
      m_log.m_writerVersion = v.Parse(text) ? v : VersionNumber(CQvsStringW(kFormatVersion));
      return true;
    }
    if (name.EqualsNoCase("MinAuto")) return true;  // a constant of the format
    if (name.EqualsNoCase("InstalledProgramVersion")) {
      VersionNumber v;
      m_log.m_programVersion = v.Parse(text) ? v : VersionNumber(CQvsStringW(kFormatVersion));
      return true;
    }
    // The comma operator assigns first and then yields true as the result; the similar lines below
    // work the same way.
    if (name.EqualsNoCase("InstalledProgramName")) return m_log.m_programName = text, true;
    if (name.EqualsNoCase("Owner")) return m_log.m_owner = text, true;
    if (name.EqualsNoCase("InstallationTargetDir")) return m_log.m_targetDir = text, true;
    if (name.EqualsNoCase("InstalledProgramDailyBuild")) return m_log.m_dailyBuild = text.CompareNoCase(u"Yes") == 0, true;
    if (name.EqualsNoCase("InstalledProgramRevisionNumber")) {
      VersionNumber v;
      if (v.Parse(text)) m_log.m_revision = v;
      return true;
    }
    if (name.EqualsNoCase("InstalledForAllUsers")) return m_log.m_allUsers = text == CQvsStringW(u"Yes"), true;
    if (name.EqualsNoCase("LocaleId")) {
      if (ParseInt(text, &number)) m_languageId = static_cast<uint16_t>(number);
      return true;
    }
    // Outside a feature, Name is the language's name; inside one it is left to the records handler
    // and the registry reader at the end.
    if (name.EqualsNoCase("Name") && !m_feature) {
      m_log.SetLanguage(m_languageId, text);
      return true;
    }
    if (name.EqualsNoCase("Eula")) {
      if (attributes.size() < 2) return true;
      const CQvsStringW digest = attr("Digest");
      // The entry is kept as a bare Feature with name, digest and locale. Without a digest it is
      // skipped and the load goes on.
      if (!digest.IsEmpty()) {
        auto eula = std::make_shared<Feature>();
        eula->SetName(text);
        eula->SetDigest(digest);
        if (ParseInt(attr("LocaleId"), &number)) eula->SetLocaleId(static_cast<int>(number));
        m_log.m_eula = eula;
      }
      return true;
    }
    if (name.EqualsNoCase("Feature")) {
      m_folders.clear();
      m_feature = std::make_shared<Feature>();
      m_feature->ClearContent();
      if (!ReadFeatureAttributes(attributes, *m_feature)) return false;
      // From here to the closing tag, registry entries and feature records belong to this feature;
      // OnEndElement sets both targets back.
      m_registry.SetTarget(m_feature->GetRegistryModel().get());
      m_records.SetFeature(m_feature.get());
      return true;
    }
    if (name.EqualsNoCase("Folder")) {
      if (attributes.empty() || !m_feature) return false;
      auto folder = std::make_shared<FolderNode>(attr("Name"));
      if (ParseInt(attr("Flags"), &number)) folder->SetFlags(static_cast<int>(number));
      // With no folder open this one is a root of the feature, otherwise a child of the innermost.
      // For opt holding app, the stack grows to opt, app, and a file read then goes into app.
      if (m_folders.empty()) m_feature->AddRootFolder(folder);
      else m_folders.back()->AddChild(folder);
      m_folders.push_back(folder);
      return true;
    }
    if (name.EqualsNoCase("File")) {
      // A file outside any folder is refused. It is not pushed on the stack, as nothing nests
      // below it.
      if (attributes.empty() || m_folders.empty()) return false;
      auto file = std::make_shared<FileNode>(attr("Name"));
      if (ParseInt(attr("Flags"), &number)) file->SetFlags(static_cast<int>(number));
      m_folders.back()->AddChild(file);
      return true;
    }
    if (name.EqualsNoCase("Shortcut")) {
      if (attributes.size() < 2 || !m_feature) return false;
      auto s = std::make_shared<Shortcut>();
      if (!s->SetName(attr("Name"))) return false;
      s->SetLinkPos(attr("LinkPos").CompareNoCase(u"MenuPrograms") == 0 ? 1 : 0);
      s->SetLinkedTo(attr("LinkedTo"));
      s->SetFolderName(attr("FolderName"));
      s->SetIconPath(attr("IconPath"));
      return m_feature->AddShortcut(s);
    }
    if (name.EqualsNoCase("PendingPath")) return m_log.m_pending.Add(text), true;
    bool handled = false;
    // The records handler is asked first; what it does not claim goes to the registry reader,
    // whose answer counts. Container elements such as Features or Content also take this way, so
    // neither class may be skipped.
    const bool ok = m_records.Start(name, attributes, &handled);
    if (handled) return ok;
    return m_registry.OnStartElement(name, attributes, text);
  }

  bool OnEndElement(const XmlTextRange& name) override {
    if (name.EqualsNoCase("Feature")) {
      if (!m_feature) return false;
      // Only now does the feature enter the log, so one cut off before its closing tag is not
      // listed. Clearing m_feature also makes a later Name element mean the language again.
      m_log.AddFeature(m_feature);
      m_feature.reset();
      m_records.SetFeature(nullptr);
      m_registry.SetTarget(m_log.m_sharedRegistry.get());
      return true;
    }
    if (name.EqualsNoCase("Folder")) {
      if (m_folders.empty()) return false;
      m_folders.pop_back();
      return true;
    }
    bool handled = false;
    const bool ok = m_records.End(name, &handled);
    if (handled) return ok;
    return m_registry.OnEndElement(name);
  }

 private:
  InstalledLog& m_log;
  RegistryModelReader m_registry;
  FeatureRecordsHandler m_records;
  // Set only between a feature's opening and closing tags; its being null is how the handler knows
  // it is outside one.
  Ref<Feature> m_feature;
  // The open folders from the root to the innermost, one entry for each Folder tag not yet closed.
  std::vector<Ref<FolderNode>> m_folders;
  uint16_t m_languageId = 0;
};

// Empty input is refused before anything changes. Otherwise only the features and pending paths
// are cleared: a detail whose element is absent keeps its earlier value, so call Reset first for a
// blank start. When parsing fails, what was read up to then stays in the log, so a false result
// means its content is incomplete.
bool InstalledLog::Load(const std::vector<uint8_t>& bytes) {
  if (bytes.empty()) return false;
  m_features.clear();
  m_pending.clear();
  InstalledLogXmlHandler handler(*this);
  XmlReader reader;
  return reader.SetInput(bytes.data(), bytes.size()) && reader.Parse(handler);
}

}  // namespace instlogic
