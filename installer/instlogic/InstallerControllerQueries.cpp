// The controller's questions about space and the program to start after an installation.
#include "DeviceDownloadCache.h"
#include "HalFileHelpers.h"
#include "InstallerController.h"
#include "LangThemeFile.h"
#include "PathHelpers.h"
#include "ProductRegistration.h"
#include "RunDownloadCache.h"

namespace instlogic {

namespace {

bool EndsWithExe(const CQvsStringW& path) { return path.GetLength() >= 4 && path.Right(4).CompareNoCase(u".exe") == 0; }

}  // namespace

// Sums the features to install and, on request, takes off what the removed ones free. Installing
// 300 and removing 100 needs 200; removing 400 instead gives 0, because the unsigned difference
// would otherwise wrap to a huge number.
uint64_t InstallerController::GetRequiredSpace(bool subtractRemoved) const {
  const FeatureChanges changes = GetFeatureChanges();
  uint64_t needed = 0;
  for (const Ref<Feature>& f : changes.install) needed += f->GetRequiredSpace();
  if (!subtractRemoved) return needed;
  uint64_t freed = 0;
  for (const Ref<Feature>& f : changes.remove) freed += f->GetRequiredSpace();
  return freed >= needed ? 0 : needed - freed;
}

// The result is 0 when the store cannot be queried, 1 for too little space, 2 when the folder
// cannot be written, 3 when the size fits but is tight, and 4 when there is ample room. For a size
// of 100000, less than 116384 free gives 1, less than 250000 gives 3, and 250000 or more gives 4,
// provided the folder is writable.
int InstallerController::CheckTargetSpace(const CQvsStringW& folder, uint64_t size) const {
  uint64_t total = 0, free = 0;
  if (!m_halOut->GetStoreInformation(folder, &total, &free)) return 0;
  if (free < size + 16384) return 1;
  if (!CanWriteToFolder(*m_halOut, folder)) return 2;
  if (static_cast<double>(size) * 2.5 > static_cast<double>(free)) return 3;
  return 4;
}

// The real cache is built on the first call after the wizard mode is known and is then returned
// from every later call. Earlier calls get the pass-through cache, so a reference taken early may
// not be the cache that later calls return.
DownloadCache& InstallerController::GetDownloadCache() {
  // Until the run knows what it does, and in a configuration run (which installs nothing),
  // nothing is kept on the target.
  if (!m_cache && (!m_wizardModeDetermined || m_options.configMode == 2)) {
    if (!m_passThroughCache) m_passThroughCache = std::make_unique<PassThroughCache>(m_halIn, m_workingFolder);
    return *m_passThroughCache;
  }
  if (!m_cache) {
    const CQvsStringW folder = JoinPath(GetProductDataFolder(), kPackagesFolderName);
    // A controller's cache is kept small; the computer's keeps what the package still uses.
    const bool device = IsControllerInstaller();
    std::unique_ptr<DesktopDownloadCache> cache = device ? std::make_unique<DeviceDownloadCache>(m_halOut, folder, &m_installedLog)
                                                         : std::make_unique<DesktopDownloadCache>(m_halOut, folder);
    LogCacheInfo(device ? u"Cache for Mobile device" : u"Cache for Win32", *cache);
    // The refresh and the offer to the selection happen once, when the cache is made, not on each
    // call.
    cache->RefreshUse(m_package);
    OfferCachedPayloads(*cache, m_package, m_selection);
    m_cache = std::move(cache);
  }
  return *m_cache;
}

// The result tells only whether an installed log exists. A theme file that is missing or cannot be
// parsed still gives true and leaves the package's theme and the images folder alone, as does a
// theme equal to the package's.
bool InstallerController::LoadInstalledProductAndTheme() {
  if (!m_hasInstalledLog) return false;
  std::vector<uint8_t> bytes;
  LangThemeXmlHandler file;
  if (ReadFileToBytes(*m_halOut, &bytes, JoinPath(m_targetFolder, kLangThemeFileName)) && file.Parse(bytes) &&
      file.GetThemeId() != m_package.GetSettings().GetBkGndThemeId()) {
    m_imagesFolder = JoinPath(m_targetFolder, u"qvsdata/images");
    m_package.GetSettings().SetBkGndTheme(file.GetThemeId());
  }
  return true;
}

CQvsStringW InstallerController::GetLaunchProgramPath() const {
  const CQvsStringW setting = m_package.GetSettings().GetLaunchApp();
  CQvsStringW path;
  // The package's setting counts only if it is not "<None>", its variables expand and the path
  // exists; otherwise the installed shortcuts are searched.
  if (!setting.IsEmpty() && setting != CQvsStringW(u"<None>") && ExpandVariables(setting, &path)) {
    path.Replace(u'\\', u'/');
    if (m_halOut->Exists(path, nullptr)) return path;
  }
  // Features are taken in log order, each with two passes: first a shortcut with link position 0,
  // then one that points to an ".exe". An ".exe" in an earlier feature therefore wins over a
  // position 0 shortcut in a later one.
  for (int i = 0; i < m_installedLog.GetFeatureCount(); ++i) {
    const Feature& f = *m_installedLog.GetFeature(i);
    for (int s = 0; s < f.GetShortcutCount(); ++s) {
      if (f.GetShortcut(s)->GetLinkPos() == 0) return f.GetShortcut(s)->GetLinkedTo();
    }
    for (int s = 0; s < f.GetShortcutCount(); ++s) {
      if (EndsWithExe(f.GetShortcut(s)->GetLinkedTo())) return f.GetShortcut(s)->GetLinkedTo();
    }
  }
  return CQvsStringW();
}

}  // namespace instlogic
