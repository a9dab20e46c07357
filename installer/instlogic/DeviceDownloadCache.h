// The download cache of a controller target: kept below 300 MiB, least recently used payloads
// going first. "usage.txt" in the cache folder lists the payloads, most recently used first;
// payloads of installed features always count as the most recent.
#pragma once

#include "DownloadCache.h"
#include "InstalledLog.h"

namespace instlogic {

inline constexpr uint64_t kDeviceCacheLimit = 314572800;
inline constexpr char16_t kUsageListName[] = u"usage.txt";

class DeviceDownloadCache : public DesktopDownloadCache {
 public:
  // `installed` (may be null, not owned) is the installed-product log whose features' payloads
  // come first.
  DeviceDownloadCache(Ref<HalAccess> hal, const CQvsStringW& folder, const InstalledLog* installed);
  // Every known payload counts as used once more before the package's items are counted.
  void RefreshUse(const PackageDescription& package) override;
  // Trims the cache to the limit and writes the new order to "usage.txt".
  void Housekeep() override;

 private:
  const InstalledLog* m_installed;
};

}  // namespace instlogic
