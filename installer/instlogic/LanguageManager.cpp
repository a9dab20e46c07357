/*
 * Keeps track of which translation exists for each language and where it comes from, and loads one
 * for the installer's own texts. LoadTranslationMap fills the digests and origins from the cache
 * folder and then the package archive, MergeBulletin overlays what the bulletin announces, and
 * CollectDownloads queues the announced files that are missing. ActivateLanguage uses the recorded
 * origin to choose between cached files and the archive. The cache file name carries language and
 * digest, so the folder needs no index of its own.
 */
#include "LanguageManager.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "DigestCheckedFile.h"
#include "EntryDecoders.h"
#include "HalFileHelpers.h"
#include "InstallLogLines.h"
#include "InstallerController.h"
#include "LanguageDownloadList.h"
#include "LanguageNames.h"
#include "PathHelpers.h"
#include "paths.h"
#include "qvs_xlate.h"
#include "utf.h"

namespace instlogic {

namespace {

constexpr char16_t kCachePrefix[] = u"lng_3.0_";
constexpr char16_t kCacheExtension[] = u".lng";
constexpr char16_t kTranslationVersion[] = u"3.0";
constexpr uint16_t kEnglishUs = 1033;
// A translation table is a few hundred KiB; anything far larger is no translation.
constexpr size_t kMaxTranslationBytes = 64u << 20;

// The digest becomes part of a file name. Accepting just 40 hex digits keeps separators and dots
// out of the path.
bool IsHexDigest(const CQvsStringW& digest) {
  if (digest.GetLength() != 40) return false;
  for (char16_t c : digest.View()) {
    const bool hex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
    if (!hex) return false;
  }
  return true;
}

std::string Local(const CQvsStringW& path) { return platform::paths::ToPosixPath(path.View()); }

// The whole file behind a descriptor, from its current position.
bool ReadDescriptor(int fd, std::vector<uint8_t>* bytes) {
  uint8_t buffer[1 << 14];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    // A read interrupted by a signal has transferred nothing and is simply repeated; zero bytes
    // mean the end of the file.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    // Tested before the append, so the vector does not grow beyond 64 MiB.
    if (bytes->size() + static_cast<size_t>(n) > kMaxTranslationBytes) return false;
    bytes->insert(bytes->end(), buffer, buffer + n);
  }
}

// A new file of this user only; an earlier file of that name is replaced, never a link followed.
bool WritePrivateFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  ::unlink(path.c_str());
  // O_EXCL makes the open fail if something reappears under the name after the unlink, and mode
  // 0600 shuts out other users.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) break;
    done += static_cast<size_t>(wrote);
  }
  // A write error may show up as late as close, so its result counts too. close stands first in
  // the condition so that the descriptor is released even after a short write.
  const bool ok = ::close(fd) == 0 && done == bytes.size();
  if (!ok) ::unlink(path.c_str());
  return ok;
}

}  // namespace

// Builds the name that ParseCachedTranslationName takes apart: language 1031 gives
// "lng_3.0_1031_", the digest and ".lng". An unusable digest gives an empty name, which callers
// must test for.
CQvsStringW CachedTranslationName(uint16_t languageId, const CQvsStringW& digest) {
  if (!IsHexDigest(digest)) return CQvsStringW();
  CQvsStringW name;
  name.Format(u"lng_%s_%d_%s.lng", kTranslationVersion, static_cast<int>(languageId), digest.c_str());
  return name;
}

bool ParseCachedTranslationName(const CQvsStringW& name, uint16_t* languageId, CQvsStringW* digest) {
  const std::u16string_view text = name.View();
  const std::u16string_view prefix(kCachePrefix), extension(kCacheExtension);
  // The name must be longer than prefix and extension together, so the two cannot overlap and the
  // middle part is not empty.
  if (text.size() <= prefix.size() + extension.size() || text.substr(0, prefix.size()) != prefix ||
      text.substr(text.size() - extension.size()) != extension) {
    return false;
  }
  const std::u16string_view middle = text.substr(prefix.size(), text.size() - prefix.size() - extension.size());
  const size_t split = middle.find(u'_');
  // At most five digits are let through, so the number below stays under 100000 and cannot
  // overflow before its range is checked.
  if (split == std::u16string_view::npos || split == 0 || split > 5) return false;
  uint32_t id = 0;
  for (char16_t c : middle.substr(0, split)) {
    if (c < u'0' || c > u'9') return false;
    id = id * 10 + static_cast<uint32_t>(c - u'0');
  }
  // Zero and ids beyond 16 bits are refused. The outputs are assigned after this last test, so a
  // refused name leaves them untouched.
  if (id == 0 || id > 0xFFFF) return false;
  *languageId = static_cast<uint16_t>(id);
  *digest = CQvsStringW(middle.substr(split + 1));
  return true;
}

