/*
 * Turns a bulletin document into an UpdateBulletin and answers lookups on the result. LoadXml
 * gives the bytes to an XmlReader, which reports element starts and ends to BulletinHandler, and
 * the handler fills the bulletin as it goes. Between those calls the handler remembers the open
 * version entry, the container that takes features, the open variable and the locales seen.
 * Features, full installers and definitions need an open version entry, while empty installers and
 * language packs are taken only outside one. The lookups then pick records from the filled lists.
 */
#include "UpdateBulletin.h"

#include <algorithm>
#include <ctime>
#include <set>

#include "BulletinAddress.h"
#include "FeatureRecordsXml.h"
#include "PathHelpers.h"
#include "Platforms.h"
#include "XmlReader.h"

namespace {

// Decimal digits only (an optional leading "-" when `allowSign`), within 64 bits.
bool ParseDecimal(const CQvsStringW& text, bool allowSign, int64_t* value) {
  std::u16string_view s = text.View();
  bool negative = false;
  if (allowSign && !s.empty() && s[0] == u'-') {
    negative = true;
    s.remove_prefix(1);
  }
  // Eighteen digits stay below 10^18, which fits in 64 bits, so the loop below needs no overflow
  // check. A lone "-" is empty by now and fails here.
  if (s.empty() || s.size() > 18) return false;
  int64_t v = 0;
  for (char16_t c : s) {
    if (c < u'0' || c > u'9') return false;
    v = v * 10 + (c - u'0');
  }
  *value = negative ? -v : v;
  return true;
}

bool ParseInt32(const CQvsStringW& text, int* value) {
  int64_t v = 0;
  // The range is checked in 64 bits before narrowing: "2147483647" passes and "2147483648" is
  // refused.
  if (!ParseDecimal(text, true, &v) || v < INT32_MIN || v > INT32_MAX) return false;
  *value = static_cast<int>(v);
  return true;
}

bool ParseVersion(const CQvsStringW& text, VersionNumber* version) { return version->Parse(text); }

// "a", "a/b": non-empty plain names joined with "/".
bool IsFeaturePath(const CQvsStringW& path) {
  // For "a/b" the first round checks "a" and moves start to 2, then the second finds no slash and
  // checks "b" as the last part. A trailing slash leaves an empty last part, which is put to the
  // same check.
  int start = 0;
  for (;;) {
    const int slash = path.Find(u'/', start);
    const CQvsStringW part = path.Mid(start, slash < 0 ? path.GetLength() - start : slash - start);
    if (!IsSafePathComponent(part)) return false;
    if (slash < 0) return true;
    start = slash + 1;
  }
}

// Position matters: the attribute has to come first in the element, and the callers then read its
// value from front().
bool FirstAttributeIs(const XmlAttributeList& attributes, const char* name) {
  return !attributes.empty() && attributes.front().name.EqualsNoCase(name);
}

// Builds the bulletin from the reader's start and end events. Returning false refuses an element
// that is malformed or out of place. Element names it does not know are accepted, so a document
// may carry additional elements.
class BulletinHandler : public XmlElementHandler {
 public:
  BulletinHandler(UpdateBulletin& bulletin, const CQvsStringW& base, bool sort)
      : m_bulletin(bulletin), m_base(base), m_sort(sort) {}

