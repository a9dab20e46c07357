/*
 * Gets the update bulletin and drives the two runs that install from it. A bulletin the controller
 * already holds is reused; otherwise its address comes from the command line or the package, the
 * transfer is collected in memory, and the bytes are unwrapped and then parsed into an
 * UpdatePatcher. The feature run marks package features from the bulletin and gives the marked
 * ones a download source, while the version run prepares one installer file. Both only set up the
 * controller and leave the downloading and installing to RunUnattended, so the whole setup must be
 * done before that call.
 */
#include "UpdateRuns.h"

#include <curl/curl.h>

#include <condition_variable>
#include <ctime>
#include <mutex>

#include "BulletinAddress.h"
#include "HalFileHelpers.h"
#include "HttpDownloader.h"
#include "InstallLogLines.h"
#include "PathHelpers.h"
#include "Platforms.h"
#include "UnattendedRun.h"
#include "utf.h"

namespace instlogic {

namespace {

std::string ToUtf8(const CQvsStringW& text) { return platform::text::Utf16ToUtf8(text.View()); }

// Collects one transfer in memory and lets the caller wait for its end.
class MemoryDownload : public DownloadListener {
 public:
  void OnSizeKnown(DownloadRequest&, uint64_t) override {}
  void OnStarted(DownloadRequest&) override {}
  // Drops what arrived before the restart, so the body holds the bytes of one attempt only.
  void OnRestart(DownloadRequest&) override { bytes.clear(); }
  bool OnData(DownloadRequest&, const uint8_t* data, size_t count) override {
    bytes.insert(bytes.end(), data, data + count);
    return true;
  }
  // The result is stored under the same lock as m_done, so a caller returning from Wait sees the
  // final code. OnData appends without the lock; that works because the caller reads the bytes
  // only after Wait.
  void OnFinished(DownloadRequest&, int code, bool*) override {
    std::lock_guard<std::mutex> guard(m_lock);
    result = code;
    m_done = true;
    m_changed.notify_all();
  }
  void Wait() {
    std::unique_lock<std::mutex> lock(m_lock);
    // The predicate covers a transfer that ended before Wait was called as well as spurious
    // wake-ups.
    m_changed.wait(lock, [this] { return m_done; });
  }

  std::vector<uint8_t> bytes;
  int result = kDownloadOk;

 private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  bool m_done = false;
};

// The bulletin the start checks kept, else one fetched now into a new patcher; 0 or the
// failure's code.
int LoadBulletin(InstallerController& controller, std::shared_ptr<UpdatePatcher>* patcher) {
  // Reusing the kept bulletin avoids a second transfer and keeps the run on the data the start
  // checks saw. On any other path callers must test the returned code first: without an address
  // the patcher stays null, and after a failed fetch it exists without a usable bulletin.
  if (controller.GetBulletin()) {
    *patcher = controller.GetBulletin();
    return 0;
  }
  const CQvsStringW address = GetBulletinAddress(controller);
  if (address.IsEmpty()) {
    WriteInstallLogBanner(u"The package names no usable update address");
    return kDownloadCannotOpen;
  }
  *patcher = std::make_shared<UpdatePatcher>(controller.GetPackage(), address);
  const int code = FetchBulletin(address, **patcher);
  if (code != 0) WriteInstallLogBanner(u"The update bulletin could not be read from " + address);
  return code;
}

}  // namespace

CQvsStringW GetBulletinAddress(InstallerController& controller) {
  const CQvsStringW& override = controller.GetOptions().liveUpdateUrl;
  if (!override.IsEmpty()) {
    // An unusable override does not end the search: it is logged and the package's own address is
    // tried next.
    if (IsWebAddress(override)) return override;
    WriteInstallLogBanner(u"The update address given on the command line is no web address and is ignored");
  }
  const CQvsStringW own = controller.GetPackage().GetSettings().GetLiveUpdateUrl();
  // The package's address has to pass the same test as the override; the empty string tells
  // callers that neither can be used.
  return IsWebAddress(own) ? own : CQvsStringW();
}

bool CanReachServer(const CQvsStringW& address, uint32_t timeoutMs) {
  if (!IsWebAddress(address)) return false;
  // The static local runs libcurl's global set-up once, even with several threads calling. Its
  // outcome is remembered, so after a failed set-up each later call returns false.
  static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  if (!initialised) return false;
  CURL* curl = curl_easy_init();
  if (!curl) return false;
  const std::string url = ToUtf8(address);
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  // Only the connection (for https with its handshake and the certificate checked); no request
  // is sent.
  curl_easy_setopt(curl, CURLOPT_CONNECT_ONLY, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  // Keeps libcurl from using signals for its timeouts, which would disturb a process with several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  // Limits the connection phase, handshake included. A value of 0 would not mean "at once":
  // libcurl then falls back to its default of 300 seconds.
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeoutMs));
  const CURLcode result = curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  return result == CURLE_OK;
}

// A failed transfer returns its own download code, while a body that arrived but fails unwrapping
// or parsing returns kDownloadBadBody for both; the log line tells those two apart.
int FetchBulletin(const CQvsStringW& address, UpdatePatcher& patcher) {
  MemoryDownload download;
  {
    // The inner scope destroys the downloader before the result is read. The listener is declared
    // outside it and so outlives the downloader that calls it.
    HttpDownloader downloader;
    std::shared_ptr<DownloadRequest> request;
    downloader.Enqueue(address, CQvsStringW(), kBulletinTimeoutMs, &download, &request);
    download.Wait();
  }
  if (download.result != kDownloadOk) return download.result;
  // Works in place: after this call the buffer holds the plain document, which is what
  // ParseBulletin expects.
  if (!UnwrapBulletin(address, &download.bytes)) {
    WriteInstallLogBanner(u"The update bulletin does not match its digest");
    return kDownloadBadBody;
  }
  if (!patcher.ParseBulletin(download.bytes)) {
    WriteInstallLogBanner(u"The update bulletin cannot be read");
    return kDownloadBadBody;
  }
  return 0;
}

