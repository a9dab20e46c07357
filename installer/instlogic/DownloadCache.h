// The download cache: payload files fetched from the update server ("<item>_<version>_<40-digit
// digest>.lzma") kept in the product's "Packages" folder, so that a repair, an update or a later
// installation finds them again. A cached file is used only through a descriptor whose bytes
// were checked against the item's digest right before use, and a cache name is one plain file
// name, so nothing a package says can place or take a file outside the cache folder.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "DigestCheckedFile.h"
#include "HalAccess.h"
#include "PackageDescription.h"

namespace instlogic {

inline constexpr uint64_t kCacheSpareBytes = 104857600;  // kept free beside an installation

struct CachedPayload {
  CQvsStringW path;
  uint64_t size = 0;
};

// The cache file name of an item, or empty when the name would not be one plain cache name
// (a separator, "..", a digest that is not 40 characters).
CQvsStringW CachePayloadName(const PackageItem& item);
// Whether a file name has the form of a cached payload: its last "_" at p > 0 and its last "."
// exactly at p + 41.
bool IsCachedPayloadName(const CQvsStringW& name);

class DownloadCache {
 public:
  virtual ~DownloadCache() = default;
  virtual bool KeepsFiles() const = 0;
  virtual CQvsStringW GetFolder() const = 0;
  // Recounts which cached payloads the package's items still use.
  virtual void RefreshUse(const PackageDescription& package) = 0;
  // Whether the target has room for the items to install (required space and payload) beside
  // 100 MiB, counting what the items to remove free; the desktop cache then deletes payloads of
  // removed items that `newPackage` no longer has in that version.
  virtual bool CheckSpace(const std::vector<Ref<PackageItem>>& install, const std::vector<Ref<PackageItem>>& remove,
                          const PackageDescription& newPackage, bool* enough) = 0;
  // Moves a downloaded payload into the cache; the path to use (the downloaded one when it
  // could not be moved).
  virtual CQvsStringW StoreDownload(const CQvsStringW& downloaded, const PackageItem& item) = 0;
  // Deletes a downloaded payload the cache does not keep.
  virtual void ReleaseDownload(const CQvsStringW& path) = 0;
  virtual void Housekeep() {}
};

// The cache of a computer target: the "Packages" folder, scanned when made.
class DesktopDownloadCache : public DownloadCache {
 public:
  DesktopDownloadCache(Ref<HalAccess> hal, const CQvsStringW& folder);
  bool KeepsFiles() const override { return true; }
  CQvsStringW GetFolder() const override { return m_folder; }
  void RefreshUse(const PackageDescription& package) override;
  bool CheckSpace(const std::vector<Ref<PackageItem>>& install, const std::vector<Ref<PackageItem>>& remove,
                  const PackageDescription& newPackage, bool* enough) override;
  CQvsStringW StoreDownload(const CQvsStringW& downloaded, const PackageItem& item) override;
  void ReleaseDownload(const CQvsStringW& path) override;
  // The payloads found by the scan, offered as local download sources.
  const std::vector<CachedPayload>& GetCachedPayloads() const { return m_found; }
  int GetUseCount(const CQvsStringW& name) const;

 protected:
  Ref<HalAccess> m_hal;
  CQvsStringW m_folder;
  std::vector<CachedPayload> m_found;
  std::map<std::u16string, int> m_use;
  bool m_prunes = true;  // the space check deletes payloads of removed items
};

// Keeps nothing: downloads are used where they were written and deleted after use.
class PassThroughCache : public DownloadCache {
 public:
  PassThroughCache(Ref<HalAccess> hal, const CQvsStringW& workingFolder) : m_hal(std::move(hal)), m_folder(workingFolder) {}
  bool KeepsFiles() const override { return false; }
  CQvsStringW GetFolder() const override { return m_folder; }
  void RefreshUse(const PackageDescription&) override {}
  bool CheckSpace(const std::vector<Ref<PackageItem>>&, const std::vector<Ref<PackageItem>>&, const PackageDescription&,
                  bool* enough) override {
    *enough = false;
    return false;
  }
  CQvsStringW StoreDownload(const CQvsStringW& downloaded, const PackageItem&) override { return downloaded; }
  void ReleaseDownload(const CQvsStringW& path) override { m_hal->DeleteFile(path); }

 private:
  Ref<HalAccess> m_hal;
  CQvsStringW m_folder;
};

// Opens the cached payload of an item for use: only when it is there and its bytes match the
// item's digest now. The caller reads through `file`.
bool OpenCachedPayload(const DownloadCache& cache, const PackageItem& item, DigestCheckedFile* file);

}  // namespace instlogic
