// The controller's languages: the switch of the run's language and its language features, the
// package's language templates, the "AdditionalLanguages" group, the translation files beside the
// installer, and the banner and theme images written into the working folder.
#include <algorithm>

#include "Banner.h"
#include "FeatureChoice.h"
#include "HalFileHelpers.h"
#include "InstallLogLines.h"
#include "InstallerController.h"
#include "LanguageNames.h"
#include "PathHelpers.h"
#include "ThemeNames.h"
#include "app_info.h"
#include "qvs_dirs.h"
#include "qvs_xlate.h"

namespace instlogic {

namespace {

// This name is the key to the group: the lookup and the creation both use it, so a group made here
// is found again on the next call.
constexpr char16_t kAdditionalLanguages[] = u"AdditionalLanguages";
constexpr char16_t kForcedLanguageFile[] = u"Halcyra_Installer-Force.lng";
constexpr char16_t kLanguageFilePattern[] = u"Halcyra_Installer-%5.lng";

// Tests both the full and the plain name, ignoring case, because the names come from features as
// well as from component lists. An empty list matches nothing.
bool NameIn(const Feature& feature, const std::vector<CQvsStringW>& names) {
  return std::any_of(names.begin(), names.end(), [&](const CQvsStringW& name) {
    return feature.GetName().CompareNoCase(name) == 0 || feature.GetPlainName().CompareNoCase(name) == 0;
  });
}

// Reads an archive entry and writes it into the folder under a plain file name. 1 written,
// 0 no such entry, -1 the write failed.
int WriteEntryInto(ResourceArchive& archive, HalAccess& hal, const CQvsStringW& entry, const CQvsStringW& folder,
                   const CQvsStringW& name) {
  std::vector<uint8_t> bytes;
  // An entry that is found but cannot be read also gives 0, so callers pass over it and go on with
  // the next image.
  if (archive.FindEntry(entry) < 0 || !archive.ReadEntryToBuffer(entry, &bytes)) return 0;
  // The name must be a single path component before it is joined, or the file could land outside
  // the folder.
  if (!IsSafePathComponent(name) || !WriteBytesToFile(hal, bytes, JoinPath(folder, name))) {
    WriteInstallLogBanner(u"The image " + entry + u" cannot be written as " + name);
    return -1;
  }
  return 1;
}

}  // namespace

// Works in a fixed order: the choice is seeded, the previous language's grouped features are
// dropped, the new id is stored, the templates are applied and the licence is settled last.
// FindEula reads m_languageId, so the id must be stored before the licence step.
void InstallerController::SetLanguage(uint16_t id, const CQvsStringW& name) {
  if (id == 0) return;
  // The choice starts from what the run would install.
  if (!m_choice.IsMade()) m_choice.Seed(GetSelectedFeatures());
  // m_languageId still holds the previous language here. It is zero on the first switch, when
  // there is nothing to drop.
  if (m_languageId != 0) {
    std::vector<CQvsStringW> grouped;
    if (const Ref<Feature> group = FindAdditionalLanguagesFeature()) {
      for (int i = 0; i < group->GetChildCount(); ++i) {
        const Ref<Feature> language = group->GetChild(i);
        grouped.push_back(language->GetName());
        for (int j = 0; j < language->GetComponentFeatureCount(); ++j) grouped.push_back(language->GetComponentFeature(j));
      }
    }
    // The loop runs over its own copy, since Deselect changes the choice while features are being
    // visited.
    const std::vector<Ref<Feature>> selected = m_choice.GetFeatures();
    for (const Ref<Feature>& f : selected) {
      // Both tests must hold, so a selected feature without a locale, or one the group does not
      // name, stays chosen.
      if (f->HasLocaleId() && NameIn(*f, grouped)) m_choice.Deselect(f.get());
    }
  }
  m_languageId = id;
  m_languageName = name;
  // The install mode decides what happens to a template's children: 2 selects them all, 0 leaves
  // at most the best match, and 1 adds the best match without touching the rest. With children A
  // and B where B fits best, mode 0 ends with B alone, while mode 1 keeps A if it was still
  // chosen.
  for (const auto& [key, bound] : m_languageTemplates) {
    const Ref<Feature>& feature = bound.first;
    if (bound.second->installMode == 2) {
      for (int i = 0; i < feature->GetChildCount(); ++i) m_choice.Select(feature->GetChild(i), m_package);
      continue;
    }
    // The result may be null. In mode 0 every child then differs from it and is deselected, and
    // nothing is selected in their place.
    const Ref<Feature> best = feature->FindBestChildForLocale(id);
    // Only the new language's child stays chosen for a template of one language.
    if (bound.second->installMode == 0) {
      for (int i = 0; i < feature->GetChildCount(); ++i) {
        if (feature->GetChild(i) != best) m_choice.Deselect(feature->GetChild(i).get());
      }
    }
    if (best) m_choice.Select(best, m_package);
  }
  // The licence follows the language: another language's is dropped, this one's taken up.
  if (m_eula && !EulasEqual(m_eula, FindEula())) m_eula = nullptr;
  if (!m_eula) m_eula = FindEula();
}

// Takes the language over from the installed log. A log without a language id changes nothing.
void InstallerController::SetLanguageFromInstalledLog() {
  const uint16_t id = m_installedLog.GetLanguageId();
  CQvsStringW name = m_installedLog.GetLanguageName();
  if (id == 0) return;
  if (name.IsEmpty()) ::GetLanguageName(id, &name);
  if (const Ref<Feature> languages = m_package.GetSelectedLanguageFeature()) {
    // An installed language the package does not list gets its own child, added before the switch
    // so that it is already there when SetLanguage runs.
    if (!languages->FindChildByLocale(id)) {
      auto child = std::make_shared<Feature>();
      child->SetName(name);
      child->SetLocaleId(id);
      languages->AddChild(child);
    }
  }
  SetLanguage(id, name);
}

// Rebuilds the map from scratch. The key is a raw pointer, and the Ref stored beside it keeps that
// feature alive. Templates whose feature is not found are left out, and a later template for the
// same feature replaces the earlier one. SetLanguage and AddAdditionalLanguages see only what is
// bound here.
void InstallerController::BindLanguageTemplates() {
  m_languageTemplates.clear();
  std::vector<Ref<LanguageTemplate>> templates;
  m_package.CollectLanguageTemplates(&templates);
  for (const Ref<LanguageTemplate>& t : templates) {
    if (const Ref<Feature> feature = m_package.FindItemByPath(CQvsStringW(u"feature/") + t->featureName))
      m_languageTemplates[feature.get()] = {feature, t};
  }
}

Ref<LanguageTemplate> InstallerController::FindLanguageTemplate(const Feature* feature) const {
  const auto it = m_languageTemplates.find(feature);
  return it == m_languageTemplates.end() ? nullptr : it->second.second;
}

Ref<LanguageTemplate> InstallerController::FindLanguageTemplateOf(const CQvsStringW& featureName) const {
  // An installed feature's record names it by its path or by its plain name.
  const Ref<Feature> feature = FindFeatureByName(m_package, featureName);
  if (!feature) return nullptr;
  if (Ref<LanguageTemplate> bound = FindLanguageTemplate(feature.get())) return bound;
  // Looks one level up only, so a language child resolves to the template bound to its parent, but
  // a grandchild does not.
  return feature->GetParent() ? FindLanguageTemplate(feature->GetParent()) : nullptr;
}

Ref<Feature> InstallerController::FindAdditionalLanguagesFeature() const {
  const Ref<Feature> root = m_package.GetFeatureRoot();
  return root ? root->FindChild(kAdditionalLanguages) : nullptr;
}

// Gathers the distinct languages of all mode 1 templates, then gives each a feature whose
// components are the best matching child of every such template.
void InstallerController::AddAdditionalLanguages() {
  std::vector<Ref<Feature>> packs;
  std::vector<uint16_t> languages;
  for (const auto& [key, bound] : m_languageTemplates) {
    if (bound.second->installMode != 1) continue;
    packs.push_back(bound.first);
    for (int i = 0; i < bound.first->GetChildCount(); ++i) {
      const uint16_t id = bound.first->GetChild(i)->GetLocaleId();
      if (id != 0 && std::find(languages.begin(), languages.end(), id) == languages.end()) languages.push_back(id);
    }
  }
  const Ref<Feature> root = m_package.GetFeatureRoot();
  // One language offers no addition, so no group is created. Packs with {1033, 1031} and {1033}
  // give two distinct ids and pass.
  if (languages.size() < 2 || !root) return;
  Ref<Feature> group = FindAdditionalLanguagesFeature();
  if (!group) {
    group = std::make_shared<Feature>();
    group->SetName(kAdditionalLanguages);
    group->SetPrompt(Xlate(u"Additional Languages"));
    root->AddChild(group);
    m_selection.Add(group->GetName(), kSourceArchiveEntry, group->GetName(), 0);
  }
  for (uint16_t id : languages) {
    Ref<Feature> language = group->FindChildByLocale(id);
    if (!language) {
      CQvsStringW name;
      // The name becomes the feature's name, so a language without one is skipped.
      if (!::GetLanguageName(id, &name) || name.IsEmpty()) continue;
      language = std::make_shared<Feature>();
      language->SetName(name);
      language->SetLocaleId(id);
      if (!group->AddChild(language)) continue;
      m_selection.Add(language->GetName(), kSourceArchiveEntry, language->GetName(), 0);
    }
    // Clearing first lets the method run again without listing the same components twice.
    language->ClearComponentFeatures();
    for (const Ref<Feature>& pack : packs) {
      if (const Ref<Feature> best = pack->FindBestChildForLocale(id)) language->AddComponentFeature(best->GetName());
    }
  }
}

void InstallerController::FindLanguageFilesBesideInstaller() {
  m_forcedLanguageFile.Empty();
  m_additionalLanguages.clear();
  const CQvsStringW folder = CQvsDirs::GetProgramDir();
  std::shared_ptr<FolderIterator> it;
  if (!m_halIn->CreateFolderIterator(folder, &it) || !it) return;
  // The iterator already stands on the first entry when created, so the entry is read before Next
  // is called.
  do {
    if (it->IsFolder()) continue;
    const CQvsStringW name = it->GetName();
    uint16_t id = 0;
    if (name.CompareNoCase(kForcedLanguageFile) == 0) {
      LoadTranslateFile(JoinPath(folder, name));
      m_forcedLanguageFile = name;
      WriteInstallLogLine(u"Translation forced by " + name);
    } else if (MatchLanguagePattern(name, kLanguageFilePattern, &id) && id != 0) {
      // Only the name is kept here; the file is loaded later, on request. A second file for the
      // same id replaces the first.
      m_additionalLanguages[id] = name;
    }
  } while (it->Next());
}

std::set<uint16_t> InstallerController::GetAdditionalLanguages() const {
  std::set<uint16_t> ids;
  for (const auto& [id, name] : m_additionalLanguages) ids.insert(id);
  return ids;
}

// A forced file wins whatever id is asked for. Otherwise the id needs both a file found in the
// scan and a known language code.
bool InstallerController::LoadForcedLanguageFile(uint16_t id) {
  // The file is loaded by the name the folder gave, which may differ in case.
  CQvsStringW name = m_forcedLanguageFile;
  if (name.IsEmpty()) {
    const auto file = m_additionalLanguages.find(id);
    CQvsStringW code;
    if (file == m_additionalLanguages.end() || !GetLanguageCode(id, &code) || code.IsEmpty()) return false;
    name = file->second;
  }
  LoadTranslateFile(JoinPath(CQvsDirs::GetProgramDir(), name));
  return true;
}

bool InstallerController::LoadBanners() {
  if (m_workingFolder.IsEmpty()) return false;
  for (int kind = 0; kind < 4; ++kind) {
    int number = 0;
    for (int i = 0; i < m_package.GetBannerCount(); ++i) {
      const Ref<Banner> banner = m_package.GetBanner(i);
      if (!banner->IsAvailable(kind)) continue;
      CQvsStringW entry;
      // Numbers count only the banners available in this kind and restart at 0 for the next. If
      // the second of three is unavailable, the first reads entry 0 and the third entry 1. A
      // missing entry still uses up its number.
      entry.Format(u"Banners/%d%s", number++, ScreenKindSuffix(kind).c_str());
      if (WriteEntryInto(m_archive, *m_halIn, entry, m_workingFolder, banner->GetFileName(kind, true)) < 0) return false;
    }
  }
  return true;
}

bool InstallerController::LoadThemeBitmaps() {
  if (m_workingFolder.IsEmpty()) return false;
  CQvsStringArray suffixes;
  GetLayoutSuffixes(&suffixes);
  const CQvsStringW scheme = ThemeColourSchemeSuffix(GetThemeId());
  for (const CQvsStringW& suffix : suffixes) {
    const CQvsStringW name = u"bkgnd_Halcyra" + suffix + scheme + u".bmp";
    if (WriteEntryInto(m_archive, *m_halIn, u"Theme" + suffix, m_workingFolder, name) < 0) return false;
  }
  // Set only after the loop has finished, so a failed write leaves the images folder as it was.
  SetImagesDir(m_workingFolder);
  return true;
}

}  // namespace instlogic
