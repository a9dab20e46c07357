// The installer's own translations: those built into the archive ("Translation_<id>", listed
// with their digests in "TranslationMap"), newer ones the update bulletin announces, and the
// copies kept in the product's cache folder "lng" as "lng_3.0_<id>_<digest>.lng" (LZMA-alone).
// A cached file is used only through a descriptor whose bytes matched the digest in its name
// right before use; every cache name is one plain file name inside the cache folder.
#pragma once

#include <cstdint>
#include <map>

#include "HalAccess.h"
#include "UpdateBulletin.h"

namespace instlogic {

class InstallerController;
class LanguageDownloadList;

enum TranslationOrigin : int {
  kTranslationNone = -1,
  kTranslationBuiltIn = 0,   // the archive's entry, listed in "TranslationMap"
  kTranslationAnnounced = 1, // a newer one the bulletin announces
  kTranslationCached = 2,    // a file found in the cache folder
};

// "lng_3.0_<id>_<digest>.lng"; empty when the digest is not 40 hexadecimal digits.
CQvsStringW CachedTranslationName(uint16_t languageId, const CQvsStringW& digest);
// Reads a cache file name: "lng_3.0_", the decimal language id, "_", the digest, ".lng". False
// for any other name.
bool ParseCachedTranslationName(const CQvsStringW& name, uint16_t* languageId, CQvsStringW* digest);

class LanguageManager {
 public:
  // The cache folder is "lng" in the product folder of `hal`; it is made when a download is
  // queued for it (CollectDownloads), not before.
  // `online`: an update search may bring newer translations.
  LanguageManager(InstallerController& controller, Ref<HalAccess> hal, bool online);

  const CQvsStringW& GetCacheFolder() const { return m_cacheFolder; }
  // Fills the digests from the cache folder, then from the archive's "TranslationMap" for the
  // languages the cache does not hold. False when the map is missing, too short or damaged.
  bool LoadTranslationMap();
  // After an update search (online, bulletin version "3.0"): each translation whose digest
  // differs becomes an announced one; then the cache keeps one file per language, the one the
  // map names when there is one.
  void MergeBulletin(const UpdateBulletin& bulletin);
  // Adds a download for every announced translation not in the cache yet; the number added.
  int CollectDownloads(const UpdateBulletin& bulletin, LanguageDownloadList& list);
  // Unloads the current translation and loads the language's: the forced file beside the
  // installer, else the cached file (checked), any other checked cache file of the language,
  // else the archive's entry. English (1033) needs none. True when a translation was loaded.
  bool ActivateLanguage(uint16_t languageId);

  int GetOrigin(uint16_t languageId) const;
  CQvsStringW GetDigest(uint16_t languageId) const;

 private:
  // Decodes a checked cache file into `target`.
  bool DecodeCachedFile(const CQvsStringW& name, const CQvsStringW& digest, const CQvsStringW& target);
  bool DecodeAnyCachedFile(uint16_t languageId, const CQvsStringW& target);
  bool ExtractArchiveEntry(uint16_t languageId, const CQvsStringW& target);
  // Calls `visit` with every cache file name that parses.
  template <typename Visit>
  void ForEachCachedFile(Visit visit);

  InstallerController& m_controller;
  Ref<HalAccess> m_hal;
  CQvsStringW m_cacheFolder;
  bool m_online;
  std::map<uint16_t, CQvsStringW> m_digests;
  std::map<uint16_t, int> m_origins;
};

}  // namespace instlogic