  bool OnStartElement(const XmlTextRange& name, const XmlAttributeList& attributes, const CQvsStringW& text) override {
    if (name.EqualsNoCase("Installer")) return OnInstaller(attributes);
    if (name.EqualsNoCase("BulletinStatus")) {
      // Any text other than these two, including an empty one, selects mode 0, which is all items.
      m_bulletin.platformFilterMode = EqualsNoCase(text, u"OnlyPlatformIndependent") ? 1 : EqualsNoCase(text, u"Rejected") ? 2 : 0;
      return true;
    }
    if (name.EqualsNoCase("Version")) return OnVersion(attributes);
    if (name.EqualsNoCase("ReleaseNotes")) {
      if (!m_entry) return false;
      m_entry->releaseNotes = text;
      return true;
    }
    if (name.EqualsNoCase("FullInstaller")) return OnFullInstaller(attributes);
    if (name.EqualsNoCase("Feature")) return OnFeature(attributes);
    if (name.EqualsNoCase("ComponentFeature")) {
      // The text belongs to the feature added last to the current container, so a component
      // feature before the first feature is refused.
      if (!m_container || m_container->features.empty()) return false;
      m_container->features.back()->AddComponentFeature(text);
      return true;
    }
    if (name.EqualsNoCase("EmptyInstaller")) return OnEmptyInstaller(attributes);
    if (name.EqualsNoCase("InstallerLanguage")) return OnInstallerLanguage(attributes);
    if (name.EqualsNoCase("UserFolder")) return OnUserFolder(attributes);
    if (name.EqualsNoCase("InstallerVariable")) {
      // Variables do not nest: a second one is refused while the first is still open. It stays out
      // of the entry's definitions until its end element.
      if (!m_entry || m_variable || !FirstAttributeIs(attributes, "name")) return false;
      m_variable = std::make_shared<Definition>(attributes.front().value);
      return true;
    }
    if (name.EqualsNoCase("Definition")) {
      if (!m_entry || !m_variable || !FirstAttributeIs(attributes, "platform")) return false;
      const int platform = PlatformFromName(attributes.front().value);
      // A value for a platform name that is not recognised is skipped, and the rest of the
      // bulletin is still read.
      if (platform != kPlatformUnknown) m_variable->SetValue(platform, text);
      return true;
    }
    if (name.EqualsNoCase("MergeProject")) {
      if (!m_entry || !FirstAttributeIs(attributes, "name")) return false;
      auto project = std::make_unique<BulletinMergeProject>();
      project->name = attributes.front().value;
      // The raw pointer is taken before ownership moves to the entry. It stays valid because the
      // project lives on the heap and only its unique_ptr is moved.
      m_container = project.get();
      m_entry->mergeProjects.push_back(std::move(project));
      return true;
    }
    return true;
  }

  bool OnEndElement(const XmlTextRange& name) override {
    if (name.EqualsNoCase("Version")) {
      // A variable still open here was never added to the entry, so the version is refused.
      if (m_variable || !m_entry) return false;
      if (m_sort) {
        // The order compares UTF-16 code units, so it is case-sensitive, and equal names keep
        // their document order. Features of merge projects are not sorted.
        std::stable_sort(m_entry->features.begin(), m_entry->features.end(),
                         [](const Ref<Feature>& a, const Ref<Feature>& b) {
                           return a->PackageItem::GetName().View() < b->PackageItem::GetName().View();
                         });
      }
      // The set gives ascending locales without duplicates, gathered from the version's own
      // features and those of its merge projects. It is emptied so that the next version starts
      // afresh.
      m_entry->locales.assign(m_locales.begin(), m_locales.end());
      m_locales.clear();
      m_entry = nullptr;
      m_container = nullptr;
      return true;
    }
    if (name.EqualsNoCase("InstallerVariable")) {
      if (!m_entry || !m_variable) return false;
      // By now the Definition elements have filled the variable, so the entry receives it with its
      // platform values.
      m_entry->definitions.Add(m_variable);
      m_variable.reset();
      return true;
    }
    if (name.EqualsNoCase("MergeProject")) {
      if (!m_entry || !m_container) return false;
      // Features after the merge project go to the version entry again.
      m_container = m_entry;
      return true;
    }
    return true;
  }

 private:
  bool Resolve(const CQvsStringW& address, CQvsStringW* resolved) const {
    return ResolveBulletinAddress(m_base, address, resolved);
  }

  bool OnInstaller(const XmlAttributeList& attributes) {
    if (!FirstAttributeIs(attributes, "InstallerVer")) return false;
    return ParseVersion(attributes.front().value, &m_bulletin.installerVersion);
  }

  bool OnVersion(const XmlAttributeList& attributes) {
    // Versions do not nest: one that starts before the previous one has ended is refused.
    if (attributes.empty() || m_entry) return false;
    auto entry = std::make_unique<BulletinInstaller>();
    CQvsStringW ver, rev;
    if (!FindXmlAttribute(attributes, "Ver", &ver) || !ParseVersion(ver, &entry->version)) return false;
    // RevNum may be missing, but one that is present must parse. Both numbers are read before the
    // entry is stored, so a refused version adds nothing to the bulletin.
    if (FindXmlAttribute(attributes, "RevNum", &rev) && !ParseVersion(rev, &entry->revision)) return false;
    // These pointers stay good while `entries` grows, since the vector holds unique_ptrs and the
    // entry itself does not move.
    m_entry = entry.get();
    m_container = m_entry;
    m_bulletin.entries.push_back(std::move(entry));
    return true;
  }

