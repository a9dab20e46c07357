/*
 * Merges an update bulletin into the package description and reports what it brings. A downloaded
 * file is unwrapped, parsed by UpdatePatcher and applied, which marks package features as new or
 * changed. These marks are what the later steps share: HasFeatureUpdates clears those the
 * installed product already satisfies, so it has to run before BuildUpdateInfo writes the
 * remaining ones as XML. A newer program version is looked up separately among the bulletin's
 * entries and does not depend on the marks.
 */
#include "UpdatePatcher.h"

#include <cinttypes>
#include <cstdio>
#include <functional>

#include "ByteStream.h"
#include "EntryDecoders.h"
#include "InstallLogLines.h"
#include "RunDecisions.h"
#include "Sha1.h"
#include "XmlWriter.h"
#include "qvs_fs_path.h"

namespace instlogic {

namespace {

constexpr size_t kDigestBytes = 20;

// Every feature below `root`, a parent before its children.
void VisitFeatures(const Ref<Feature>& root, const std::function<void(const Ref<Feature>&)>& visit) {
  // An empty root visits nothing, and the root itself is not passed to `visit`.
  if (!root) return;
  for (int i = 0; i < root->GetChildCount(); ++i) {
    const Ref<Feature> child = root->GetChild(i);
    visit(child);
    VisitFeatures(child, visit);
  }
}

// Every attribute of the bulletin record, the feature keeping its own name and place.
void CopyRecordInto(const Feature& record, Feature& target) {
  // A record is named by its whole path, such as "Feature/A/B", the package's feature by the last
  // part, "B". The name is saved here and set again after CopyFrom, so that the path cannot take
  // its place.
  const CQvsStringW name = target.GetPlainName();
  const Ref<Feature> copy = record.Clone(false);
  // The qualified call runs the ContentItem version alone. The settings below are carried over one
  // by one, so a new one has to be added here to reach features that already exist.
  target.ContentItem::CopyFrom(record);
  target.SetName(name);
  target.SetDescription(copy->GetDescription());
  target.SetPreselection(copy->GetPreselection());
  target.SetVisibilityMode(copy->GetVisibilityMode());
  target.SetInstallAsAdmin(copy->IsInstallAsAdmin());
  target.SetLocaleId(copy->GetLocaleId());
  // Emptied first, so that the record's list replaces the old one instead of being appended to it.
  target.ClearComponentFeatures();
  for (int i = 0; i < copy->GetComponentFeatureCount(); ++i) target.AddComponentFeature(copy->GetComponentFeature(i));
}

// The installed-product log records features by their own name.
bool IsSameFeature(const Feature& installed, const Feature& feature) {
  return installed.GetPlainName().CompareNoCase(feature.GetPlainName().c_str()) == 0;
}

bool IsInstalled(const InstalledLog& installed, const Feature& feature) {
  for (int i = 0; i < installed.GetFeatureCount(); ++i) {
    if (IsSameFeature(*installed.GetFeature(i), feature)) return true;
  }
  return false;
}

CQvsStringW Decimal(int64_t value) {
  char text[32];
  // The longest 64-bit number takes 20 characters with its sign, so the text fits with its
  // terminator.
  std::snprintf(text, sizeof text, "%" PRId64, value);
  return CQvsStringW(text, 65001u);
}

void WriteFeatureRecord(XmlWriter& writer, const CQvsStringW& name, const CQvsStringW& desc, const CQvsStringW& digest,
                        int64_t timestamp, const char16_t* changeType) {
  writer.StartElement("feature");
  writer.WriteAttribute("name", name);
  writer.WriteAttribute("desc", desc);
  writer.WriteAttribute("digest", digest);
  writer.WriteAttribute("timestamp", Decimal(timestamp));
  writer.WriteAttribute("change-type", changeType);
  writer.EndElement("feature");
}

}  // namespace

UpdatePatcher::UpdatePatcher(PackageDescription& package, const CQvsStringW& baseAddress)
    : m_package(package), m_baseAddress(baseAddress) {}

bool UpdatePatcher::ParseBulletin(const std::vector<uint8_t>& bytes) {
  // The earlier bulletin is dropped before parsing, so a failure leaves neither it nor its bytes.
  // m_bytes is filled once the document has parsed.
  m_bulletin = std::make_unique<UpdateBulletin>();
  m_bytes.clear();
  if (!UpdateBulletin::LoadXml(bytes, *m_bulletin, m_baseAddress, true)) return false;
  m_bytes = bytes;
  return true;
}

// Adds features the package lacks and, with `useOnlineFeatures`, overwrites known ones that
// differ; without it known features stay as they are. True means that there was data to apply,
// even if no record changed anything.
bool UpdatePatcher::ApplyBulletin(bool useOnlineFeatures) {
  if (!HasOnlineData()) return false;
  const BulletinInstaller& entry = *m_bulletin->GetFirstEntry();
  for (const Ref<Feature>& record : entry.features) {
    if (!PassesPlatformFilter(m_bulletin->platformFilterMode, *record)) continue;
    const CQvsStringW path = record->GetPlainName();
    const Ref<Feature> existing = m_package.FindItemByPath(path);
    if (!existing) {
      // For "Feature/A/B" the slash is at 9: the parent is looked up as "Feature/A" and the new
      // child is named "B". The parent must be found at this point, so its own record has to come
      // before those of its children. Without a slash the index is -1 and Mid(0) keeps the whole
      // name.
      const int slash = path.ReverseFind(u'/');
      Ref<Feature> parent;
      if (slash < 0) parent = EqualsNoCase(path, u"Feature") ? m_package.GetFeatureRoot() : m_package.GetExtraDataRoot();
      else parent = m_package.FindItemByPath(path.Left(slash));
      if (!parent) {
        WriteInstallLogBanner(u"The update offers a feature whose parent is unknown: " + path);
        continue;
      }
      const Ref<Feature> added = record->Clone(false);
      // A refused name or child drops this record without a log line, and the loop goes on with
      // the next.
      if (!added->SetName(path.Mid(slash + 1)) || !parent->AddChild(added)) continue;
      added->SetUpdateState(kFeatureNew);
    } else if (useOnlineFeatures && CompareFeatureRecords(0, *existing, *record)) {
      CopyRecordInto(*record, *existing);
      existing->SetUpdateState(kFeatureChanged);
    }
  }
  return true;
}

bool UnwrapBulletin(const CQvsStringW& address, std::vector<uint8_t>* bytes) {
  // A plain XML bulletin has no digest and passes unchanged. Other files are a compressed body
  // followed by its 20-byte SHA-1, so a file of 120 bytes has a body of 100.
  if (qvs_fs::GetExtension(address) == CQvsStringW(u"xml")) return true;
  if (bytes->size() <= kDigestBytes - 1) return false;
  const size_t body = bytes->size() - kDigestBytes;
  uint8_t digest[kDigestBytes];
  Sha1 sha;
  // Fed in pieces: the hash takes 32-bit counts.
  for (size_t done = 0; done < body;) {
    // A body of 2.5 GiB is hashed in steps of 1, 1 and 0.5 GiB.
    const uint32_t step = static_cast<uint32_t>(std::min<size_t>(body - done, 1u << 30));
    sha.Update(step, bytes->data() + done);
    done += step;
  }
  // The digest covers the compressed body and is compared before anything is decompressed. The
  // output goes to a separate buffer and is swapped in at the end, so a failure leaves `bytes`
  // wrapped.
  if (!sha.Final(kDigestBytes, digest) || !std::equal(digest, digest + kDigestBytes, bytes->begin() + static_cast<std::ptrdiff_t>(body))) {
    return false;
  }
  std::vector<uint8_t> document;
  if (!LzmaDecompressToBuffer(*bytes, body, &document)) return false;
  bytes->swap(document);
  return true;
}

bool FindAvailableUpdate(const UpdateBulletin& bulletin, int installerPlatform, int installerType, int targetPlatform,
                         AvailableUpdate* update) {
  *update = AvailableUpdate();
  // A bulletin with a single entry offers no program version; ApplyBulletin still takes its
  // feature records from that first entry.
  if (!bulletin.HasMultipleEntries()) return false;
  const BulletinInstaller* entry = bulletin.FindMatchingInstaller(installerPlatform, installerType, targetPlatform);
  if (!entry) return false;
  int index = 0;
  bool exact = false;
  if (!entry->FindBestRevision(installerPlatform, installerType, targetPlatform, &index, &exact)) return false;
  update->entry = entry;
  update->revision = index;
  // A revision that does not match exactly is still reported, but BuildUpdateInfo then marks it
  // with installerPresent "No".
  update->mayBeOffered = exact;
  return true;
}

bool IsNewerProgramVersion(const AvailableUpdate& update, const PackageDescription& package, uint16_t installedLanguage) {
  if (!update.entry) return false;
  // An equal version is not newer.
  if (package.GetSettings().GetProgramVersion().Compare(update.entry->version) >= 0) return false;
  // An installation that recorded no language takes the version in any language.
  if (installedLanguage == 0) return true;
  // With the locales 1033 and 1036, an installation in 1031 is not offered the version; neither is
  // one with a recorded language when the list is empty.
  for (uint16_t locale : update.entry->locales) {
    if (locale == installedLanguage) return true;
  }
  return false;
}

// Besides answering, this changes the package: a marked feature whose installed record no longer
// differs goes back to unchanged. Marked features that are not installed keep their mark but do
// not make the answer true.
bool HasFeatureUpdates(PackageDescription& package, const InstalledLog& installed) {
  bool any = false;
  VisitFeatures(package.GetFeatureRoot(), [&](const Ref<Feature>& feature) {
    if (feature->GetUpdateState() == kFeatureUnchanged) return;
    for (int i = 0; i < installed.GetFeatureCount(); ++i) {
      const Ref<Feature> record = installed.GetFeature(i);
      if (!IsSameFeature(*record, *feature)) continue;
      if (CompareFeatureRecords(0, *record, *feature)) any = true;
      else feature->SetUpdateState(kFeatureUnchanged);
    }
  });
  return any;
}

std::vector<Ref<Feature>> GetNewPreselectedFeatures(PackageDescription& package) {
  std::vector<Ref<Feature>> found;
  VisitFeatures(package.GetFeatureRoot(), [&](const Ref<Feature>& feature) {
    // Changed features are left out even when preselected.
    if (feature->GetUpdateState() == kFeatureNew && feature->GetPreselection() != 0) found.push_back(feature);
  });
  return found;
}

std::vector<uint8_t> BuildUpdateInfo(const PackageDescription& package, const InstalledLog& installed,
                                     const AvailableUpdate* newerVersion, bool installerUpdate, int64_t now) {
  std::vector<uint8_t> bytes;
  VectorByteStream stream(bytes);
  XmlWriter writer(stream, false);
  writer.StartElement("data");
  if (newerVersion && newerVersion->entry) {
    writer.StartElement("newversion");
    writer.WriteAttribute("ver", newerVersion->entry->version.ToString());
    if (!newerVersion->mayBeOffered) writer.WriteAttribute("installerPresent", u"No");
    writer.WriteText(newerVersion->entry->releaseNotes);
    writer.EndElement("newversion");
  }
  const auto writeMarked = [&](const Ref<Feature>& feature) {
    const int state = feature->GetUpdateState();
    if (state == kFeatureUnchanged) return;
    // A new feature gives "new" whether or not it is installed; a changed one gives "newinstalled"
    // when the installed log has it and "newknown" otherwise.
    const char16_t* change = state == kFeatureNew ? u"new" : IsInstalled(installed, *feature) ? u"newinstalled" : u"newknown";
    WriteFeatureRecord(writer, feature->GetName(), feature->GetDescription(), feature->GetDigest(), feature->GetTimestamp(), change);
  };
  VisitFeatures(package.GetFeatureRoot(), writeMarked);
  // This record belongs to no package feature, so it takes `now` as its time, while the others
  // carry their own timestamps.
  if (installerUpdate) WriteFeatureRecord(writer, u"Update manager", u"", u"1", now, u"newinstalled");
  VisitFeatures(package.GetExtraDataRoot(), writeMarked);
  writer.EndElement("data");
  // An empty result signals failure; RunUpdateCheck then reports kUpdateInfoNotWritten instead of
  // writing a cut-off document.
  if (!writer.Flush()) bytes.clear();
  return bytes;
}

}  // namespace instlogic
