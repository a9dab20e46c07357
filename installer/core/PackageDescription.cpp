/*
 * Holds the working parts of the package model: requirements per platform, the feature tree,
 * language templates, custom action sequences and copying from another package. The constructor
 * builds fixed groups in the tree, and later lookups walk down from the root by name. Custom
 * action order is kept as one text of "[trigger]name,name;" entries that is parsed again on each
 * request. Language templates are gathered from this package and those linked to it, and the main
 * one leads to the selected language feature.
 */
#include "PackageDescription.h"

#include "LanguageNames.h"
#include "PathHelpers.h"

bool PlatformConfig::AddRequirement(const CQvsStringW& name, const CQvsStringW& parameter) {
  if (name.IsEmpty()) return false;
  // Adding a name again replaces its parameter.
  m_requirements[std::u16string(name.View())] = parameter;
  return true;
}

void PlatformConfig::GetRequirementNames(CQvsStringArray* names) const {
  names->clear();
  for (const auto& [name, param] : m_requirements) names->Add(CQvsStringW(std::u16string_view(name)));
}

// Walks the same container as GetRequirementNames, so entry i of both lists belongs together as
// long as nothing is added between the two calls. CopyFrom relies on this.
void PlatformConfig::GetRequirementParams(CQvsStringArray* params) const {
  params->clear();
  for (const auto& [name, param] : m_requirements) params->Add(param);
}

bool LanguageTemplate::Match(const CQvsStringW& name, uint16_t* locale) const {
  // Just the last path component of each side is compared, so the folders may differ.
  return MatchLanguagePattern(instpath::GetFileName(name), instpath::GetFileName(pattern), locale);
}

// Walks name and pattern once, side by side: "%5" takes a culture code, "%d" a decimal locale id,
// "*" a run of characters, and anything else must be equal without regard to case. The name
// "lang_1033.dll" fits "lang_%d.dll" and gives 1033. The locale may already be set when a later
// part fails, so it means something only when the result is true.
bool MatchLanguagePattern(const CQvsStringW& name, const CQvsStringW& pattern, uint16_t* locale) {
  *locale = 0;
  if (name.IsEmpty()) return pattern.IsEmpty();
  int n = 0, p = 0;
  const int nameLength = name.GetLength(), patternLength = pattern.GetLength();
  while (n < nameLength) {
    if (p >= patternLength) return false;
    const char16_t pc = pattern.GetAt(p);
    if (pc == u'%') {
      if (p + 1 >= patternLength) return false;
      const char16_t kind = pattern.GetAt(p + 1);
      if (kind == u'5') {
        int lcid = 0;
        // The rest of the name is offered, and the language table decides how many characters the
        // code takes.
        const int matched = LanguagePrefixMatch(nameLength - n, name.Mid(n), &lcid);
        if (matched == 0) return false;
        *locale = static_cast<uint16_t>(lcid);
        n += matched;
      } else if (kind == u'd' || kind == u'D') {
        uint32_t value = 0;
        while (n < nameLength && name.GetAt(n) >= u'0' && name.GetAt(n) <= u'9') {
          value = value * 10 + static_cast<uint32_t>(name.GetAt(n) - u'0');
          ++n;
        }
        *locale = static_cast<uint16_t>(value);
      } else {
        // An unknown placeholder matches nothing.
        return false;
      }
      p += 2;
    } else if (pc == u'*') {
      // The run ends at the first character equal to the one after "*", and no later place is
      // tried. With "*" at the end of the pattern, `until` is 0 and the rest of the name is taken.
      const char16_t until = p + 1 < patternLength ? pattern.GetAt(p + 1) : 0;
      while (n < nameLength && name.GetAt(n) != until) ++n;
      ++p;
    } else {
      if (qvs_text::QvsToLower(pc) != qvs_text::QvsToLower(name.GetAt(n))) return false;
      ++n;
      ++p;
    }
  }
  // The name is used up here, so pattern text left over means no match.
  return p >= patternLength;
}