  bool OnFullInstaller(const XmlAttributeList& attributes) {
    if (!m_entry || attributes.size() < 3) return false;
    FullInstallerRecord record;
    CQvsStringW text;
    if (FindXmlAttribute(attributes, "prog-platform-mask", &text)) record.platformMask = PlatformMaskFromList(text);
    if (FindXmlAttribute(attributes, "inst-platform", &text)) record.installerPlatform = InstallerPlatformFromName(text);
    if (FindXmlAttribute(attributes, "inst-type", &text)) record.installerType = InstallerTypeFromName(text);
    if (FindXmlAttribute(attributes, "size", &text)) {
      int64_t size = 0;
      // A size or address that is present but unusable refuses the element, whereas a missing one
      // leaves the record's default.
      if (!ParseDecimal(text, false, &size)) return false;
      record.size = static_cast<uint64_t>(size);
    }
    if (FindXmlAttribute(attributes, "url", &text) && !Resolve(text, &record.url)) return false;
    FindXmlAttribute(attributes, "digest", &record.digest);
    // A record whose mask is 0 names no target platform, so it is dropped without refusing the
    // bulletin.
    if (record.platformMask != 0) m_entry->fullInstallers.push_back(record);
    return true;
  }

  bool OnFeature(const XmlAttributeList& attributes) {
    // The feature goes to whichever container is open: the version entry, or the merge project
    // being read.
    if (!m_entry || !m_container || attributes.size() < 3) return false;
    auto feature = std::make_shared<Feature>();
    // The Name is the feature's place in the package: names joined with "/", each one a plain
    // name. The record is read with its last name and keeps the whole path.
    XmlAttributeList plain = attributes;
    CQvsStringW path;
    for (XmlAttribute& a : plain) {
      if (!a.name.EqualsNoCase("Name")) continue;
      path = a.value;
      if (!IsFeaturePath(path)) return false;
      // For "a/b/c" the last slash is at 3, so the record is read with "c". Without a slash the
      // search gives -1 and the whole name is kept.
      a.value = path.Mid(path.ReverseFind(u'/') + 1);
    }
    if (!ReadFeatureAttributes(plain, *feature)) return false;
    // Puts the full path back after the record was read with its last name only. Without a Name
    // attribute the name stays as the record reader left it.
    if (!path.IsEmpty() && !feature->SetName(path)) return false;
    CQvsStringW url;
    // The address is resolved before the feature is added, so one that cannot be resolved never
    // enters the container.
    if (!Resolve(feature->GetUrl(), &url)) return false;
    feature->SetUrl(url);
    m_container->features.push_back(feature);
    if (feature->HasLocaleId()) m_locales.insert(feature->GetLocaleId());
    return true;
  }

  bool OnEmptyInstaller(const XmlAttributeList& attributes) {
    if (m_entry) return false;
    EmptyInstallerRecord record;
    bool haveRevision = false;
    // Starting from unknown makes a missing platform attribute fail the check below, just like a
    // name that is not recognised.
    record.platform = kPlatformUnknown;
    for (const XmlAttribute& a : attributes) {
      int64_t v = 0;
      if (a.name.EqualsNoCase("revision")) {
        if (!ParseInt32(a.value, &record.revision)) return false;
        haveRevision = true;
      } else if (a.name.EqualsNoCase("platform")) {
        record.platform = PlatformFromName(a.value);
      } else if (a.name.EqualsNoCase("size")) {
        if (!ParseDecimal(a.value, false, &v)) return false;
        record.size = static_cast<uint64_t>(v);
      } else if (a.name.EqualsNoCase("digest")) {
        record.digest = a.value;
      } else if (a.name.EqualsNoCase("timestamp")) {
        if (!ParseDecimal(a.value, false, &v)) return false;
        record.timestamp = v;
      } else if (a.name.EqualsNoCase("url")) {
        record.url = a.value;
      } else if (a.name.EqualsNoCase("updateMask")) {
        if (!ParseInt32(a.value, &record.updateMask)) return false;
      }
    }
    // Revision 0 is a legal value, so a flag records whether the attribute was there at all.
    if (record.platform == kPlatformUnknown || !haveRevision) return false;
    // A record with no address or no size offers nothing to download. It is accepted but not
    // stored.
    if (record.url.IsEmpty() || record.size == 0) return true;
    CQvsStringW url;
    if (!Resolve(record.url, &url)) return false;
    record.url = url;
    // A missing or zero timestamp becomes the time of reading, so stored records carry a non-zero
    // time.
    if (record.timestamp == 0) record.timestamp = static_cast<int64_t>(std::time(nullptr));
    m_bulletin.emptyInstallers.push_back(std::make_unique<EmptyInstallerRecord>(record));
    return true;
  }

