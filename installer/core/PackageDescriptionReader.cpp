// The package handler: reads the package description XML into a PackageDescription.
#include <functional>

#include "FeatureRecordsHandler.h"
#include "FeatureRecordsXml.h"
#include "PackageDescription.h"
#include "PathHelpers.h"
#include "Platforms.h"
#include "RegistryModelXml.h"
#include "ThemeNames.h"
#include "XmlReader.h"

namespace {

// A relative name with its empty parts dropped and "\\" between the others; false when nothing is
// left or a part is no safe name (".", "..", a drive colon, a control character).
bool NormalizeFolderName(const CQvsStringW& text, CQvsStringW* normalized) {
  // The result is gathered in a local and stored only at the end. A failure therefore leaves
  // *normalized as it was, and StartFolder can pass one string as both input and output.
  CQvsStringW result;
  int start = 0;
  const int length = text.GetLength();
  // The bound is <= so that the text after the last separator, possibly empty, gets its turn too.
  // For "Vendor\" (length 7) the first pass takes "Vendor", the second finds an empty part at 7
  // and skips it, and start = 8 ends the loop.
  while (start <= length) {
    int end = start;
    while (end < length && text.GetAt(end) != u'/' && text.GetAt(end) != u'\\') ++end;
    const CQvsStringW part = text.Mid(start, end - start);
    if (!part.IsEmpty()) {
      if (!IsSafePathComponent(part)) return false;
      if (!result.IsEmpty()) result += u'\\';
      result += part;
    }
    start = end + 1;
  }
  // Reached with nothing gathered when the text is empty or made of separators alone.
  if (result.IsEmpty()) return false;
  *normalized = result;
  return true;
}

// The conversion's own result is ignored and v starts at 0, so callers cannot tell text that
// yields no number from a real 0.
int ToInt(const CQvsStringW& text) {
  int v = 0;
  qvs_formats::StringToInt(text.c_str(), &v);
  return v;
}

// Turns the stream of start and end tags into model objects. Nesting is tracked by the two stacks
// and the "open element" members below: a start tag sets or pushes one, its end tag clears or pops
// it, and the elements between look there for their owner. Elements without a branch here go first
// to m_records and then to m_registry. A method returns false to refuse an element that is
// malformed or stands in the wrong place.
class PackageHandler : public XmlElementHandler {
 public:
  explicit PackageHandler(PackageDescription& package) : m_package(package), m_settings(&package.GetSettings()) {}

  bool OnStartElement(const XmlTextRange& name, const XmlAttributeList& attributes, const CQvsStringW& text) override;
  bool OnEndElement(const XmlTextRange& name) override;

  CQvsStringArray includeFiles;

 private:
  bool StartFeature(const XmlAttributeList& attributes);
  bool StartCustomAction(const XmlAttributeList& attributes);
  bool StartFolder(const XmlAttributeList& attributes);
  bool StartFile(const XmlAttributeList& attributes);
  bool StartShortcut(const XmlAttributeList& attributes);
  bool StartLanguageTemplate(const XmlAttributeList& attributes);
  bool StartBannerScreen(const XmlAttributeList& attributes);
  // Moves the receiver of Redist names and the target of the registry reader together, so both
  // follow the same feature; null detaches both. The registry reader gets a plain pointer, while
  // m_currentItem holds a reference to the feature.
  void SetCurrentFeature(const Ref<Feature>& feature) {
    m_currentItem = feature;
    m_registry.SetTarget(feature ? feature->GetRegistryModel().get() : nullptr);
  }

