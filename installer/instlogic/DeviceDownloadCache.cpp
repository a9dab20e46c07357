/*
 * Keeps a folder of downloaded payloads within kDeviceCacheLimit. Housekeep lists the files,
 * orders them from most to least worth keeping, deletes from the end until the total fits and
 * saves the remaining order. ReadUsageList loads that saved order at the next housekeeping, so the
 * ranking carries over through the file.
 */
#include "DeviceDownloadCache.h"

#include <algorithm>
#include <map>

#include "HalFileHelpers.h"
#include "PathHelpers.h"

namespace instlogic {

namespace {

// Counted in bytes of UTF-8; the rest of a longer line is dropped and does not become another
// name.
constexpr int kMaxLineLength = 259;

std::vector<CQvsStringW> ReadUsageList(HalAccess& hal, const CQvsStringW& path) {
  std::vector<CQvsStringW> names;
  std::vector<uint8_t> bytes;
  if (!ReadFileToBytes(hal, &bytes, path)) return names;  // a missing list is an empty one
  std::string line;
  const auto finish = [&] {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r')) line.pop_back();
    if (!line.empty()) names.push_back(CQvsStringW(line.c_str(), 65001u));
    line.clear();
  };
  for (const uint8_t byte : bytes) {
    if (byte == '\n') finish();
    else if (line.size() < kMaxLineLength) line.push_back(static_cast<char>(byte));
  }
  // The last line may lack a newline, so it is finished here; an empty one adds nothing.
  finish();
  return names;
}

}  // namespace

DeviceDownloadCache::DeviceDownloadCache(Ref<HalAccess> hal, const CQvsStringW& folder, const InstalledLog* installed)
    : DesktopDownloadCache(std::move(hal), folder), m_installed(installed) {
  // A member of the base class, so it cannot be set in the initializer list.
  m_prunes = false;
}

void DeviceDownloadCache::RefreshUse(const PackageDescription& package) {
  for (auto& entry : m_use) ++entry.second;
  DesktopDownloadCache::RefreshUse(package);
}

void DeviceDownloadCache::Housekeep() {
  // What the folder holds now.
  std::map<std::u16string, uint64_t> sizes;
  uint64_t total = 0;
  std::shared_ptr<FolderIterator> it;
  if (m_hal->CreateFolderIterator(m_folder, &it) && it) {
    do {
      // Folders and names that are not cached payloads are neither counted nor deleted.
      if (it->IsFolder() || !IsCachedPayloadName(it->GetName())) continue;
      sizes[std::u16string(it->GetName().View())] = it->GetSize();
      total += it->GetSize();
    } while (it->Next());
  }
  it.reset();
  // Installed features first, then the old order, then whatever else is there; each once.
  std::vector<std::u16string> order;
  const auto place = [&](const CQvsStringW& name) {
    const std::u16string key(name.View());
    // Names without a file in the folder are ignored, so outdated lines vanish from the list and
    // each name in `order` has a size.
    if (sizes.count(key) && std::find(order.begin(), order.end(), key) == order.end()) order.push_back(key);
  };
  if (m_installed) {
    for (int i = 0; i < m_installed->GetFeatureCount(); ++i) place(CachePayloadName(*m_installed->GetFeature(i)));
  }
  const CQvsStringW usage = JoinPath(m_folder, kUsageListName);
  for (const CQvsStringW& name : ReadUsageList(*m_hal, usage)) place(name);
  // The map is sorted, so unlisted files follow in name order at the end and are the first to be
  // deleted.
  for (const auto& entry : sizes) place(CQvsStringW(entry.first));
  // With a limit of 100 and sizes 60, 30 and 40 in this order, the total of 130 drops to 90 once
  // the last is deleted, and the loop stops. A total equal to the limit is kept.
  while (total > kDeviceCacheLimit && !order.empty()) {
    const std::u16string last = order.back();
    order.pop_back();
    m_hal->DeleteFile(JoinPath(m_folder, CQvsStringW(last)));
    total -= sizes[last];
    m_use.erase(last);
  }
  std::string text;
  for (const std::u16string& name : order) {
    text += CQvsStringA(CQvsStringW(name).c_str(), 65001u).c_str();
    text += '\n';
  }
  // Written beside and renamed: a list that cannot be written leaves the old one.
  const CQvsStringW fresh = usage + u".new";
  if (WriteBytesToFile(*m_hal, std::vector<uint8_t>(text.begin(), text.end()), fresh)) {
    if (!m_hal->MoveFileEx(fresh, usage, platform::files::kMoveReplaceExisting)) m_hal->DeleteFile(fresh);
  }
}

}  // namespace instlogic
