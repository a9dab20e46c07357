/*
 * Keeps downloaded payloads in one folder and decides which of them may stay. The constructor
 * scans the folder into a map from file name to use count, RefreshUse raises the counts for items
 * of a package, and CheckSpace reads them before it deletes payloads of removed items. Hence
 * RefreshUse has to run before CheckSpace for shared payloads to be spared. StoreDownload adds
 * files, and OpenCachedPayload hands one out only after its digest has been checked.
 */
#include "DownloadCache.h"

#include <functional>

#include "InstallLogLines.h"
#include "PathHelpers.h"
#include "paths.h"

namespace instlogic {

namespace {

constexpr int kDigestLength = 40;

std::u16string Key(const CQvsStringW& name) { return std::u16string(name.View()); }

// Every item of the package's trees (features with their sub-features, and the extra data).
void ForEachItem(const PackageDescription& package, const std::function<void(const Feature&)>& visit) {
  // The lambda calls itself through the std::function, which it therefore captures by reference.
  std::function<void(const Feature&)> walk = [&](const Feature& f) {
    visit(f);
    for (int i = 0; i < f.GetChildCount(); ++i) walk(*f.GetChild(i));
  };
  if (const Ref<Feature> root = package.GetFeatureRoot()) walk(*root);
  if (const Ref<Feature> extra = package.GetExtraDataRoot()) walk(*extra);
}

}  // namespace

bool IsCachedPayloadName(const CQvsStringW& name) {
  const int underscore = name.ReverseFind(u'_');
  const int dot = name.ReverseFind(u'.');
  // With the underscore at position 8, the 40 digits fill 9 to 48 and the dot must stand at 49.
  // Only the length is tested, not whether the characters are hexadecimal.
  return underscore > 0 && dot == underscore + kDigestLength + 1;
}

CQvsStringW CachePayloadName(const PackageItem& item) {
  const CQvsStringW name = GetPayloadArchiveName(item, true);
  // Name and digest come from the package description, so a name that could lead out of the cache
  // folder gives an empty result, which callers treat as not cacheable.
  if (!IsSafePathComponent(name) || name.Find(u'\\') >= 0 || !IsCachedPayloadName(name) || item.GetDigest().GetLength() != kDigestLength) {
    return CQvsStringW();
  }
  return name;
}

DesktopDownloadCache::DesktopDownloadCache(Ref<HalAccess> hal, const CQvsStringW& folder) : m_hal(std::move(hal)), m_folder(folder) {
  m_hal->CreateDirectory(m_folder);
  std::shared_ptr<FolderIterator> it;
  if (!m_hal->CreateFolderIterator(m_folder, &it) || !it) return;
  do {  // the iterator stands on the first entry
    if (it->IsFolder() || !IsCachedPayloadName(it->GetName())) continue;
    // Being found counts as 0 uses; GetUseCount returns -1 for a name that is not in the map.
    m_use[Key(it->GetName())] = 0;
    m_found.push_back({JoinPath(m_folder, it->GetName()), it->GetSize()});
  } while (it->Next());
}

int DesktopDownloadCache::GetUseCount(const CQvsStringW& name) const {
  const auto found = m_use.find(Key(name));
  return found == m_use.end() ? -1 : found->second;
}

void DesktopDownloadCache::RefreshUse(const PackageDescription& package) {
  ForEachItem(package, [this](const Feature& item) {
    const CQvsStringW name = CachePayloadName(item);
    if (name.IsEmpty()) return;
    const auto found = m_use.find(Key(name));
    uint64_t size = 0;
    if (found == m_use.end() || !m_hal->GetFileSize(JoinPath(m_folder, name), &size)) return;
    // A compressed size of 0 in the description matches any file; otherwise a file of another
    // size, such as a partial one, is not counted as used.
    if (item.GetCompressedSize() == 0 || item.GetCompressedSize() == size) ++found->second;
  });
}

bool DesktopDownloadCache::CheckSpace(const std::vector<Ref<PackageItem>>& install, const std::vector<Ref<PackageItem>>& remove,
                                      const PackageDescription& newPackage, bool* enough) {
  *enough = false;
  uint64_t total = 0, free = 0;
  if (!m_hal->GetStoreInformation(m_folder, &total, &free)) return false;
  uint64_t needed = kCacheSpareBytes;
  // Payload and unpacked files count together: one item of 30 MiB with a 10 MiB payload needs 140
  // MiB including the spare 100.
  for (const Ref<PackageItem>& item : install) needed += item->GetRequiredSpace() + item->GetCompressedSize();
  uint64_t available = free;
  for (const Ref<PackageItem>& item : remove) {
    available += item->GetRequiredSpace();
    uint64_t size = 0;
    const CQvsStringW name = CachePayloadName(*item);
    if (!name.IsEmpty() && m_hal->GetFileSize(JoinPath(m_folder, name), &size)) available += size;
  }
  *enough = available >= needed;
  // Pruning follows even when the space is not enough; *enough was set before it and does not
  // change.
  if (!m_prunes) return true;
  // Payloads of removed items that the new package does not have in the same version go.
  for (const Ref<PackageItem>& item : remove) {
    const CQvsStringW name = CachePayloadName(*item);
    if (name.IsEmpty()) continue;
    bool kept = false;
    ForEachItem(newPackage, [&](const Feature& f) {
      kept = kept || (f.GetName() == item->GetName() && f.GetDigest() == item->GetDigest() && f.GetVersion() == item->GetVersion());
    });
    // A count of 1 can come from the removed item itself; more than 1 means that the payload was
    // counted again elsewhere, so it stays.
    if (kept || GetUseCount(name) > 1) continue;
    m_hal->DeleteFile(JoinPath(m_folder, name));
    m_use.erase(Key(name));
  }
  return true;
}

CQvsStringW DesktopDownloadCache::StoreDownload(const CQvsStringW& downloaded, const PackageItem& item) {
  const CQvsStringW name = CachePayloadName(item);
  if (name.IsEmpty()) {
    WriteInstallLogLine(u"Not cached (no plain cache name): " + item.GetName());
    return downloaded;
  }
  const CQvsStringW target = JoinPath(m_folder, name);
  if (!m_hal->MoveFileEx(downloaded, target, platform::files::kMoveReplaceExisting)) return downloaded;
  // emplace leaves an existing count alone when the move replaced a file already known.
  m_use.emplace(Key(name), 0);
  return target;
}

void DesktopDownloadCache::ReleaseDownload(const CQvsStringW& path) {
  const CQvsStringW folder = m_folder;
  // A file of the cache folder itself is kept; anything else goes.
  if (path.GetLength() > folder.GetLength() && path.Left(folder.GetLength()) == folder &&
      (path.GetAt(folder.GetLength()) == u'/' || path.GetAt(folder.GetLength()) == u'\\')) {
    // The separator after the folder name matters: without it, a file in "Packages2" would pass as
    // one in "Packages" and never be deleted.
    return;
  }
  m_hal->DeleteFile(path);
}

bool OpenCachedPayload(const DownloadCache& cache, const PackageItem& item, DigestCheckedFile* file) {
  const CQvsStringW name = CachePayloadName(item);
  // A cache that keeps no files has nothing to offer here, and without a valid name there is no
  // path to try.
  if (!cache.KeepsFiles() || name.IsEmpty()) return false;
  const std::string path = platform::paths::ToPosixPath(JoinPath(cache.GetFolder(), name).View());
  if (file->Open(path, item.GetDigest())) return true;
  WriteInstallLogBanner(u"The cached payload " + name + u" does not match its digest and is not used");
  return false;
}

}  // namespace instlogic