  PackageDescription& m_package;
  RegistryModelReader m_registry;
  // Set only between the start and end tags of a Platform element; Requirement is refused without
  // it.
  Ref<PlatformConfig> m_platform;
  // Where Variable elements store their values: the open platform's settings, otherwise the
  // package's. It is never null.
  ProjectSettings* m_settings;
  // The open Feature elements, outermost first; back() owns the component names, shortcuts and
  // child features read next.
  std::vector<Ref<Feature>> m_features;
  // The open Folder elements; when empty, the next Folder is a root folder of the custom action or
  // feature.
  std::vector<Ref<FolderNode>> m_folders;
  // The feature or custom action that receives Redist names.
  Ref<ContentItem> m_currentItem;
  Ref<CustomAction> m_customAction;
  // While true, custom actions are still read but are not added to the package's list.
  bool m_inRedistributables = false;
  // The open BannerElement; it joins the package at its end tag, after its screens have been
  // filled in.
  Ref<Banner> m_banner;
  FeatureRecordsHandler m_records;
  // The open InstallerVariable, collecting one value per Definition element until its end tag.
  Ref<Definition> m_variable;
};

bool PackageHandler::OnStartElement(const XmlTextRange& name, const XmlAttributeList& attributes,
                                    const CQvsStringW& text) {
  auto is = [&](const char* n) { return name.EqualsNoCase(n); };
  // The lookup's result is dropped, so a branch using this helper does not tell a missing
  // attribute from an empty one.
  auto attr = [&](const char* n) {
    CQvsStringW v;
    FindXmlAttribute(attributes, n, &v);
    return v;
  };
  // These are the package's settings even inside a Platform element; only Variable goes through
  // m_settings.
  ProjectSettings& base = m_package.GetSettings();

  // Any format number but 3 is refused, as is text that ToInt turns into 0.
  if (is("Version")) return ToInt(text) == 3;
  // The comma operator discards whatever the setter returns: these simple values cannot make an
  // element fail.
  if (is("ProgramName")) return base.SetProgramName(text), true;
  if (is("ProgramVersion")) return base.SetProgramVersion(text), true;
  if (is("Author")) return base.SetAuthor(text), true;
  if (is("PackageUuid")) return base.SetProgramUuid(text), true;
  if (is("LiveUpdate")) return base.SetLiveUpdateUrl(text), true;
  if (is("Theme")) return base.SetBkGndTheme(ThemeIdFromName(text)), true;
  if (is("IncludeFile")) return includeFiles.Add(text), true;
  if (is("Platform")) {
    // Exactly one attribute is expected, and its value is used without looking at its name. An
    // unknown platform is refused here, whereas Definition below merely skips it.
    if (attributes.size() != 1) return false;
    const int id = PlatformFromName(attributes[0].value);
    if (id == kPlatformUnknown) return false;
    m_platform = m_package.GetOrCreatePlatformConfig(id);
    m_settings = &m_platform->GetSettings();
    return true;
  }
  if (is("Requirement")) {
    if (!m_platform) return false;
    m_platform->AddRequirement(attr("name"), attr("param"));
    return true;
  }
  if (is("Variable")) {
    if (attributes.size() != 2) return false;
    const int id = ProjectSettings::IdFromName(attr("Type"));
    // An unknown setting name is skipped rather than refused, so the rest of the description still
    // loads.
    if (id != kSettingUnknown) m_settings->SetValue(id, attr("Value"));
    return true;
  }
  if (is("Feature")) return StartFeature(attributes);
  if (is("ComponentFeature")) {
    if (m_features.empty()) return false;
    m_features.back()->AddComponentFeature(text);
    return true;
  }
  if (is("CustomAction")) return StartCustomAction(attributes);
  if (is("Redistributables")) return m_inRedistributables = true, true;
  if (is("Redist")) {
    if (!m_currentItem || text.IsEmpty()) return false;
    m_currentItem->AddRedistName(text);
    return true;
  }
  if (is("Folder")) return StartFolder(attributes);
  if (is("File")) return StartFile(attributes);
  if (is("Shortcut")) return StartShortcut(attributes);
  {
    // The records handler is told the innermost open feature before each call, or null outside any
    // feature. Its return value counts only when it sets handled; otherwise the element goes on to
    // the branches below.
    m_records.SetFeature(m_features.empty() ? nullptr : m_features.back().get());
    bool handled = false;
    const bool ok = m_records.Start(name, attributes, &handled);
    if (handled) return ok;
  }
  if (is("LanguageTemplate")) return StartLanguageTemplate(attributes);
  if (is("UserFolder")) {
    if (attributes.size() != 3) return false;
    // A user folder is a definition with two fixed platform values, complete at once, so unlike
    // InstallerVariable it needs no end tag.
    auto d = std::make_shared<Definition>(attr("name"));
    d->SetValue(kPlatformWindows, attr("windef"));
    d->SetValue(kPlatformControllers, attr("cntrldef"));
    m_package.GetDefinitions().Add(d);
    return true;
  }
  if (is("InstallerVariable")) {
    // Variables do not nest: a second one before the first has ended is refused. The name must be
    // the first attribute.
    if (m_variable || attributes.empty() || !attributes[0].name.EqualsNoCase("name")) return false;
    m_variable = std::make_shared<Definition>(attributes[0].value);
    return true;
  }
  if (is("Definition")) {
    if (!m_variable || attributes.empty() || !attributes[0].name.EqualsNoCase("platform")) return false;
    const int id = PlatformFromName(attributes[0].value);
    if (id != kPlatformUnknown) m_variable->SetValue(id, text);
    return true;
  }
  if (is("Banners")) {
    if (!attributes.empty() && attributes[0].name.EqualsNoCase("Interval")) m_package.SetBannerInterval(ToInt(attributes[0].value));
    return true;
  }
  if (is("BannerElement")) {
    if (attributes.size() < 2) return false;
    auto b = std::make_shared<Banner>();
    b->origPath = attr("OrigPath");
    b->baseName = attr("BaseName");
    b->link = attr("Link");
    // The base name becomes a file name in the installer's working folder.
    if (b->baseName.IsEmpty() || !IsSafePathComponent(b->baseName)) return false;
    // Held back until the end tag, because the BannerScreenElement children still have to fill in
    // its screens.
    m_banner = b;
    return true;
  }
  if (is("BannerScreenElement")) return StartBannerScreen(attributes);
  if (is("BuildConfiguration")) {
    auto info = std::make_shared<InstallerInfo>();
    if (!ReadBuildConfigurationAttributes(attributes, *info)) return false;
    m_package.AddBuildConfiguration(info);
    return true;
  }
  if (is("AvailablePlatforms")) {
    int mask = ToInt(text);
    // -1 means every platform: 511 has bits 0 to 8 set, matching the loop below, and 511 is also
    // what gets stored. A mask of 5 would create configurations for ids 0 and 2.
    if (mask == -1) mask = 511;
    for (int id = 0; id <= 8; ++id) {
      if (mask & (1 << id)) m_package.GetOrCreatePlatformConfig(id);
    }
    base.SetAvailablePlatforms(mask);
    return true;
  }
  if (is("CustomActionsSequence")) return m_package.SetCustomActionSequence(text), true;
  // The registry reader is the last resort, so its answer decides about names that nothing above
  // has taken.
  return m_registry.OnStartElement(name, attributes, text);
}

// Reads the attributes into a fresh feature, then decides where it belongs: an outermost element
// is replaced by an existing group, a deeper one is added to the innermost open feature. The
// result is pushed so that following elements fill it.
bool PackageHandler::StartFeature(const XmlAttributeList& attributes) {
  if (attributes.size() < 6) return false;
  auto feature = std::make_shared<Feature>();
  if (!ReadFeatureAttributes(attributes, *feature)) return false;
  // Only the name of the outermost element matters. "ExtraData", compared with regard to case,
  // selects that group and any other name the Feature group; the other attributes just read are
  // dropped with the temporary object.
  if (m_features.empty()) {
    // The outermost Feature element stands for one of the two groups.
    feature = feature->GetPlainName() == CQvsStringW(u"ExtraData") ? m_package.GetExtraDataRoot() : m_package.GetFeatureRoot();
    feature->ClearContent();
  } else if (m_features.back() == m_package.GetExtraDataRoot()) {
    // Load empties only the Feature group, so a child of ExtraData may already exist. It is reused
    // and cleared, where a duplicate name elsewhere makes AddChild fail.
    if (Ref<Feature> existing = m_features.back()->FindChild(feature->GetPlainName())) {
      feature = existing;
      feature->ClearContent();
    } else if (!m_features.back()->AddChild(feature)) {
      return false;
    }
  } else if (!m_features.back()->AddChild(feature)) {
    return false;
  }
  m_features.push_back(feature);
  SetCurrentFeature(feature);
  return true;
}

// Creates the action and makes it the current item, so that the folders and Redist names inside
// the element go to it.
bool PackageHandler::StartCustomAction(const XmlAttributeList& attributes) {
  auto action = std::make_shared<CustomAction>();
  // Cleared first so that the action's content comes from the XML rather than from what the
  // constructor set up.
  action->ClearContent();
  if (!ReadPackageItemAttributes(attributes, *action)) return false;
  for (const XmlAttribute& a : attributes) {
    const CQvsStringW& v = a.value;
    // In these chains the last number also covers unrecognised values, which are compared with
    // regard to case; a missing attribute keeps the default of CustomAction.
    if (a.name.EqualsNoCase("ActionType")) action->actionType = v == u"LaunchExecutable" ? 0 : v == u"FeatureScript" ? 2 : 1;
    else if (a.name.EqualsNoCase("InstallerType")) action->installerType = v == u"WindowsOnly" ? 0 : v == u"ControllerOnly" ? 1 : 2;
    else if (a.name.EqualsNoCase("StoreLocation")) action->storeLocation = v == u"InsideInstaller" ? 0 : 1;
    else if (a.name.EqualsNoCase("ExecutionMask")) action->executionMask = ToInt(v);
    else if (a.name.EqualsNoCase("Command")) action->command = v;
    else if (a.name.EqualsNoCase("Param")) action->param = v;
    else if (a.name.EqualsNoCase("PostInstallMode")) action->postInstallMode = v == u"DontShow" ? 0 : v == u"ShowChecked" ? 2 : 1;
    else if (a.name.EqualsNoCase("PostInstallText")) action->postInstallText = v;
  }
  // Inside Redistributables the action is still opened, so its children find an owner, but it is
  // released at the end tag.
  if (!m_inRedistributables) m_package.AddCustomAction(action);
  m_customAction = action;
  m_currentItem = action;
  return true;
}

// Attributes are collected into locals first, because the node is created from the final name and
// the order of attributes is free.
bool PackageHandler::StartFolder(const XmlAttributeList& attributes) {
  if (attributes.empty() || (m_features.empty() && !m_customAction)) return false;
  CQvsStringW folderName;
  int flags = 0;
  bool dynamicLink = false;
  DynamicFileLink link;
  for (const XmlAttribute& a : attributes) {
    if (a.name.EqualsNoCase("Name")) folderName = a.value;
    else if (a.name.EqualsNoCase("Flags")) flags = ToInt(a.value);
    else if (a.name.EqualsNoCase("DynFileLk")) dynamicLink = true;
    else if (a.name.EqualsNoCase("DflSourceFolder")) link.sourceFolder = a.value;
    else if (a.name.EqualsNoCase("DflIncludeSubFolders")) link.includeSubFolders = a.value == u"Yes";
    else if (a.name.EqualsNoCase("DflSelfRegister")) link.selfRegister = a.value == u"Yes";
    else if (a.name.EqualsNoCase("DflIncludeAllFiles")) link.includeAllFiles = a.value == u"Yes";
    else if (a.name.EqualsNoCase("DflFilterInclude")) link.filterInclude = a.value;
    else if (a.name.EqualsNoCase("DflFilterExclude")) link.filterExclude = a.value;
  }
  // Root folders carry their name in angle brackets, like the "<TARGETDIR>" that ContentItem
  // creates: "TARGETDIR" becomes "<TARGETDIR>", and a name that already starts with '<' stays as
  // it is.
  if (m_folders.empty() && (folderName.IsEmpty() || folderName.GetAt(0) != u'<')) {
    CQvsStringW wrapped;
    wrapped.Format(u"<%s>", folderName.c_str());
    folderName = wrapped;
  }
  // Folder names become paths on the target: empty parts ("Vendor\\", "\\Vendor") are dropped,
  // a part that climbs out ("..", a drive) is refused.
  if (!NormalizeFolderName(folderName, &folderName)) return false;
  auto folder = std::make_shared<FolderNode>(folderName);
  folder->SetFlags(flags);
  // The Dfl attributes take effect only together with DynFileLk; without it the collected link is
  // dropped.
  if (dynamicLink) *folder->GetDynamicFileLink(true) = link;
  // The innermost open folder wins, then an open custom action, then the innermost feature. The
  // entry check guarantees that one of them exists.
  if (!m_folders.empty()) {
    m_folders.back()->AddChild(folder);
  } else if (m_customAction) {
    m_customAction->AddRootFolder(folder);
  } else {
    m_features.back()->AddRootFolder(folder);
  }
  m_folders.push_back(folder);
  return true;
}

bool PackageHandler::StartFile(const XmlAttributeList& attributes) {
  if (attributes.size() < 2 || m_folders.empty()) return false;
  auto file = std::make_shared<FileNode>();
  for (const XmlAttribute& a : attributes) {
    if (a.name.EqualsNoCase("Name")) file->SetName(a.value);
    else if (a.name.EqualsNoCase("Flags")) file->SetFlags(ToInt(a.value));
    else if (a.name.EqualsNoCase("OrigPath")) file->SetOrigPath(a.value);
  }
  // Checked after the loop because Name may come at any position. A file name must be a single
  // path part, so it cannot lead out of its folder.
  if (!IsSafePathComponent(file->GetName())) return false;
  m_folders.back()->AddChild(file);
  return true;
}

bool PackageHandler::StartShortcut(const XmlAttributeList& attributes) {
  if (attributes.size() < 2 || m_features.empty()) return false;
  auto shortcut = std::make_shared<Shortcut>();
  CQvsStringW shortcutName;
  for (const XmlAttribute& a : attributes) {
    if (a.name.EqualsNoCase("Name")) shortcutName = a.value;
    else if (a.name.EqualsNoCase("LinkPos")) shortcut->SetLinkPos(EqualsNoCase(a.value, u"MenuPrograms") ? 1 : 0);
    else if (a.name.EqualsNoCase("LinkedTo")) shortcut->SetLinkedTo(a.value);
    else if (a.name.EqualsNoCase("FolderName")) shortcut->SetFolderName(a.value);
    else if (a.name.EqualsNoCase("IconPath")) shortcut->SetIconPath(a.value);
  }
  // The name and the start-menu folder become a link file's path.
  CQvsStringW menuFolder;
  // An empty folder name is allowed and stays empty, but one that holds only separators is
  // refused.
  if (!shortcut->GetFolderName().IsEmpty() && !NormalizeFolderName(shortcut->GetFolderName(), &menuFolder)) return false;
  shortcut->SetFolderName(menuFolder);
  // The name is set last and can be refused, in which case the shortcut never reaches the feature.
  if (!shortcut->SetName(shortcutName)) return false;
  return m_features.back()->AddShortcut(shortcut);
}

bool PackageHandler::StartLanguageTemplate(const XmlAttributeList& attributes) {
  if (attributes.size() < 4) return false;
  auto t = std::make_shared<LanguageTemplate>();
  for (const XmlAttribute& a : attributes) {
    if (a.name.EqualsNoCase("feature")) t->featureName = a.value;
    else if (a.name.EqualsNoCase("pattern")) t->pattern = a.value;
    else if (a.name.EqualsNoCase("inigen")) t->iniGeneration = a.value == u"None" ? 0 : 1;
    else if (a.name.EqualsNoCase("ismain")) t->isMain = a.value == u"Yes";
    else if (a.name.EqualsNoCase("installall")) {
      // Both spellings write installMode, so the later attribute wins: installall="Yes" followed
      // by installMode="UserSelectOthers" gives 1. An installall other than "Yes" changes nothing.
      if (a.value == u"Yes") t->installMode = 2;
    } else if (a.name.EqualsNoCase("installMode")) {
      t->installMode = EqualsNoCase(a.value, u"UserSelectOthers") ? 1 : EqualsNoCase(a.value, u"InstallAll") ? 2 : 0;
    } else if (a.name.EqualsNoCase("instscript")) t->installScript = a.value;
    else if (a.name.EqualsNoCase("uninstscript")) t->uninstallScript = a.value;
  }
  m_package.AddLanguageTemplate(t);
  return true;
}

bool PackageHandler::StartBannerScreen(const XmlAttributeList& attributes) {
  if (!m_banner || attributes.size() < 3) return false;
  // Without a Screen attribute the entry describes screen 1. Unrecognised names map to 3, so the
  // index stays within 0 to 3.
  int screen = 1;
  bool available = false;
  int format = 1;
  for (const XmlAttribute& a : attributes) {
    if (a.name.EqualsNoCase("Screen")) screen = a.value == u"PPC" ? 0 : a.value == u"QVGA" ? 1 : a.value == u"IC" ? 2 : 3;
    else if (a.name.EqualsNoCase("Available")) available = a.value == u"Yes";
    else if (a.name.EqualsNoCase("Format")) format = a.value == u"Jpeg" ? 0 : 1;
  }
  m_banner->available[screen] = available;
  m_banner->format[screen] = format;
  return true;
}

bool PackageHandler::OnEndElement(const XmlTextRange& name) {
  auto is = [&](const char* n) { return name.EqualsNoCase(n); };
  if (is("Platform")) {
    m_platform.reset();
    // Back to the package's settings, so that a Variable after the element no longer lands in the
    // platform.
    m_settings = &m_package.GetSettings();
    return true;
  }
  if (is("Feature")) {
    if (m_features.empty()) return false;
    m_features.pop_back();
    // The enclosing feature becomes current again, so registry entries and Redist names after a
    // nested feature go to its parent.
    SetCurrentFeature(m_features.empty() ? nullptr : m_features.back());
    return true;
  }
  if (is("CustomAction")) {
    if (!m_customAction) return false;
    m_customAction.reset();
    m_currentItem.reset();
    return true;
  }
  if (is("Folder")) {
    if (m_folders.empty()) return false;
    m_folders.pop_back();
    return true;
  }
  if (is("Redistributables")) {
    if (!m_inRedistributables) return false;
    m_inRedistributables = false;
    return true;
  }
  if (is("BannerElement")) {
    if (!m_banner) return false;
    m_package.AddBanner(m_banner);
    m_banner.reset();
    return true;
  }
  {
    bool handled = false;
    const bool ok = m_records.End(name, &handled);
    if (handled) return ok;
  }
  if (is("InstallerVariable")) {
    if (!m_variable) return false;
    m_package.GetDefinitions().Add(m_variable);
    m_variable.reset();
    return true;
  }
  // End tags that need no closing step here, such as that of Version, also get this far unless
  // m_records takes them.
  return m_registry.OnEndElement(name);
}

}  // namespace

// Empties the Feature group and then lets a PackageHandler fill the model while the reader parses.
// Custom actions, banners, templates and build configurations are appended to those already
// present.
bool PackageDescription::Load(const std::vector<uint8_t>& bytes, CQvsStringArray* includeFiles) {
  if (bytes.empty()) return false;
  XmlReader reader;
  if (!reader.SetInput(bytes.data(), bytes.size())) return false;
  // Done only once the reader has accepted the input, so a refused buffer leaves the model
  // untouched.
  if (const Ref<Feature> features = GetFeatureRoot()) features->RemoveAllChildren();
  PackageHandler handler(*this);
  if (!reader.Parse(handler)) return false;
  // The names are appended; entries already in the caller's list stay.
  if (includeFiles) {
    for (const CQvsStringW& f : handler.includeFiles) includeFiles->Add(f);
  }
  return true;
}