  bool OnInstallerLanguage(const XmlAttributeList& attributes) {
    if (m_entry || attributes.size() < 3) return false;
    auto record = std::make_unique<InstallerLanguageRecord>();
    CQvsStringW text;
    int locale = 0;
    // The range check comes before the cast to 16 bits; otherwise 65537 would turn into locale 1.
    if (FindXmlAttribute(attributes, "localeID", &text) && (!ParseInt32(text, &locale) || locale < 0 || locale > 0xffff)) return false;
    record->localeId = static_cast<uint16_t>(locale);
    FindXmlAttribute(attributes, "digest", &record->digest);
    if (FindXmlAttribute(attributes, "url", &text) && !Resolve(text, &record->url)) return false;
    // Locale 0, which also stands for a missing localeID, is accepted but not stored.
    if (record->localeId != 0) m_bulletin.languages.push_back(std::move(record));
    return true;
  }

  bool OnUserFolder(const XmlAttributeList& attributes) {
    if (!m_entry || attributes.size() < 3) return false;
    CQvsStringW name, windows, controller;
    FindXmlAttribute(attributes, "name", &name);
    auto folder = std::make_shared<Definition>(name);
    // Only the defaults that are present are set, so a folder may have a value for Windows, for
    // controllers, for both or for neither.
    if (FindXmlAttribute(attributes, "defWindows", &windows)) folder->SetValue(kPlatformWindows, windows);
    if (FindXmlAttribute(attributes, "defController", &controller)) folder->SetValue(kPlatformControllers, controller);
    m_entry->definitions.Add(folder);
    return true;
  }

  UpdateBulletin& m_bulletin;
  CQvsStringW m_base;
  bool m_sort;
  // Non-owning; set only between the start and end of a Version element, so it also tells whether
  // one is open.
  BulletinInstaller* m_entry = nullptr;
  // Non-owning; points at m_entry or at the latest merge project, and is null outside a version.
  BulletinFeatureContainer* m_container = nullptr;
  Ref<Definition> m_variable;
  std::set<uint16_t> m_locales;
};

}  // namespace

bool BulletinInstaller::FindBestRevision(int installerPlatform, int installerType, int targetPlatform, int* index,
                                         bool* platformMatches) const {
  *index = 0;
  *platformMatches = false;
  // Scores each installer built for the target: 1 for being usable, 2 more for the same installer
  // platform and 1 more for the same type. Platform therefore outweighs type: a platform match
  // alone gives 3, a type match alone gives 2.
  const int targetMask = PlatformToMask(targetPlatform);
  int best = -1, bestScore = 0;
  for (size_t i = 0; i < fullInstallers.size(); ++i) {
    const FullInstallerRecord& r = fullInstallers[i];
    if ((r.platformMask & targetMask) != targetMask) continue;
    const int score = 1 + (r.installerPlatform == installerPlatform ? 2 : 0) + (r.installerType == installerType ? 1 : 0);
    // Both match, and no later record can score higher, so the search ends here.
    if (score == 4) {
      *index = static_cast<int>(i);
      *platformMatches = true;
      return true;
    }
    // The strict comparison keeps the earliest record among equal scores.
    if (score > bestScore) {
      best = static_cast<int>(i);
      bestScore = score;
    }
  }
  if (best < 0) return false;
  *index = best;
  *platformMatches = bestScore == 3;
  return true;
}

bool UpdateBulletin::LoadXml(const std::vector<uint8_t>& bytes, UpdateBulletin& bulletin, const CQvsStringW& baseAddress,
                             bool sortFeatures) {
  // Fills `bulletin` in place without clearing it first. After a false result it may hold whatever
  // was stored before the failure, so callers should rely on it only when the result is true.
  if (bytes.empty()) return false;
  XmlReader reader;
  if (!reader.SetInput(bytes.data(), bytes.size())) return false;
  BulletinHandler handler(bulletin, baseAddress, sortFeatures);
  return reader.Parse(handler) && !bulletin.entries.empty();
}

const EmptyInstallerRecord* UpdateBulletin::FindEntryById(int platform) const {
  for (const auto& r : emptyInstallers) {
    if (r->platform == platform) return r.get();
  }
  return nullptr;
}

CQvsStringW UpdateBulletin::GetLanguageUrl(uint16_t localeId) const {
  for (const auto& r : languages) {
    if (r->localeId == localeId) return r->url;
  }
  return CQvsStringW();
}

BulletinInstaller* UpdateBulletin::FindMatchingInstaller(int installerPlatform, int installerType, int targetPlatform) const {
  // Starts at 1 because entry 0 is the program entry. The first entry that has any usable full
  // installer wins, even if a later one would fit better. The chosen index is not returned, so a
  // caller that needs it calls FindBestRevision on the entry.
  for (size_t i = 1; i < entries.size(); ++i) {
    int index = 0;
    bool matches = false;
    if (entries[i]->FindBestRevision(installerPlatform, installerType, targetPlatform, &index, &matches)) return entries[i].get();
  }
  return nullptr;
}
