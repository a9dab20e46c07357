// Files placed beside the installer that change the package: a language file and package in the
// folder "custom", and payload files in the folder "update" that a language template names. Each
// becomes a language item of the template's feature, installed from the local file.
#include "InstallLogLines.h"
#include "InstallerController.h"
#include "LanguageNames.h"
#include "PathHelpers.h"
#include "qvs_dirs.h"

namespace instlogic {

namespace {

// The locale id for a language file whose name matches no child with a locale id of its own.
// MergeLanguageFiles frees this id in the language feature before a file of another name takes it.
constexpr uint16_t kCustomLanguage = 972;

// The name must be longer than the extension, so a bare ".lng" gives false. Case is ignored:
// "DE.LNG" matches u".lng".
bool HasExtension(const CQvsStringW& name, const char16_t* extension) {
  const int length = static_cast<int>(std::char_traits<char16_t>::length(extension));
  return name.GetLength() > length && name.Right(length).CompareNoCase(extension) == 0;
}

// The regular files of a folder beside the installer, in the order the folder lists them.
std::vector<CQvsStringW> FilesBesideInstaller(HalAccess& hal, const char16_t* folderName) {
  std::vector<CQvsStringW> files;
  const CQvsStringW folder = JoinPath(CQvsDirs::GetProgramDir(), folderName);
  bool isFolder = false;
  // A missing folder, or a plain file of that name, gives an empty list, so the callers' loops
  // simply do nothing.
  if (!hal.Exists(folder, &isFolder) || !isFolder) return files;
  std::shared_ptr<FolderIterator> it;
  if (!hal.CreateFolderIterator(folder, &it) || !it) return files;
  // A new iterator already stands on its first entry, so the entry is read before Next() moves on.
  // Subfolders are skipped, not searched.
  do {
    if (!it->IsFolder()) files.push_back(JoinPath(folder, it->GetName()));
  } while (it->Next());
  return files;
}

}  // namespace

// Both outputs are emptied first and then receive full paths. When the folder holds several files
// of one kind, the last one listed wins. The result depends on the language file alone: a package
// without one gives false, and LoadCustomLanguageFiles then merges nothing.
bool CollectCustomLanguageFiles(HalAccess& halIn, CQvsStringW* languageFile, CQvsStringW* packageFile) {
  languageFile->Empty();
  packageFile->Empty();
  for (const CQvsStringW& path : FilesBesideInstaller(halIn, u"custom")) {
    if (HasExtension(path, u".lng")) *languageFile = path;
    else if (HasExtension(path, u".zip")) *packageFile = path;
  }
  return !languageFile->IsEmpty();
}

void InstallerController::LoadCustomLanguageFiles() {
  CQvsStringW languageFile, packageFile;
  if (!CollectCustomLanguageFiles(*m_halIn, &languageFile, &packageFile)) return;
  MergeLanguageFiles(languageFile, packageFile);
}

void InstallerController::ApplyChosenLanguage(const CQvsStringW& languageFile) { MergeLanguageFiles(languageFile, CQvsStringW()); }

void InstallerController::MergeLanguageFiles(const CQvsStringW& languageFile, const CQvsStringW& packageFile) {
  Ref<Feature> lngFeature, zipFeature;
  Ref<LanguageTemplate> lngTemplate, zipTemplate;
  // The first template of each kind, in the map's order, is used. A second ".lng" template falls
  // through to the ".zip" test and is ignored there.
  for (const auto& [key, bound] : m_languageTemplates) {
    if (!lngFeature && HasExtension(bound.second->pattern, u".lng")) {
      lngFeature = bound.first;
      lngTemplate = bound.second;
    } else if (!zipFeature && HasExtension(bound.second->pattern, u".zip")) {
      zipFeature = bound.first;
      zipTemplate = bound.second;
    }
  }
  // Only the template for the language file is required. Without one for packages, the language
  // file is still added and the package is left out.
  if (!lngFeature) {
    WriteInstallLogBanner(u"The package has no language template for the language file " + languageFile);
    return;
  }
  const CQvsStringW name = instpath::GetFileName(languageFile);
  uint16_t language = kCustomLanguage;
  // A file named like a child that has a locale id takes over that id. If the child's id is 1031,
  // language becomes 1031, and AddLocalLanguageItem finds that same child and gives it the local
  // file instead of making a new one.
  if (const Ref<Feature> known = lngFeature->FindChild(name); known && known->GetLocaleId() != 0) {
    language = known->GetLocaleId();
  } else if (const Ref<Feature> custom = lngFeature->FindChildByLocale(kCustomLanguage);
             custom && custom->GetPlainName().CompareNoCase(name) != 0) {
    // A custom child of another name has to go first. AddLocalLanguageItem looks children up by
    // locale id, so it would otherwise reuse the old child and keep its name. The reference in
    // custom keeps the removed child alive while its selection entry is dropped.
    lngFeature->RemoveChild(custom.get());
    m_selection.Remove(custom->GetName());
  }
  AddLocalLanguageItem(lngFeature, *lngTemplate, language, name, languageFile);
  // The package gets the same id and name as the language file, so the two items match across both
  // features.
  if (zipFeature && !packageFile.IsEmpty()) AddLocalLanguageItem(zipFeature, *zipTemplate, language, name, packageFile);
  CQvsStringW code;
  GetLanguageCode(language, &code);
  WriteInstallLogLine(u"Language file " + languageFile + u" added as " + code);
}

void InstallerController::LoadUpdateFolder() {
  for (const CQvsStringW& path : FilesBesideInstaller(*m_halIn, u"update")) {
    if (!LoadUpdateFile(path)) WriteInstallLogLine(u"The update file is not used: " + path);
  }
}

// The first template whose pattern matches the file name decides the outcome; later templates are
// not tried, even when this one ends in false. The match also yields the language id.
bool InstallerController::LoadUpdateFile(const CQvsStringW& path) {
  const CQvsStringW name = instpath::GetFileName(path);
  for (const auto& [key, bound] : m_languageTemplates) {
    uint16_t language = 0;
    if (!bound.second->Match(name, &language)) continue;
    CQvsStringW languageName;
    Ref<Feature> child = bound.first->FindChildByLocale(language);
    // A language name is needed only to create a new child. An existing child keeps its own name,
    // so an id without a known name is refused only when no child has it.
    if (!child && (!::GetLanguageName(language, &languageName) || languageName.IsEmpty())) return false;
    AddLocalLanguageItem(bound.first, *bound.second, language, child ? child->GetPlainName() : languageName, path);
    WriteInstallLogLine(u"Update file " + path + u" added to " + bound.first->GetName());
    return true;
  }
  return false;
}

void InstallerController::AddLocalLanguageItem(const Ref<Feature>& feature, const LanguageTemplate& language, uint16_t languageId,
                                               const CQvsStringW& itemName, const CQvsStringW& path) {
  // An existing child with this id is reused with its name, prompt and version unchanged; itemName
  // matters only for a new child, which takes the feature's version.
  Ref<Feature> child = feature->FindChildByLocale(languageId);
  if (!child) {
    child = std::make_shared<Feature>();
    child->SetName(itemName);
    child->SetLocaleId(languageId);
    child->SetVersion(feature->GetVersion());
    child->SetPrompt(itemName);
    if (!feature->AddChild(child)) {
      WriteInstallLogBanner(u"The language item " + itemName + u" cannot be added to " + feature->GetName());
      return;
    }
  }
  // The file goes where the template's pattern places the language's files.
  CQvsStringW pattern = language.pattern;
  // Separators are unified first so that the search for a slash also sees folders written with
  // backslashes. "lang\a.lng" becomes "lang/a.lng" and stays as it is, while a plain "a.lng"
  // becomes "<TARGETDIR>/a.lng".
  pattern.Replace(u'\\', u'/');
  if (pattern.Find(u'/') < 0) pattern = u"<TARGETDIR>/" + pattern;
  Ref<FileNode> file;
  if (!AddPathToContent(*child, pattern, instpath::GetFileName(path), &file) || !file) {
    WriteInstallLogBanner(u"The language file " + path + u" has no place in " + feature->GetName());
    return;
  }
  file->SetOrigPath(path);
  uint64_t size = 0;
  m_halIn->GetFileSize(path, &size);
  child->SetRequiredSpace(size);
  child->SetCompressedSize(size);
  child->SetDigest(CQvsStringW());
  // The entry under this name is removed before the local one is added, so the local file replaces
  // the former source.
  m_selection.Remove(child->GetName());
  m_selection.Add(child->GetName(), kSourceLocalContent, path, size);
}

}  // namespace instlogic