int GetHostTargetPlatform(InstallerController& controller) {
  int32_t type = 0;
  controller.GetHalIn()->GetDeviceType(&type, false);
  return PlatformFromDeviceType(type);
}

bool RunFeatureUpdate(InstallerController& controller, const CQvsStringW& workingFolder) {
  if (!controller.HasInstalledLog()) {
    WriteInstallLogBanner(u"There is no installed product to update");
    return false;
  }
  std::shared_ptr<UpdatePatcher> patcher;
  if (LoadBulletin(controller, &patcher) != 0) return false;
  PackageDescription& package = controller.GetPackage();
  patcher->ApplyBulletin(true);
  // Called for its side effect, with the answer unused: marks on features that replace nothing
  // installed are reset, so the loop below does not download them. It must follow ApplyBulletin,
  // which sets the marks.
  HasFeatureUpdates(package, controller.GetInstalledLog());
  // Comes after the marks are final, so the script steps see the same update states as this run; a
  // run may have no script steps.
  if (InstallerScriptSteps* steps = controller.GetScriptSteps()) steps->RefreshOnlineData();

  // A new feature the package would install without asking (preselected or required) joins the
  // product; the user chooses the others in the wizard.
  for (const Ref<Feature>& f : GetNewPreselectedFeatures(package)) {
    // An incomplete record costs only this new feature, because the installed product works
    // without it. For a feature already selected, the same gap ends the run further down.
    if (!IsWebAddress(f->GetUrl()) || f->GetDigest().IsEmpty() || f->GetCompressedSize() == 0) {
      WriteInstallLogBanner(u"The new feature " + f->GetName() + u" names no address, size and digest; it is left out");
      continue;
    }
    controller.GetFeatureSelection().Add(f->GetName(), kSourceDownload, f->GetUrl(), f->GetCompressedSize());
    controller.AddSelectedFeature(f);
  }
  // Every changed or new feature the product gets comes from its download, checked against its
  // digest.
  std::vector<Ref<Feature>> changed;
  for (const Ref<Feature>& f : controller.GetSelectedFeatures()) {
    // Unmarked features are passed over and keep whatever source they already have.
    if (f->GetUpdateState() != kFeatureChanged && f->GetUpdateState() != kFeatureNew) continue;
    if (!IsWebAddress(f->GetUrl()) || f->GetDigest().IsEmpty() || f->GetCompressedSize() == 0) {
      WriteInstallLogBanner(u"The update of " + f->GetName() + u" names no address, size and digest");
      // Returns before RunUnattended, so one incomplete record stops the run with none of the
      // updates installed.
      return false;
    }
    controller.GetFeatureSelection().Add(f->GetName(), kSourceDownload, f->GetUrl(), f->GetCompressedSize());
    changed.push_back(f);
  }
  // The installation downloads them, each installed as soon as its file is complete.
  if (changed.empty()) WriteInstallLogBanner(u"The installed features are up to date");
  // The run goes ahead even when nothing changed, so the result is that of RunUnattended in either
  // case. The folder has to be set before it starts.
  controller.SetDownloadFolder(workingFolder);
  return RunUnattended(controller);
}

uint32_t RunNewVersionUpdate(InstallerController& controller) {
  std::shared_ptr<UpdatePatcher> patcher;
  if (LoadBulletin(controller, &patcher) != 0) return 1;
  // The controller's search below is given no bulletin, so a freshly loaded one is handed over
  // first. This also keeps it alive: update.entry is a plain pointer into the bulletin.
  if (!controller.GetBulletin()) controller.KeepBulletin(patcher);
  AvailableUpdate update;
  if (!controller.FindAvailableUpdate(&update)) {
    WriteInstallLogBanner(u"The update server offers no installer for this system");
    return 1;
  }
  const FullInstallerRecord& record = update.entry->GetRevision(update.revision);
  // Digest and size are required before any download begins, since the finished file could not be
  // checked without them.
  if (record.digest.IsEmpty() || record.size == 0 || !IsWebAddress(record.url)) {
    WriteInstallLogBanner(u"The offered installer names no digest and size; it is not started");
    return 1;
  }
  CQvsStringW leaf;
  uint64_t size = 0;
  controller.GetAvailableUpdateFile(&leaf, &size);
  // The name becomes part of a path below, so one that is not a single path component is replaced
  // by a fixed name and the file stays inside the NewVersion folder.
  if (!IsSafePathComponent(leaf)) leaf = CQvsStringW(u"setup");
  // The new installer outlives this run, so it is kept in the product's data folder.
  HalAccess& hal = *controller.GetHalIn();
  const CQvsStringW folder = JoinPath(controller.GetProductDataFolder(), u"NewVersion");
  if (!CreateDirectoryRecursive(hal, folder)) {
    WriteInstallLogBanner(u"Cannot create the folder for the new installer: " + folder);
    return 1;
  }
  // The progress page downloads it (wizard mode 8) and the finish starts it.
  if (!controller.PrepareNewVersionDownload(JoinPath(folder, leaf))) return 1;
  // Starts the walk at the progress page, skipping the earlier ones. The download must already be
  // prepared, because that page carries it out.
  controller.GetNavigator().GoToPage(kPageProgress);
  return RunUnattended(controller) ? 0 : 1;
}

}  // namespace instlogic