PackageDescription::PackageDescription() : m_root(std::make_shared<Feature>()) {
  m_root->SetVisibilityMode(2);
  auto makeGroup = [](const char16_t* name) {
    auto f = std::make_shared<Feature>();
    f->SetName(name);
    f->SetVisibilityMode(2);
    return f;
  };
  // GetEulaItem and the path lookups find these groups by name, so a renamed group must be renamed
  // there too.
  m_root->AddChild(makeGroup(u"Feature"));
  auto extra = makeGroup(u"ExtraData");
  m_root->AddChild(extra);
  extra->AddChild(makeGroup(u"EULA"));
  extra->AddChild(makeGroup(u"Redist"));
}

Ref<Feature> PackageDescription::GetEulaItem() const {
  const Ref<Feature> extra = GetExtraDataRoot();
  return extra ? extra->FindChild(u"EULA") : nullptr;
}

Ref<Feature> PackageDescription::FindItemByPath(const CQvsStringW& path) const {
  if (path.IsEmpty()) return nullptr;
  Ref<Feature> item;
  int pos = 0;
  bool first = true;
  while (pos >= 0) {
    const CQvsStringW part = path.Tokenize(u"/", pos);
    // A negative position means there was no further part, so it is tested before `part` is used.
    if (pos < 0) break;
    // The first part is looked up below the root and later ones below the item found before. The
    // root itself is never returned.
    item = first ? m_root->FindChild(part) : item->FindChild(part);
    first = false;
    if (!item) return nullptr;
  }
  return item;
}

Ref<CustomAction> PackageDescription::FindCustomAction(const CQvsStringW& name) const {
  for (const auto& a : m_customActions) {
    if (a->GetPlainName().CompareNoCase(name) == 0) return a;
  }
  return nullptr;
}

int PackageDescription::FindPlatformConfigIndex(int platformId) const {
  for (size_t i = 0; i < m_platforms.size(); ++i) {
    if (m_platforms[i]->GetPlatformId() == platformId) return static_cast<int>(i);
  }
  return -1;
}

Ref<PlatformConfig> PackageDescription::GetOrCreatePlatformConfig(int platformId) {
  const int index = FindPlatformConfigIndex(platformId);
  if (index >= 0) return m_platforms[static_cast<size_t>(index)];
  // The new configuration is given the address of this package's settings, not a copy of them.
  auto config = std::make_shared<PlatformConfig>(platformId, &m_settings);
  m_platforms.push_back(config);
  return config;
}

namespace {

// The names of one sequence entry: split at every comma, empty pieces kept.
void AddSequencePieces(const CQvsStringW& list, CQvsStringArray* names) {
  int start = 0;
  for (;;) {
    const int comma = list.Find(u',', start);
    names->Add(comma < 0 ? list.Mid(start) : list.Mid(start, comma - start));
    if (comma < 0) break;
    start = comma + 1;
  }
}

}  // namespace

bool PackageDescription::GetCustomActionSequence(const CQvsStringW& trigger, CQvsStringArray* names) const {
  names->clear();
  if (trigger.IsEmpty()) return false;
  int at = m_sequence.Find(trigger.c_str(), 0);
  for (;;) {
    if (at <= 0 || m_sequence.GetAt(at - 1) != u'[') return false;
    const int after = at + trigger.GetLength();
    // The trigger must fill the brackets: "Install" also occurs in "[InstallEnd]", and such a hit
    // sends the search on.
    if (after < m_sequence.GetLength() && m_sequence.GetAt(after) == u']') break;
    at = m_sequence.Find(trigger.c_str(), at + 1);
  }
  // Index of the "]". In "[Install]a,b;" the trigger is at 1, the bracket at 8 and the semicolon
  // at 12, so the 3 characters from 9 on, "a,b", are split.
  const int close = at + trigger.GetLength();
  const int semicolon = m_sequence.Find(u';', close);
  if (semicolon < 0) return false;
  AddSequencePieces(m_sequence.Mid(close + 1, semicolon - close - 1), names);
  return !names->empty();
}