LanguageManager::LanguageManager(InstallerController& controller, Ref<HalAccess> hal, bool online)
    : m_controller(controller), m_hal(std::move(hal)), m_online(online) {
  // The folder is made only when a file is to be put into it, so that a run that caches nothing
  // leaves nothing of the product behind.
  m_cacheFolder = JoinPath(GetProductFolderOnHal(*m_hal, controller.GetPackage()), u"lng");
}

template <typename Visit>
void LanguageManager::ForEachCachedFile(Visit visit) {
  std::shared_ptr<FolderIterator> it;
  // A cache folder that cannot be listed, for instance because it was not made yet, counts as
  // empty.
  if (!m_hal->CreateFolderIterator(m_cacheFolder, &it) || !it) return;
  // The iterator already stands on an entry when it is created, so the entry is used before Next
  // is called.
  do {
    uint16_t id = 0;
    CQvsStringW digest;
    const CQvsStringW name = it->GetName();
    if (!it->IsFolder() && ParseCachedTranslationName(name, &id, &digest)) visit(name, id, digest);
  } while (it->Next());
}

// Reads the cache first and the archive's map second. A false result concerns the archive's map;
// cached languages, and map records read before a damaged one, remain known.
bool LanguageManager::LoadTranslationMap() {
  m_digests.clear();
  m_origins.clear();
  ForEachCachedFile([this](const CQvsStringW&, uint16_t id, const CQvsStringW& digest) {
    m_digests[id] = digest;
    m_origins[id] = kTranslationCached;
  });
  ResourceArchive& archive = m_controller.GetArchive();
  std::vector<uint8_t> bytes;
  if (archive.FindEntry(u"TranslationMap") < 0 || !archive.ReadEntryToBuffer(u"TranslationMap", &bytes) || bytes.size() <= 4)
    return false;
  VectorByteStream reader(bytes, true);
  uint8_t head[4];
  uint32_t got = 0;
  if (!reader.Read(head, 4, &got) || got != 4) return false;
  // The count is stored with its lowest byte first: 02 01 00 00 means 258.
  const uint32_t count = head[0] | head[1] << 8 | head[2] << 16 | static_cast<uint32_t>(head[3]) << 24;
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t idBytes[2];
    got = 0;
    CQvsStringW digest;
    // The count is not trusted to match the data: the first record that cannot be read in full
    // ends the loop with false.
    if (!reader.Read(idBytes, 2, &got) || got != 2 || !ReadLengthPrefixedString(reader, &digest)) return false;
    const uint16_t id = static_cast<uint16_t>(idBytes[0] | idBytes[1] << 8);
    // A language found in the cache keeps its cached digest and origin over the built-in one.
    if (m_digests.count(id)) continue;
    m_digests[id] = digest;
    m_origins[id] = kTranslationBuiltIn;
  }
  return true;
}

void LanguageManager::MergeBulletin(const UpdateBulletin& bulletin) {
  // Translations made for another table version are ignored. This return also skips the cleaning
  // of the cache below, so an offline run deletes nothing here.
  if (!m_online || bulletin.GetVersionText() != CQvsStringW(kTranslationVersion)) return;
  for (int i = 0; i < bulletin.GetLanguageCount(); ++i) {
    const InstallerLanguageRecord& record = bulletin.GetLanguage(i);
    const auto known = m_digests.find(record.localeId);
    // An equal digest means the known translation is current. Its origin stays, so
    // CollectDownloads will not fetch it.
    if (known != m_digests.end() && known->second == record.digest) continue;
    m_digests[record.localeId] = record.digest;
    m_origins[record.localeId] = kTranslationAnnounced;
  }
  // One file per language stays: the one the map names, else the first found.
  std::map<uint16_t, CQvsStringW> kept;
  ForEachCachedFile([this, &kept](const CQvsStringW& name, uint16_t id, const CQvsStringW& digest) {
    const auto first = kept.find(id);
    if (first == kept.end()) {
      kept[id] = name;
      return;
    }
    // With files A and B for one language and a map that names B, A is kept first, then deleted
    // when B turns up. If the map names neither, the first stays as a fallback for
    // DecodeAnyCachedFile.
    if (digest != m_digests[id]) {
      m_hal->DeleteFile(JoinPath(m_cacheFolder, name));
    } else {
      m_hal->DeleteFile(JoinPath(m_cacheFolder, first->second));
      first->second = name;
    }
  });
}

// Queues what MergeBulletin marked as announced and returns how many files were added; starting
// the list is left to the caller.
int LanguageManager::CollectDownloads(const UpdateBulletin& bulletin, LanguageDownloadList& list) {
  int added = 0;
  for (const auto& [id, origin] : m_origins) {
    if (origin != kTranslationAnnounced) continue;
    const CQvsStringW name = CachedTranslationName(id, m_digests[id]);
    if (name.IsEmpty()) {
      WriteInstallLogBanner(u"The bulletin's translation digest is not usable: " + m_digests[id]);
      continue;
    }
    const CQvsStringW path = JoinPath(m_cacheFolder, name);
    // The name contains the digest, so a file already there stands for this same translation and
    // not an older one.
    if (m_hal->Exists(path)) continue;
    const CQvsStringW url = bulletin.GetLanguageUrl(id);
    if (url.IsEmpty()) continue;
    // Reached once there is something to download. On failure the loop ends, since the remaining
    // files would need the same folder.
    if (!CreateDirectoryRecursive(*m_hal, m_cacheFolder)) {
      WriteInstallLogBanner(u"The translation cache folder cannot be made: " + m_cacheFolder);
      return added;
    }
    list.Add(path, id, m_digests[id], url);
    ++added;
  }
  return added;
}

int LanguageManager::GetOrigin(uint16_t languageId) const {
  const auto it = m_origins.find(languageId);
  return it == m_origins.end() ? kTranslationNone : it->second;
}

CQvsStringW LanguageManager::GetDigest(uint16_t languageId) const {
  const auto it = m_digests.find(languageId);
  return it == m_digests.end() ? CQvsStringW() : it->second;
}

// Unpacks one cached file to `target`. The empty name that CachedTranslationName returns for an
// unusable digest is refused here.
bool LanguageManager::DecodeCachedFile(const CQvsStringW& name, const CQvsStringW& digest, const CQvsStringW& target) {
  if (name.IsEmpty() || !IsSafePathComponent(name)) return false;
  DigestCheckedFile file;
  if (!file.Open(Local(JoinPath(m_cacheFolder, name)), digest)) return false;
  std::vector<uint8_t> packed, plain;
  // Reading goes through the descriptor that was opened against the digest, not through the path
  // again. The target is written after unpacking has succeeded.
  return ReadDescriptor(file.Descriptor(), &packed) && LzmaDecompressToBuffer(packed, 0, &plain) &&
         WritePrivateFile(Local(target), plain);
}

bool LanguageManager::DecodeAnyCachedFile(uint16_t languageId, const CQvsStringW& target) {
  bool done = false;
  ForEachCachedFile([&](const CQvsStringW& name, uint16_t id, const CQvsStringW& digest) {
    // The visit cannot be stopped early, so `done` makes the remaining files pass without work.
    // Each candidate is held to the digest in its own name, not to the one in the map.
    if (!done && id == languageId) done = DecodeCachedFile(name, digest, target);
  });
  return done;
}

// The entry for language 1031 is "Translation_1031". Its bytes are written as ReadEntryToBuffer
// delivers them, without the LZMA step that cached files need.
bool LanguageManager::ExtractArchiveEntry(uint16_t languageId, const CQvsStringW& target) {
  CQvsStringW entry;
  entry.Format(u"Translation_%d", static_cast<int>(languageId));
  ResourceArchive& archive = m_controller.GetArchive();
  std::vector<uint8_t> bytes;
  return archive.FindEntry(entry) >= 0 && archive.ReadEntryToBuffer(entry, &bytes) && WritePrivateFile(Local(target), bytes);
}

bool LanguageManager::ActivateLanguage(uint16_t languageId) {
  // Unloading comes first, so a language that cannot be activated does not leave the previous
  // one's texts in use.
  UnloadTranslateFile();
  CQvsStringW languageName;
  GetLanguageName(languageId, &languageName);
  // A forced file goes before everything else, even for 1033 or for a language with no known
  // origin.
  if (m_controller.LoadForcedLanguageFile(languageId)) {
    WriteInstallLogLine(XlateFormat(u"Installer language: {1}", languageName));
    return true;
  }
  const int origin = GetOrigin(languageId);
  // For 1033 no translation file is looked up, so false is the normal answer there and not a sign
  // of failure. The working folder is needed for the unpacked copy.
  if (languageId == kEnglishUs || origin == kTranslationNone || m_controller.GetWorkingFolder().IsEmpty()) return false;
  const CQvsStringW target = JoinPath(m_controller.GetWorkingFolder(), u"CurrentLang.lng");
  bool written = false;
  if (origin == kTranslationAnnounced || origin == kTranslationCached) {
    const CQvsStringW digest = GetDigest(languageId);
    // Tried from best to weakest, stopping at the first success: the file with the wanted digest,
    // another cached file of the language, then the package's own entry. An announced translation
    // that was not downloaded thus falls back to an older one.
    written = DecodeCachedFile(CachedTranslationName(languageId, digest), digest, target) ||
              DecodeAnyCachedFile(languageId, target) || ExtractArchiveEntry(languageId, target);
  } else {
    written = ExtractArchiveEntry(languageId, target);
  }
  if (!written) {
    WriteInstallLogBanner(u"No translation can be written for " + languageName);
    return false;
  }
  // The result is held in a variable so that the unpacked copy can be removed whether or not it
  // loaded.
  const bool loaded = LoadTranslateFile(target);
  ::unlink(Local(target).c_str());
  if (!loaded) {
    WriteInstallLogBanner(u"The translation for " + languageName + u" cannot be loaded");
    return false;
  }
  WriteInstallLogLine(XlateFormat(u"Installer language: {1}", languageName));
  return true;
}

}  // namespace instlogic