// Appends to the list without clearing it, and the result looks at the whole list, so pass an
// empty one to learn whether the sequence holds names. Names used under several triggers appear
// several times.
bool PackageDescription::GetAllSequencedCustomActions(CQvsStringArray* names) const {
  int pos = 0;
  for (;;) {
    const int close = m_sequence.Find(u']', pos);
    if (close < 0) break;
    const int semicolon = m_sequence.Find(u';', close);
    // An entry without its closing semicolon is left out.
    if (semicolon < 0) break;
    AddSequencePieces(m_sequence.Mid(close + 1, semicolon - close - 1), names);
    pos = semicolon + 1;
  }
  return !names->empty();
}

void PackageDescription::CollectLanguageTemplates(std::vector<Ref<LanguageTemplate>>* list) const {
  list->clear();
  auto take = [&](const std::vector<Ref<LanguageTemplate>>& from) {
    for (const auto& t : from) {
      bool known = false;
      for (const auto& have : *list) known = known || have->featureName.CompareNoCase(t->featureName) == 0;
      if (!known) list->push_back(t);
    }
  };
  // The package's own templates come first, so they win over linked ones with the same feature
  // name.
  take(m_languageTemplates);
  // Links are followed one level deep. They are plain pointers, so the linked packages must still
  // exist during this call.
  for (const PackageDescription* other : m_linked) take(other->m_languageTemplates);
}

Ref<LanguageTemplate> PackageDescription::GetMainLanguageTemplate() const {
  std::vector<Ref<LanguageTemplate>> all;
  CollectLanguageTemplates(&all);
  if (all.empty()) return nullptr;
  for (const auto& t : all) {
    if (t->IsMain()) return t;
  }
  // With no template marked as main, the first one collected stands in.
  return all.front();
}

Ref<Feature> PackageDescription::GetSelectedLanguageFeature() const {
  const Ref<LanguageTemplate> main = GetMainLanguageTemplate();
  if (!main) return nullptr;
  return FindItemByPath(CQvsStringW(u"feature/") + main->featureName);
}

int PackageDescription::CopyFrom(const PackageDescription& other) {
  // Copying from itself would clear the definitions before they are read, so it is skipped.
  if (&other == this) return m_definitions.GetCount();
  m_sequence = other.m_sequence;
  m_bannerInterval = other.m_bannerInterval;
  // Platforms are merged, not replaced: configurations and settings that exist only here stay, and
  // values from the other package win where both have one.
  for (const auto& config : other.m_platforms) {
    const Ref<PlatformConfig> own = GetOrCreatePlatformConfig(config->GetPlatformId());
    for (const auto& [id, value] : config->GetSettings().GetOwnValues()) own->GetSettings().SetValue(id, value);
    CQvsStringArray names, params;
    config->GetRequirementNames(&names);
    config->GetRequirementParams(&params);
    for (size_t i = 0; i < names.size(); ++i) own->AddRequirement(names[i], params[i]);
  }
  // Inherited values are written first so that the other package's own values override them. The
  // shared defaults are skipped, since copying them would turn each default into an explicit
  // setting here.
  const ProjectSettings* inherited = other.m_settings.GetParent();
  if (inherited && inherited != &ProjectSettings::Defaults()) {
    for (const auto& [id, value] : inherited->GetOwnValues()) m_settings.SetValue(id, value);
  }
  for (const auto& [id, value] : other.m_settings.GetOwnValues()) m_settings.SetValue(id, value);
  // Unlike the settings, definitions are replaced as a whole. They are cloned so that a later
  // change in one package does not show up in the other.
  m_definitions.Clear();
  for (int i = 0; i < other.m_definitions.GetCount(); ++i) m_definitions.Add(other.m_definitions.Get(i)->Clone());
  return m_definitions.GetCount();
}
