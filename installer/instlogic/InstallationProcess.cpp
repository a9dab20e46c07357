/*
 * Carries out an install, an uninstallation or the download of a new installer on a worker thread
 * and reports through events. The constructor plans which features come from the archive and which
 * are downloaded; Start launches Run, which picks the work by wizard mode. In an install, download
 * callbacks fill a queue guarded by m_lock, ProcessDownloads empties it, new files are staged and
 * placed together, and then registry, shortcuts and records follow. Recorded changes lie between
 * BeginJournal and EndJournal, while m_halOut and the controller use a journaled access; the
 * commit decides whether the run is finished or rolled back.
 */
#include "InstallationProcess.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "DevicePackages.h"
#include "DownloadedPayload.h"
#include "EnvironmentFile.h"
#include "EnvironmentStep.h"
#include "FeatureChoice.h"
#include "FeatureShortcuts.h"
#include "FileAssociations.h"
#include "FilePlacement.h"
#include "HalFileHelpers.h"
#include "InstallLogLines.h"
#include "InstalledFeatureRecorder.h"
#include "JournaledHal.h"
#include "LanguageNames.h"
#include "PagePrompts.h"
#include "PathHelpers.h"
#include "ProductRegistration.h"
#include "RunDownloadCache.h"
#include "QueuedEntrySink.h"
#include "SelfRegistration.h"
#include "LockingApplications.h"
#include "TargetInUse.h"
#include "TimingLog.h"

namespace instlogic {

namespace {

// Visits the direct subkeys of a key and passes over its values. It goes no deeper by itself: a
// visitor that wants the whole tree calls WalkKeys again with the path it received, as
// WalkRegistry does. The key "App" below "Software" is visited as "Software\App", and below an
// empty path as "App", without a leading backslash.
void WalkKeys(const RegistryKeyNode& key, const CQvsStringW& path,
              const std::function<void(const RegistryKeyNode&, const CQvsStringW&)>& visit) {
  for (int i = 0; i < key.GetChildCount(); ++i) {
    const Ref<RegistryNode> child = key.GetChild(i);
    if (child->IsValue()) continue;
    const auto& sub = static_cast<const RegistryKeyNode&>(*child);
    visit(sub, path.IsEmpty() ? sub.GetName() : path + u"\\" + sub.GetName());
  }
}

// The folder paths and file paths of a recorded content tree, parents first; with `fileFlags`
// each file's flags beside it.
void CollectPaths(const ContentNode& node, const CQvsStringW& parent, std::vector<CQvsStringW>* folders,
                  std::vector<CQvsStringW>* files, std::vector<int>* fileFlags = nullptr) {
  // The walk starts with an empty parent, so a root folder "opt" becomes "/opt" and a file "a.txt"
  // in it "/opt/a.txt".
  const CQvsStringW path = parent + u"/" + node.GetName();
  if (node.IsFile()) {
    files->push_back(path);
    // Pushed together with the path, so that flags[i] belongs to files[i]; the callers index both
    // lists with one counter.
    if (fileFlags) fileFlags->push_back(node.GetFlags());
    return;
  }
  folders->push_back(path);
  for (int i = 0; i < node.GetChildCount(); ++i) CollectPaths(*node.GetChild(i), path, folders, files, fileFlags);
}

void CollectFeaturePaths(const Feature& feature, std::vector<CQvsStringW>* folders, std::vector<CQvsStringW>* files,
                         std::vector<int>* fileFlags = nullptr) {
  for (int i = 0; i < feature.GetRootFolderCount(); ++i) CollectPaths(*feature.GetRootFolder(i), CQvsStringW(), folders, files, fileFlags);
}

// A path as a key of a set: "\" read as "/".
std::u16string PathKey(const CQvsStringW& path) {
  // Only the separators are made alike. Letter case is kept, so "/opt/App" and "/opt/app" are two
  // different keys.
  CQvsStringW text(path);
  text.Replace(u'\\', u'/');
  return std::u16string(text.View());
}

// The folder that holds the path; empty for a path without a parent.
CQvsStringW ParentOf(const CQvsStringW& path) {
  CQvsStringW text(path);
  text.Replace(u'\\', u'/');
  const int slash = text.ReverseFind(u'/');
  // A slash at position 0 counts as no parent: "/opt/app" gives "/opt", and "/opt" gives an empty
  // path. The climb in ScheduleProductRemoval ends on that empty path.
  return slash > 0 ? text.Left(slash) : CQvsStringW();
}

// Every file below the folder, at any depth.
void ListFilesBelow(HalAccess& hal, const CQvsStringW& folder, std::vector<CQvsStringW>* files) {
  std::shared_ptr<FolderIterator> it;
  if (!hal.CreateFolderIterator(folder, &it) || !it) return;
  std::vector<CQvsStringW> folders;
  do {  // the iterator stands on the first entry
    const CQvsStringW path = JoinPath(folder, it->GetName());
    if (it->IsFolder()) folders.push_back(path);
    else files->push_back(path);
  } while (it->Next());
  // The iterator is released before the subfolders are read, so that a deep tree does not keep one
  // open for each level.
  it.reset();
  for (const CQvsStringW& sub : folders) ListFilesBelow(hal, sub, files);
}

void PrintLine(const CQvsStringW& text) {
  // The text is converted to UTF-8 (code page 65001) for standard output.
  const CQvsStringA bytes(text.c_str(), 65001u);
  std::fputs(bytes.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

// An installed feature's record as the package item it was installed from: named by its path
// below the package root (the path of the package's feature of that name, else directly below
// "Feature"), with the record's own version and digest, so that its cached payload has the name
// its download was kept under. `holders` keeps the parents the name is made of.
Ref<PackageItem> AsInstalledItem(const Ref<Feature>& record, const PackageDescription& package, std::vector<Ref<Feature>>* holders) {
  CQvsStringW path = u"Feature/" + record->GetPlainName();
  if (const Ref<Feature> current = FindFeatureByName(package, record->GetPlainName())) path = current->GetName();
  Ref<Feature> parent;
  int start = 0;
  // Each part before a slash becomes a parent level. With "Feature/Docs/Manual" the slash at 7
  // gives "Feature", which goes into `holders`, and the slash at 12 gives "Docs" as its child. The
  // last part makes no level: the clone of the record takes that place below "Docs".
  for (int slash = path.Find(u'/'); slash >= 0; start = slash + 1, slash = path.Find(u'/', start)) {
    auto level = std::make_shared<Feature>();
    level->SetName(path.Mid(start, slash - start));
    if (parent) parent->AddChild(level);
    else holders->push_back(level);
    parent = level;
  }
  const Ref<Feature> copy = record->Clone(false);
  if (parent) parent->AddChild(copy);
  return copy;
}

}  // namespace

// Plans the run without starting it: it chooses the sources, adds up the sizes and asks the cache
// for room. Nothing is downloaded or installed until Start. The modes that return early leave the
// feature lists empty, and a configuration run has already done its whole work and set its result
// when the constructor returns.
InstallationProcess::InstallationProcess(InstallerController& controller)
    : m_controller(controller),
      m_halOut(controller.GetHalOut()),
      m_restart(controller.GetHalOut()),
      m_estimator(
          [this](int64_t shown) {
            // The timing statistics keep the unrounded value (the estimator holds its state here).
            RecordEstimateSample(TickCount(), m_estimator.Estimate());
            if (m_events) m_events->OnRemainingTime(shown);
          },
          TickCount) {
  // This mode fetches one file and installs no feature, so none of the feature planning below
  // applies to it.
  if (controller.GetNavigator().GetWizardMode() == kModeNewVersionDownload) {
    PrepareNewVersionTransfer();
    return;
  }
  // A `formobile` run only removes what this computer keeps for a controller installation.
  if (controller.GetOptions().forMobile) return;
  if (controller.GetOptions().configMode == 2) {
    // A configuration run writes the run's choices to its file and installs nothing.
    PreviousSettings settings(controller.GetHalIn());
    controller.StorePreviousSettings(&settings);
    const CQvsStringW& path = controller.GetOptions().configPath;
    const bool saved = settings.Save(path);
    controller.SetInstallResult(saved ? 0 : 1);
    if (saved) WriteInstallLogLine(u"The settings were written to " + path);
    else WriteInstallLogBanner(u"Failed writing the settings file " + path);
    return;
  }
  const FeatureChanges changes = controller.GetFeatureChanges();
  const std::vector<Ref<Feature>>& features = changes.install;
  // Features whose only source is a download come over HTTP while the others are placed.
  auto downloader = std::make_unique<HttpDownloader>();
  auto session = std::make_unique<DownloadSession>(*downloader, controller.GetHalIn(), controller.GetDownloadFolder());
  session->BuildTransfers(features, controller.GetFeatureSelection(), &m_toDownload, &m_fromArchive);
  // The downloader and session are kept only when something has to be fetched. A null m_session is
  // how the later code recognises a run without downloads, and StopDownloads relies on
  // m_downloader being set whenever m_session is.
  if (!m_toDownload.empty()) {
    m_downloader = std::move(downloader);
    m_session = std::move(session);
  }
  for (const Ref<Feature>& f : m_fromArchive) {
    FeatureSource downloaded;
    const int index = controller.GetArchive().FindEntry(f->GetName());
    // A feature with a finished download counts with its required space, one from the archive with
    // the content size of its entry. One that has neither adds nothing here and makes
    // InstallFeature fail later.
    if (FindDownloadedPayload(controller.GetFeatureSelection(), f->GetName(), &downloaded)) m_totalSize += f->GetRequiredSpace();
    else if (index >= 0) m_totalSize += controller.GetArchive().GetEntry(index).contentSize;
  }
  for (const Ref<Feature>& f : m_toDownload) m_totalSize += f->GetRequiredSpace();
  // The cache (made for a run that downloads, or kept by an earlier one) says whether the target
  // has room to keep this run's packages, and lets go of those of removed features.
  bool cacheFolder = false;
  if (m_session || (m_halOut->Exists(JoinPath(controller.GetProductDataFolder(), kPackagesFolderName), &cacheFolder) && cacheFolder)) {
    DownloadCache& cache = controller.GetDownloadCache();
    if (cache.KeepsFiles()) {
      const std::vector<Ref<PackageItem>> install(changes.install.begin(), changes.install.end());
      // This has to live until CheckSpace has returned, because it owns the top levels of the
      // names built for the removed features.
      std::vector<Ref<Feature>> holders;
      std::vector<Ref<PackageItem>> remove;
      for (const Ref<Feature>& f : changes.remove) remove.push_back(AsInstalledItem(f, controller.GetPackage(), &holders));
      bool enough = false;
      // Packages are kept only when the check itself succeeded and found enough room. Otherwise
      // InstallJournaled releases each download as soon as its feature is installed.
      m_keepPackages = cache.CheckSpace(install, remove, controller.GetPackage(), &enough) && enough;
      if (!m_keepPackages) WriteInstallLogLine(u"The downloaded packages are not kept: too little room in " + cache.GetFolder());
    }
  }
}

// Prepares the single transfer of a new installer, to be started by DownloadNewVersion on the
// worker thread.
void InstallationProcess::PrepareNewVersionTransfer() {
  CQvsStringW address, path, digest;
  uint64_t size = 0;
  // Without a download to offer nothing is prepared. m_toDownload then stays empty, which
  // DownloadNewVersion reports as a failed run.
  if (!m_controller.GetNewVersionDownload(&address, &size, &path, &digest)) return;
  // The session writes the file and checks it against the digest once complete.
  auto installer = std::make_shared<Feature>();
  installer->SetName(instpath::GetFileName(path));
  installer->SetDigest(digest);
  m_downloader = std::make_unique<HttpDownloader>();
  m_session = std::make_unique<DownloadSession>(*m_downloader, m_controller.GetHalIn(), m_controller.GetDownloadFolder());
  // The new installer travels as a feature that has only a name and a digest, so that it can use
  // the same session, callbacks and queue as the feature downloads.
  m_session->AddTransfer(installer, address, size, path);
  m_toDownload.push_back(installer);
  m_totalSize = size;
}

// Starts the prepared transfer and waits for it through ProcessDownloads, whose loop ends here
// after one file. Nothing is placed on the target.
bool InstallationProcess::DownloadNewVersion() {
  if (m_events) m_events->OnPhase(kPhaseDownloadNewVersion, m_totalSize);
  if (m_toDownload.empty()) {
    WriteInstallLogBanner(u"No new installer download was prepared");
    return false;
  }
  m_session->Start(this);
  // Its arrival is the whole run: it counts as a change, and the run's finish starts it.
  const bool ok = ProcessDownloads([this](const Ref<Feature>&, const CQvsStringW&) {
    m_controller.SetMadeChanges();
    return true;
  });
  // No report comes after the run's end.
  StopDownloads();
  return ok;
}

// The worker is joined first because it may still be using the session; the downloads are stopped
// next because their callbacks reach into this object. Join only waits, so a caller that wants an
// early end has to call Abort before destroying the object.
InstallationProcess::~InstallationProcess() {
  Join();
  StopDownloads();
}

void InstallationProcess::Start() {
  {
    // The state is set before the thread exists. Set afterwards, it could overwrite an end state
    // that a short run had already reached.
    std::lock_guard<std::mutex> guard(m_lock);
    m_state = kStateRunning;
  }
  m_worker = std::thread([this] { Run(); });
}

void InstallationProcess::Join() {
  // The test makes a second call harmless: the destructor joins again after a caller that has
  // already done so, or when Start was not called.
  if (m_worker.joinable()) m_worker.join();
}

// Asks the run to stop and returns without waiting for it. The worker notices at its next check of
// m_aborted or when a wait ends, and a journaled change that is under way is then rolled back by
// its caller.
void InstallationProcess::Abort() {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // Only a running or paused run becomes aborted, so a finished or failed one keeps its end
    // state. Leaving the paused state also releases a worker that sits in WaitWhilePaused.
    if (m_state == kStateRunning || m_state == kStatePaused) m_state = kStateAborted;
    m_aborted = true;
  }
  if (m_downloader) m_downloader->AbortAll();
  // Both conditions are signalled because the worker may be waiting in either place: for the end
  // of a pause or for the next finished download.
  m_pauseChanged.notify_all();
  m_downloadsChanged.notify_all();
}

// Ends the transfers and waits until they have stopped, so that no callback arrives after it. It
// is called on several paths of one run, the destructor included, and does nothing in a run
// without downloads.
void InstallationProcess::StopDownloads() {
  if (!m_session) return;
  m_downloader->AbortAll();
  m_session->WaitAll();
}

void InstallationProcess::OnTransferStarted(const Ref<Feature>& feature) {
  for (size_t i = 0; i < m_toDownload.size(); ++i) {
    // The feature is matched by its pointer. Its index is the key under which InstallJournaled
    // gives the estimator the download sizes, so the order of m_toDownload must not change during
    // the run.
    if (m_toDownload[i] == feature) m_estimator.DownloadStarted(static_cast<int>(i));
  }
}

// Without events there is nobody to ask, and the answer is no.
bool InstallationProcess::AskRetry(const CQvsStringW& name, int result) {
  if (!m_events || m_aborted) return false;
  const bool again = m_events->AskRetryDownload(name, result);
  if (again) WriteInstallLogLine(u"Downloading " + name + u" again");
  // The abort flag is read a second time because the run may have been aborted while the question
  // was open.
  return again && !m_aborted;
}

void InstallationProcess::OnItemProgress(const CQvsStringW& name, uint64_t bytes) {
  // Progress arrives many times for one item, so the log line is written only when the name
  // differs from the last one.
  if (name != m_lastDownloadItem) {
    m_lastDownloadItem = name;
    WriteInstallLogLine(u"Downloading " + name);
  }
  if (m_events) m_events->OnDownloadProgress(name, bytes);
}

// Marks the downloads as failed and wakes the worker, which makes ProcessDownloads return false.
// The message is logged before the lock is taken, so that the worker is not held up by it.
void InstallationProcess::OnTransferFailed(const CQvsStringW& name, int result) {
  CQvsStringW line;
  line.Format(u"The download of %s failed (%d)", name.c_str(), result);
  WriteInstallLogBanner(line);
  std::lock_guard<std::mutex> guard(m_lock);
  m_downloadFailed = true;
  m_allDownloadsHandled = true;
  m_downloadsChanged.notify_all();
}

// Called from the download side: it only queues the finished file, and the worker installs it in
// ProcessDownloads. Files are therefore installed in the order in which they were completed, not
// in the order of m_toDownload.
void InstallationProcess::OnFeatureReady(const Ref<Feature>& feature, const CQvsStringW& path) {
  m_estimator.DownloadDone();
  std::lock_guard<std::mutex> guard(m_lock);
  m_finishedDownloads.push_back({feature, path});
  m_downloadsChanged.notify_all();
}

// Success does not set m_allDownloadsHandled, because finished files may still wait in the queue.
// ProcessDownloads sets it once the last of them is installed.
void InstallationProcess::OnAllDone(bool succeeded) {
  if (m_events) m_events->OnDownloadFinished(succeeded ? 0 : 1);
  if (succeeded) return;  // the run goes on until the last finished file is installed
  std::lock_guard<std::mutex> guard(m_lock);
  m_downloadFailed = true;
  m_allDownloadsHandled = true;
  m_downloadsChanged.notify_all();
}

// Takes the finished downloads one by one and gives each to `install`, until all of m_toDownload
// are done. It returns false when a download failed, the run was aborted or `install` refused a
// file.
bool InstallationProcess::ProcessDownloads(const std::function<bool(const Ref<Feature>&, const CQvsStringW&)>& install) {
  // Says when the worker need not wait: the downloads ended, the run was aborted, the last file is
  // done or a file is queued. It reads shared state, so it is called with m_lock held, by the test
  // below and by the wait.
  const auto ready = [this] {
    return m_allDownloadsHandled || m_aborted || m_processedDownloads == m_toDownload.size() || !m_finishedDownloads.empty();
  };
  for (;;) {
    FinishedDownload next;
    bool waited = false;
    {
      std::unique_lock<std::mutex> lock(m_lock);
      if (!ready()) {
        // Told outside the lock: the events may take their time.
        lock.unlock();
        SetWaiting(true);
        waited = true;
        lock.lock();
        // The condition is tested again before sleeping, so a file that arrived while the lock was
        // open for SetWaiting is not missed.
        m_downloadsChanged.wait(lock, ready);
      }
    }
    if (waited) SetWaiting(false);
    {
      std::lock_guard<std::mutex> guard(m_lock);
      // Failure and abort are tested before the queue, so files that had already arrived are left
      // uninstalled once one download has failed.
      if (m_downloadFailed || m_aborted) return false;
      if (m_processedDownloads == m_toDownload.size()) {
        m_allDownloadsHandled = true;
        return true;
      }
      next = m_finishedDownloads.front();
      m_finishedDownloads.pop_front();
    }
    // Installed without the lock, so that further downloads can be queued meanwhile. The count
    // goes up only afterwards: with three downloads the loop ends when three are installed, not
    // when three have arrived.
    if (!install(next.feature, next.path)) return false;
    std::lock_guard<std::mutex> guard(m_lock);
    ++m_processedDownloads;
  }
}

int InstallationProcess::GetState() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_state;
}

// An aborted run keeps its aborted state and ends with result 3; any other failure ends with
// result 1.
void InstallationProcess::Fail() {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_state != kStateAborted) m_state = kStateFailed;
  }
  m_controller.SetInstallResult(m_aborted ? 3 : 1);
  if (m_events) m_events->OnFailed();
}

// The body of the worker thread. It does the work of the wizard mode, runs the closing custom
// actions and then settles the state, the result and the final event. Those closing steps are run
// after a failure too.
void InstallationProcess::Run() {
  m_controller.RunCustomActions(u"INSTALL-BEGIN");
  bool ok = false;
  const bool newVersion = m_controller.GetNavigator().GetWizardMode() == kModeNewVersionDownload;
  if (newVersion) {
    ok = DownloadNewVersion();
  } else if (m_controller.GetNavigator().GetWizardMode() == kModeUninstall) {
    ok = Uninstall();
  } else {
    // Lives exactly as long as the Install call in this branch, so it is gone before the closing
    // custom actions are run.
    const DeviceSecurityPolicyScope policy(*m_halOut, m_controller.GetTargetPlatform());
    ok = Install();
  }
  if (!newVersion) m_controller.RunCustomActions(u"INSTALL-EXIT");
  m_restart.Finish();
  if (!ok) {
    Fail();
    return;
  }
  {
    // The test for an abort and the change to finished happen under one lock, so Abort cannot come
    // between them. An abort that arrived after the last check inside the work still ends the run
    // with result 3.
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_state == kStateAborted) {
      m_controller.SetInstallResult(3);
      if (m_events) m_events->OnFailed();
      return;
    }
    m_state = kStateFinished;
  }
  m_controller.SetInstallResult(0);
  if (m_events) {
    // Progress reports in steps of about one percent and may leave a rest unreported, so the full
    // size is sent once at the end.
    m_events->OnBytes(CQvsStringW(), m_totalSize);
    m_events->OnSucceeded();
  }
}

// Called by the file placer for each chunk written, on the way to the total planned in the
// constructor.
void InstallationProcess::Progress(const CQvsStringW& item, uint64_t bytes) {
  WaitWhilePaused();  // a paused run stops between two chunks
  m_done += bytes;
  // Reports only after more than a hundredth of the total has been added: with 500000 bytes that
  // is more than 5000 since the last report. The difference is unsigned, so m_lastReport must not
  // be greater than m_done.
  if (m_events && m_done - m_lastReport > m_totalSize / 100) {
    m_lastReport = m_done;
    m_events->OnBytes(item, m_done);
  }
}

// Tells whether a path lies strictly inside the target folder; the folder itself does not count.
// The deletion of recorded files and the extra wipe folders depend on it. Separators are made
// alike before the comparison, and letter case matters.
bool InstallationProcess::IsBelowTargetFolder(const CQvsStringW& path) const {
  CQvsStringW root = m_controller.GetTargetFolder();
  root.Replace(u'\\', u'/');
  while (root.GetLength() > 1 && root.GetAt(root.GetLength() - 1) == u'/') root.Delete(root.GetLength() - 1);
  CQvsStringW text(path);
  text.Replace(u'\\', u'/');
  // A root shorter than two characters, such as "/", is refused, because everything on the system
  // would lie below it.
  if (root.GetLength() < 2 || text.GetLength() <= root.GetLength() + 1) return false;
  // The separator test keeps neighbours out: with the root "/opt/app" the path "/opt/app2/x" has
  // the same first eight characters, but position 8 holds "2" instead of a slash.
  if (text.Left(root.GetLength()) != root || text.GetAt(root.GetLength()) != u'/') return false;
  // No part may climb back out.
  int start = root.GetLength() + 1;
  while (start <= text.GetLength()) {
    int end = text.Find(u'/', start);
    if (end < 0) end = text.GetLength();
    const CQvsStringW part = text.Mid(start, end - start);
    // "/opt/app/../etc" begins with the root but is refused at its ".." part. An empty part is
    // refused as well, which rules out doubled slashes and a slash at the end.
    if (part.IsEmpty() || part == CQvsStringW(u".") || part == CQvsStringW(u"..")) return false;
    start = end + 1;
  }
  return true;
}

// Writes the files of one feature as staged siblings and records them; PlaceAll puts them in place
// later. The source is chosen in the order local content, finished download, archive entry. On
// success `payload` receives what the source said about registry and scripts.
bool InstallationProcess::InstallFeature(const Ref<Feature>& feature, StagedPlacement& placement,
                                         InstalledFeatureRecorder& recorder, Ref<Feature>* payload,
                                         const CQvsStringW* downloadedPath) {
  const CQvsStringW name = feature->GetName();
  LogFeatureInstallStart(name);
  bool ok = false;
  // Items that name local files (language files beside the installer) come from there.
  std::vector<FeatureSource> sources;
  // Only the first source listed for the feature decides whether it is local content. A download
  // handed in by the caller rules that out.
  const bool localContent = !downloadedPath && m_controller.GetFeatureSelection().GetSources(name, &sources) &&
                            sources.front().kind == kSourceLocalContent;
  // A finished download of the feature (an update) comes before the archive's copy.
  FeatureSource downloaded;
  if (downloadedPath) downloaded.path = *downloadedPath;
  const bool fromDownload =
      !localContent && (downloadedPath || FindDownloadedPayload(m_controller.GetFeatureSelection(), name, &downloaded));
  if (!localContent && !fromDownload && m_controller.GetArchive().FindEntry(name) < 0) {
    // A feature with neither an archive entry nor a finished download cannot be installed, and
    // the run fails rather than reporting success.
    WriteInstallLogBanner(u"No source for the feature " + name);
  } else {
    // Given the abort flag and the progress callback, so that a pause or an abort takes effect
    // within a feature and not only between two.
    FilePlacer placer(placement, recorder, feature, m_aborted,
                      [this](const CQvsStringW& item, uint64_t bytes) { Progress(item, bytes); });
    placer.SetHook(m_fileHook);
    placer.SetSystems(m_halOut, m_controller.GetHalIn());
    PrepareLanguagePack(*feature, placer);
    PayloadWriter writer(&m_controller.GetInstallTarget(), placer, m_halOut);
    for (;;) {
      if (localContent) {
        ok = PlaceLocalContent(*feature, m_controller.GetInstallTarget(), placer);
      } else {
        {
          // Decoding and writing the files overlap.
          QueuedEntrySink queued(writer);
          ok = fromDownload ? DecodeDownloadedPayload(downloaded.path, feature->GetDigest(), queued)
                            : m_controller.GetArchive().ReadEntry(name, queued);
        }
        // The queue has gone out of scope by now, and the writer is ended only when decoding
        // succeeded.
        ok = ok && writer.End();
      }
      ok = ok && !m_aborted;
      if (!ok && !placer.IsAccessOk()) {
        // The target refused the writes: asking to resume would meet the same refusal.
        ReportNoWriteRights(m_controller.GetPrompts(), m_controller.GetPackage().GetSettings().GetProgramName());
        break;
      }
      if (ok || !AskResumeAfterFailure()) break;
      // Again from the start of the entry.
      placement.Abort();
      // PrepareResume tells how many bytes will be written a second time. They are taken off the
      // progress, so that they are not counted twice.
      uint64_t redo = 0;
      writer.PrepareResume(&redo);
      // Both values are limited because they are unsigned. With 500 bytes done, 120 to redo and a
      // last report at 450, m_done becomes 380 and m_lastReport is lowered to 380; left at 450,
      // the subtraction in Progress would wrap round.
      m_done -= std::min(redo, m_done);
      m_lastReport = std::min(m_lastReport, m_done);
      WriteInstallLogBanner(u"Resuming the installation of " + name);
    }
    // Local content has no package payload, so it gets an empty feature in its place. The
    // registration steps in InstallJournaled can then treat both kinds alike.
    if (ok) *payload = localContent ? std::make_shared<Feature>() : writer.GetFeature();
  }
  LogFeatureInstallEnd(name, ok);
  return ok;
}

void InstallationProcess::PrepareLanguagePack(const Feature& feature, FilePlacer& placer) const {
  const Ref<LanguageTemplate> language = m_controller.FindLanguageTemplateOf(feature.GetName());
  // Only languages with a nonzero iniGeneration are handled by the placer. Those with 0 use a
  // script instead, in RunLanguageScript.
  if (!language || language->iniGeneration == 0 || feature.GetLocaleId() == 0) return;
  // On a computer the file sits in the installation folder; on a controller beside each file.
  placer.SetLanguagePack(feature.GetLocaleId(), m_controller.IsTargetWindows() ? m_controller.GetTargetFolder() : CQvsStringW());
}

// Runs the install or uninstall script of a language feature whose iniGeneration is 0. A feature
// without such a language or script counts as done. A failure is logged, and the callers in this
// file go on after it.
bool InstallationProcess::RunLanguageScript(const Feature& feature, bool install) {
  const Ref<LanguageTemplate> language = m_controller.FindLanguageTemplateOf(feature.GetName());
  if (!language || language->iniGeneration != 0) return true;
  const CQvsStringW& text = install ? language->installScript : language->uninstallScript;
  if (text.IsEmpty()) return true;
  InstallerScriptSteps* steps = m_controller.GetScriptSteps();
  // A script that exists while no script steps are available counts as failed, not as skipped.
  const bool ok = steps && steps->RunScriptFunction(text, u"exec");
  if (ok) WriteInstallLogLine((install ? u"Language install script run for " : u"Language uninstall script run for ") + feature.GetName());
  else WriteInstallLogBanner((install ? u"Language install script failed for " : u"Language uninstall script failed for ") + feature.GetName());
  return ok;
}

namespace {

// The wipe's progress as the events' item count and items.
class WipeProgress : public TreeDeletionProgress {
 public:
  // The events may be null; the deletion then goes on without reports.
  explicit WipeProgress(InstallationEvents* events) : m_events(events) {}
  void OnTotal(uint64_t files) override {
    if (m_events) m_events->OnItemCount(files);
  }
  void OnFile(const CQvsStringW& path, uint64_t count) override {
    if (m_events) m_events->OnProgress(path, count);
  }
  void OnEnd() override {}

 private:
  InstallationEvents* m_events;
};

// The last remaining character is kept, so "/opt/app//" becomes "/opt/app" while "/" stays "/".
CQvsStringW WithoutTrailingSeparators(CQvsStringW path) {
  while (path.GetLength() > 1 && instpath::IsPathSeparator(path.GetAt(path.GetLength() - 1))) path.Delete(path.GetLength() - 1);
  return path;
}

// Compares without regard to letter case or kind of separator. Both arguments are copies, so the
// callers' texts keep their own spelling.
bool SameFolder(CQvsStringW a, CQvsStringW b) {
  a.Replace(u'\\', u'/');
  b.Replace(u'\\', u'/');
  return a.CompareNoCase(b) == 0;
}

}  // namespace

// Empties the installation folder, and the extra folders the package names below it, when the user
// chose that. It is called while no journal is open, so the journal cannot bring anything back.
// True also means that no wipe was asked for.
bool InstallationProcess::WipeOldInstallation() {
  if (!m_controller.WillWipeOldInstallation()) return true;
  // The folder the installation is recorded in, and nothing outside it.
  const InstalledLog& log = m_controller.GetInstalledLog();
  const CQvsStringW root = WithoutTrailingSeparators(
      m_controller.HasInstalledLog() && !log.GetTargetDir().IsEmpty() ? log.GetTargetDir() : m_controller.GetTargetFolder());
  // The recorded folder must be the one this run works on. A log that names some other place, or a
  // bare root, stops the wipe before anything is deleted.
  if (root.GetLength() < 2 || !SameFolder(root, WithoutTrailingSeparators(m_controller.GetTargetFolder()))) {
    WriteInstallLogBanner(u"The installation folder is not wiped: " + root);
    return false;
  }
  if (m_events) m_events->OnPhase(kPhaseWipe, 0);
  const ProjectSettings& settings = m_controller.GetPackage().GetSettings();
  CQvsStringArray folders;
  folders.Add(root);
  for (const CQvsStringW& extra : settings.GetWipeExtraFolderList()) {
    CQvsStringW folder;
    // An entry that is empty, or whose variables cannot be expanded, is passed over, since its
    // folder is not known.
    if (extra.IsEmpty() || !m_controller.ExpandVariables(extra, &folder)) continue;
    folder = WithoutTrailingSeparators(folder);
    bool listed = false;
    // A folder named twice, even in another spelling, is wiped once. The list starts with the
    // root, so an extra entry for the root itself is dropped here too.
    for (const CQvsStringW& f : folders) listed = listed || SameFolder(f, folder);
    if (listed) continue;
    if (!IsBelowTargetFolder(folder)) {
      WriteInstallLogBanner(u"The wipe folder is not below the installation folder and stays: " + folder);
      continue;
    }
    folders.Add(folder);
  }
  WipeProgress progress(m_events);
  const bool ok = WipeFolders(*m_halOut, folders, settings.GetWipeExceptionList(), &progress);
  for (const CQvsStringW& f : folders) WriteInstallLogLine((ok ? u"Wiped folder " : u"Wiping incomplete for folder ") + f);
  return ok;
}

// Asks whether a failed feature should be tried again. True means that the user agreed and the
// connection to the target is back. In an aborted run, or one without events or prompts, the
// answer is no.
bool InstallationProcess::AskResumeAfterFailure() {
  WaitWhilePaused();
  InstallerPrompts* prompts = m_controller.GetPrompts();
  if (m_aborted || !m_events || !prompts) return false;
  for (;;) {
    // A failed reconnection leads back to the question, so the loop ends only with a connection or
    // a refusal.
    if (!prompts->AskResumeInstallation()) return false;
    if (m_halOut->Reconnect()) return true;
  }
}

void InstallationProcess::Pause() {
  std::lock_guard<std::mutex> guard(m_lock);
  // Pausing only changes the state; the worker stops when it next reaches WaitWhilePaused, for
  // example between two chunks in Progress.
  if (m_state == kStateRunning) m_state = kStatePaused;
}

void InstallationProcess::Resume() {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // A run that is not paused is left alone, so a late Resume cannot turn an aborted or finished
    // run back into a running one.
    if (m_state != kStatePaused) return;
    m_state = kStateRunning;
  }
  m_pauseChanged.notify_all();
}

void InstallationProcess::WaitWhilePaused() {
  std::unique_lock<std::mutex> lock(m_lock);
  // Waits for the paused state to end, not for the running state to return, so that Abort ends the
  // wait too.
  m_pauseChanged.wait(lock, [this] { return m_state != kStatePaused; });
}

// Visits the keys of a registry model with their real root and expanded path. WriteRegistry takes
// parents first and RemoveRegistry children first. One failure makes the result false, but the
// walk still goes on to the other keys.
bool InstallationProcess::WalkRegistry(const RegistryModel& model, bool childrenFirst, const KeyVisitor& visit) {
  bool ok = true;
  for (int root = 0; root < 4; ++root) {
    if (!model.RootHasEntries(root)) continue;
    const HalKey hkey = RegistryRootToHkey(root, m_controller.IsForAnyone());
    std::function<void(const RegistryKeyNode&, const CQvsStringW&)> walk = [&](const RegistryKeyNode& key,
                                                                               const CQvsStringW& modelPath) {
      CQvsStringW path;
      // A path that cannot be expanded skips this key with everything below it; its neighbours are
      // still visited.
      if (!m_controller.ExpandVariables(modelPath, &path)) {
        ok = false;
        return;
      }
      // The path from the model is passed down, not the expanded one. Each key is thus expanded
      // once from its original text, and variable-like text in an expanded value is not expanded
      // again.
      if (childrenFirst) WalkKeys(key, modelPath, walk);
      // The visitor stands before "&& ok", so that it is called even after an earlier key has
      // failed.
      ok = visit(hkey, key, path) && ok;
      if (!childrenFirst) WalkKeys(key, modelPath, walk);
    };
    WalkKeys(*model.GetRoot(root), CQvsStringW(), walk);
  }
  return ok;
}

// Creates each key and sets its values in the 64-bit view. The key is created even when it has no
// values, and its handle is closed at once, because the writes below name the key by path.
bool InstallationProcess::WriteRegistry(const RegistryModel& model) {
  return WalkRegistry(model, false, [this](HalKey hkey, const RegistryKeyNode& key, const CQvsStringW& path) {
    HalKey handle = 0;
    if (!m_halOut->RegCreateKey(hkey, path, kRegViewForce64, &handle)) return false;
    m_halOut->RegCloseKey(handle);
    bool ok = true;
    // The default value is written here under an empty name and left out of the loop below. An
    // empty default is not written at all.
    if (const Ref<RegistryValueNode> def = key.GetDefaultValue(); def && !def->GetData().IsEmpty()) {
      CQvsStringW data;
      ok = m_controller.ExpandVariables(def->GetData(), &data) &&
           m_halOut->WriteRegistryStringValue(hkey, path, kRegViewForce64, CQvsStringW(), data, false);
    }
    for (int i = 0; i < key.GetChildCount(); ++i) {
      const Ref<RegistryNode> child = key.GetChild(i);
      if (!child->IsValue() || key.IsDefaultValue(child.get())) continue;
      const auto& value = static_cast<const RegistryValueNode&>(*child);
      if (value.GetFormat() == kRegFormatDword) {
        uint32_t number = 0;
        // A Dword whose data is no number is a failed write, as any other.
        ok = value.TryGetNumericData(&number) &&
             m_halOut->WriteRegistryDwordValue(hkey, path, kRegViewForce64, value.GetName(), number) && ok;
      } else {
        CQvsStringW data;
        ok = m_controller.ExpandVariables(value.GetData(), &data) &&
             m_halOut->WriteRegistryStringValue(hkey, path, kRegViewForce64, value.GetName(), data,
                                                value.GetFormat() == kRegFormatExpand) &&
             ok;
      }
    }
    return ok;
  });
}

// Removes what the model lists and nothing else: first the named values, then the default value,
// then the key if it is empty. Children are visited first, because a parent can only become empty
// after them. Failures do not stop the removal.
void InstallationProcess::RemoveRegistry(const RegistryModel& model) {
  WalkRegistry(model, true, [this](HalKey hkey, const RegistryKeyNode& key, const CQvsStringW& path) {
    HalKey handle = 0;
    if (m_halOut->RegOpenKey(hkey, path, kRegViewForce64, kRegModeWrite, &handle)) {
      for (int i = 0; i < key.GetChildCount(); ++i) {
        const Ref<RegistryNode> child = key.GetChild(i);
        if (child->IsValue() && !key.IsDefaultValue(child.get())) m_halOut->RegDeleteValue(handle, child->GetName());
      }
      if (key.GetDefaultValue()) m_halOut->RegDeleteValue(handle, CQvsStringW());
      m_halOut->RegCloseKey(handle);
    }
    bool empty = false;
    // A key that still holds values or subkeys from elsewhere is not empty and stays.
    if (m_halOut->RegKeyIsEmpty(hkey, path, kRegViewForce64, &empty) && empty) {
      m_halOut->RegDeleteKey(hkey, path, kRegViewForce64);
    }
    return true;
  });
}

// Fills the log's header fields from this run and writes the log to the target. The feature
// records must already be up to date in memory; InstallJournaled and Uninstall see to that before
// they call it.
bool InstallationProcess::WriteInstalledLog() {
  InstalledLog& log = m_controller.GetInstalledLog();
  const ProjectSettings& settings = m_controller.GetPackage().GetSettings();
  log.SetDailyBuild(false);
  log.SetOwner(GetCurrentUserName());
  log.SetProgramName(settings.GetProgramName());
  log.SetProgramVersion(settings.GetProgramVersion());
  log.SetInstalledForAllUsers(m_controller.IsForAnyone());
  log.SetTargetDir(m_controller.GetTargetFolder());
  // The licence accepted in this run; without one the installed product keeps its own.
  if (m_controller.GetEula()) log.SetEula(m_controller.GetEula());
  // A run without a language leaves the recorded one as it is.
  if (const uint16_t language = m_controller.GetLanguageId(); language != 0) {
    CQvsStringW name;
    GetLanguageName(language, &name);
    log.SetLanguage(language, name);
  }
  std::vector<uint8_t> bytes;
  log.WriteXml(&bytes);
  const CQvsStringW folder = m_controller.GetProductDataFolder();
  const CQvsStringW path = m_controller.GetInstalledLogPath();
  // Written beside and renamed, so an interrupted write never leaves half a log.
  const CQvsStringW fresh = path + kNewSuffix;
  // The order of the four steps matters. The sibling is noted before it is written, so that a
  // rollback knows to delete it, and it is placed only when it has been written in full. The chain
  // stops at the first step that fails.
  if (m_journal) {
    return m_journal->CreateFolder(folder) && m_journal->NoteSibling(path) && WriteBytesToFile(*m_halOut, bytes, fresh) &&
           m_journal->PlaceSibling(path);
  }
  return CreateDirectoryRecursive(*m_halOut, folder) && WriteBytesToFile(*m_halOut, bytes, fresh) &&
         m_halOut->MoveFileEx(fresh, path, platform::files::kMoveReplaceExisting);
}

// True stops the run before it has changed anything. A silent update skips the check. Otherwise
// the programs are first closed through their processes, and only if that does not succeed is the
// user asked to close them.
bool InstallationProcess::IsTargetInUse() {
  if (m_controller.GetOptions().updateSilently) return false;
  if (CloseProgramsInUse()) return false;
  while (IsAnyExecutableInUse(*m_halOut, m_controller.GetTargetFolder())) {
    InstallerPrompts* prompts = m_controller.GetPrompts();
    // Each yes leads to a new check in the loop condition. With nobody to ask, the first program
    // found in use ends the run.
    if (!m_events || !prompts || !prompts->AskRetryUninstall()) {
      WriteInstallLogBanner(u"A program of the installation folder is in use: " + m_controller.GetTargetFolder());
      return true;
    }
  }
  return false;
}

// True when no executable of the target folder is in use, either from the start or after closing
// the programs.
bool InstallationProcess::CloseProgramsInUse() {
  const std::vector<CQvsStringW> busy = FindExecutablesInUse(*m_halOut, m_controller.GetTargetFolder());
  if (busy.empty()) return true;
  std::vector<LockingProcessInfo> processes;
  for (const CQvsStringW& path : busy) {
    std::vector<LockingProcessInfo> holders;
    // If the holder of even one file cannot be found, nothing is closed: the processes are
    // collected for all files first, and the question goes to the user instead.
    if (!m_halOut->GetLockingProcesses(path, &holders) || holders.empty()) return false;
    processes.insert(processes.end(), holders.begin(), holders.end());
  }
  // Looked at once more after the closing, because a program may have stayed or started again.
  return CloseLockingApplications(*m_halOut, m_restart, processes) && !IsAnyExecutableInUse(*m_halOut, m_controller.GetTargetFolder());
}

// Removes the earlier products one after another and stops at the first that fails. Cleanup
// follows only a successful Remove, and its result then decides. This happens before BeginJournal,
// so the journal of this run does not record it here.
bool InstallationProcess::RemovePreviousInstallations() {
  for (const auto& previous : m_controller.GetPreviousInstallations()) {
    LogFeatureInstallStart(u"removal of " + previous->GetName());
    int result = previous->Remove([this] { return m_aborted.load(); });
    if (result == kRemoved) result = previous->Cleanup();
    LogFeatureInstallEnd(u"removal of " + previous->GetName(), result == kRemoved);
    if (result != kRemoved) return false;
  }
  return true;
}

// Opens the journal and puts a journaled access in place of the plain one, here and in the
// controller, so that steps that take it from either go through the journal. When the journal
// cannot be started, both keep the plain access and the caller must change nothing.
bool InstallationProcess::BeginJournal(const char16_t* kind) {
  m_plainHalOut = m_halOut;
  // The journal itself works on the plain access. On the journaled one its own writes would lead
  // back into the journal.
  m_journal = std::make_unique<InstallJournal>(m_plainHalOut, m_controller.GetHalIn());
  if (!m_journal->Begin(m_controller.GetProductDataFolder(), kind)) {
    m_journal.reset();
    return false;
  }
  const auto journaled = std::make_shared<JournaledHal>(m_plainHalOut, *m_journal);
  m_halOut = journaled;
  m_controller.SetHalOut(journaled);
  return true;
}

// Puts the plain access back and closes the journal. Finish or Rollback has to come first, because
// a journal closed without either is left for the next run to deal with.
void InstallationProcess::EndJournal() {
  if (!m_journal) return;
  CQvsStringW steps;
  steps.Format(u"The run's journal took %llu steps", static_cast<unsigned long long>(InstallJournal::GetStepCount()));
  WriteInstallLogLine(steps);
  // The plain access returns before the journal is destroyed, because the journaled one refers to
  // that journal.
  m_halOut = m_plainHalOut;
  m_controller.SetHalOut(m_plainHalOut);
  m_journal.reset();
}

// Does the preparation outside the journal, then the installation inside it, then what needs a
// finished product. False before BeginJournal leaves the steps done so far as they are; after it,
// the journaled changes are rolled back.
bool InstallationProcess::Install() {
  // Nothing is touched while a program of the installation is running.
  if (IsTargetInUse()) return false;
  const FeatureChanges changes = m_controller.GetFeatureChanges();
  if (m_events) m_events->OnPhase(0, m_totalSize);
  m_controller.SetMadeChanges();
  if (!RemovePreviousInstallations()) return false;
  m_controller.RunCustomActions(u"INSTALL-UNINSTPREV");
  // A fresh installation may start from an emptied folder.
  if (m_controller.GetNavigator().GetWizardMode() == kModeInstall) WipeOldInstallation();
  if (!InstallRedistributables()) return false;
  m_controller.RunCustomActions(u"INSTALL-REDIST");
  InstalledLog& log = m_controller.GetInstalledLog();
  // A copy of the log as it is in memory. InstallJournaled changes the records there, and the
  // journal brings back only what is on the target.
  std::vector<uint8_t> logBefore;
  log.WriteXml(&logBefore);
  if (!BeginJournal(u"install")) return false;
  const bool ok = InstallJournaled(m_controller.GetFeatureChanges());
  StopDownloads();
  // The hook is a local object of InstallJournaled and is gone after that call, so the pointer to
  // it must not stay.
  m_fileHook = nullptr;
  if (!ok) {
    // Back to what the target held before this run, the record in memory included.
    m_journal->Rollback();
    EndJournal();
    // Without an earlier installation the log stays empty after the reset; otherwise it is filled
    // again from the copy.
    log.Reset();
    if (m_controller.HasInstalledLog()) log.Load(logBefore);
    PublishSystemChanges();
    WriteInstallLogBanner(u"The installation was undone: the target holds what it held before the run");
    return false;
  }
  m_journal->Finish();
  EndJournal();
  PublishSystemChanges();
  // Saved after the commit, so a failure here is logged and leaves the installation standing.
  if (!m_controller.SavePreviousSettings()) WriteInstallLogBanner(u"Failed writing " + m_controller.GetPreviousSettingsPath());
  // A controller's display settings and its device package (nothing on a computer).
  const int mode = m_controller.GetNavigator().GetWizardMode();
  const bool closing = mode == kModeInstall || mode == kModeInstallOver;
  if (closing) ApplyControllerSettings(*m_halOut);
  if (closing && IsControllerPlatform(m_controller.GetTargetPlatform()))
    InstallDeviceCab(m_controller, *m_halOut, m_controller.GetProductDataFolder());
  return true;
}

// Carries out the part of an install that can be undone, in a fixed order: old entries out, new
// files staged, all files placed, new entries in, the log updated in memory, old files removed,
// the log written, and the commit last. False at any point leaves the undoing to Install.
bool InstallationProcess::InstallJournaled(const FeatureChanges& changes) {
  const std::vector<Ref<Feature>>& features = changes.install;
  InstalledLog& log = m_controller.GetInstalledLog();
  // A folder that cannot be made shows when the files are placed.
  m_journal->CreateFolder(m_controller.GetTargetFolder());
  // Features that go and do not come back under the same plain name. The list serves only the
  // message below; the removal itself works on changes.remove.
  std::vector<Ref<Feature>> stale;
  for (const Ref<Feature>& old : changes.remove) {
    bool again = false;
    for (const Ref<Feature>& f : features) again = again || f->GetPlainName() == old->GetPlainName();
    if (!again) stale.push_back(old);
  }
  if (features.empty() && stale.empty()) WriteInstallLogBanner(u"The installed features are up to date");
  // A shared file the installed product counts already is not counted again when placed again.
  std::set<std::u16string> counted;
  // Has to be read before the records of this run are committed to the log, since it must show
  // what was counted before.
  for (int i = 0; i < log.GetFeatureCount(); ++i) {
    std::vector<CQvsStringW> folders, files;
    std::vector<int> flags;
    CollectFeaturePaths(*log.GetFeature(i), &folders, &files, &flags);
    for (size_t f = 0; f < files.size(); ++f) {
      if (flags[f] & kFileFlagSharedDll) counted.insert(PathKey(files[f]));
    }
  }
  SharedDllHook hook(m_halOut, m_controller.GetOptions().purgeSharedData);
  hook.SetCounted(std::move(counted));
  m_fileHook = &hook;
  // What the features that go (or are installed again) have outside their files goes first; their
  // files stay in place until the new ones are.
  for (const Ref<Feature>& old : changes.remove) RemoveFeatureEntries(*old);
  m_controller.RunCustomActions(u"INSTALL-UNINST");

  StagedPlacement placement(m_halOut, *m_journal);
  InstalledFeatureRecorder recorder(log);
  // Pairs the feature as the package describes it with what its source contained. Shortcuts,
  // environment variables and associations are taken from the first, registry entries and feature
  // scripts from the second.
  struct Written {
    Ref<Feature> feature;
    Ref<Feature> payload;
  };
  std::vector<Written> written;
  // The estimator learns from the archive features first, then from each download in the order
  // its file completes; downloads are keyed by their place in the download list.
  std::vector<uint64_t> archiveSizes;
  for (const Ref<Feature>& f : m_fromArchive) {
    const int index = m_controller.GetArchive().FindEntry(f->GetName());
    archiveSizes.push_back(index >= 0 ? m_controller.GetArchive().GetEntry(index).contentSize : f->GetRequiredSpace());
  }
  std::map<int, uint64_t> downloadSizes;
  // The key is the index in m_toDownload, the same number that OnTransferStarted reports to the
  // estimator.
  for (size_t i = 0; i < m_toDownload.size(); ++i) downloadSizes[static_cast<int>(i)] = m_toDownload[i]->GetRequiredSpace();
  m_estimator.SetWork(archiveSizes, downloadSizes);
  std::unique_ptr<InstallTiming> timing;
  if (IsTimingLogEnabled()) timing = std::make_unique<InstallTiming>();
  // Stages one feature and remembers it for the registration below. The estimator's item is ended
  // on success and failure alike, but only an installed feature teaches it a size and a time.
  const auto installOne = [&](const Ref<Feature>& f, const CQvsStringW* downloaded) {
    if (timing) timing->FeatureStarted();
    m_estimator.BeginItem();
    Ref<Feature> payload;
    const bool installed = InstallFeature(f, placement, recorder, &payload, downloaded);
    if (installed) {
      if (timing) timing->FeatureDone(recorder.GetCurrentBytes());
      m_estimator.ItemDone(recorder.GetCurrentBytes());
    }
    m_estimator.EndItem();
    if (!installed) return false;
    written.push_back({f, payload});
    return true;
  };
  bool ok = true;
  // The transfers are started before the archive features are written, so that both overlap. Their
  // files wait in the queue until ProcessDownloads is called below.
  if (m_session) {
    if (m_controller.GetDownloadFolder().IsEmpty()) {
      WriteInstallLogBanner(u"The run has no folder for its downloads");
      ok = false;
    } else {
      m_session->Start(this);
    }
  }
  // The downloads run while the target's write speed is measured for the time-left estimate.
  if (ok) CalibrateEstimator(m_halOut, m_controller.GetTargetFolder(), m_estimator);
  for (const Ref<Feature>& f : m_fromArchive) {
    if (!ok || !installOne(f, nullptr)) {
      ok = false;
      break;
    }
  }
  m_controller.RunCustomActions(u"INSTALL-COPYFILES");
  if (ok && m_session) {
    DownloadCache& cache = m_controller.GetDownloadCache();
    ok = ProcessDownloads([&](const Ref<Feature>& f, const CQvsStringW& path) {
      if (!installOne(f, &path)) return false;
      // Each package is let go right after its feature is installed, so a run without room to keep
      // them does not hold them all to the end.
      if (!m_keepPackages) {
        cache.ReleaseDownload(path);
        return true;
      }
      // The installed payload is kept in the cache as the feature's local source.
      m_controller.GetFeatureSelection().Add(f->GetName(), kSourceLocalLzma, path, f->GetCompressedSize());
      KeepDownloads(cache, {f}, m_controller.GetFeatureSelection());
      return true;
    });
    if (!ok) WriteInstallLogBanner(u"The feature downloads did not all install");
    cache.Housekeep();
  }
  // Nothing keeps coming once the files are written or the run failed.
  StopDownloads();
  if (timing) timing->Finish();
  if (!ok || m_aborted) return false;
  // Every file of the run goes in place together.
  if (!placement.PlaceAll()) return false;
  // What each feature has outside its files.
  std::vector<Ref<Feature>> registered;
  for (const Written& w : written) {
    // Makes this feature's record the current one; the entries added below then belong to it.
    recorder.GetFeature(w.feature);
    const Ref<Feature> record = recorder.GetCurrentRecord();
    const RegistryModel& registry = *w.payload->GetRegistryModel();
    // In this loop a failed registry write ends the run. Language scripts and library
    // registrations that fail are reported, and the loop goes on.
    if (!WriteRegistry(registry)) {
      WriteInstallLogBanner(u"Failed writing the registry of " + w.feature->GetName());
      return false;
    }
    recorder.AddRegistry(registry);
    std::vector<Ref<Shortcut>> shortcuts;
    CreateFeatureShortcuts(m_controller, *w.feature, &shortcuts);
    for (const Ref<Shortcut>& sc : shortcuts) recorder.AddShortcut(sc);
    // Kept in the installed-product log, so that the uninstallation finds its scripts.
    for (int i = 0; i < w.payload->GetFeatureScriptCount(); ++i) record->AddFeatureScript(w.payload->GetFeatureScript(i));
    WriteEnvironmentAndAssociations(*w.feature, *record);
    RegisterLibraries(*record, true);
    // The language's script finds the feature's files in place.
    RunLanguageScript(*w.feature, true);
    registered.push_back(record);
  }
  if (m_aborted) return false;
  m_controller.RunCustomActions(u"INSTALL-REGISTRY");
  // Scripts with execution time 0 belong to the installation. They start after the loop, when all
  // features have been registered, not just their own.
  for (const Ref<Feature>& record : registered) RunFeatureScripts(*record, 0);
  m_controller.RunCustomActions(u"INSTALL-SCRIPT");
  // The installed-product log as the run leaves it: the new records in place of those replaced.
  recorder.Commit();
  // The old records must leave the log before RemoveFeatureFiles is called. That method keeps each
  // path still recorded in the log, so an old record left there would protect its own outdated
  // files.
  for (const Ref<Feature>& old : changes.remove) log.RemoveFeature(old);
  // What the system and later runs need of the product.
  ProductRegistration registration(m_controller);
  registration.SetJournal(m_journal.get());
  if (registration.NeedsKeptInstaller()) registration.WriteKeptInstaller();
  registration.WriteComputerCopyForDevice();
  registration.WriteUninstallEntry();
  registration.WriteInstallFiles();
  // Files of the earlier installation that no feature of this one records.
  std::vector<CQvsStringW> left;
  RemoveFeatureFiles(changes.remove, log, hook, &left);
  // A file that stays makes the whole run fail, and Install then puts the earlier version back.
  if (!left.empty()) {
    WriteInstallLogBanner(u"Files of the earlier installation could not be removed");
    return false;
  }
  if (m_aborted) return false;
  // The commit comes last because it turns a rollback into a finish. It is not tried when the log
  // could not be written.
  return WriteInstalledLog() && m_journal->Commit();
}

// Takes back what a feature has outside its files. The feature's scripts are run first and its
// libraries are unregistered next, before registry entries and shortcuts go. Failures are not
// returned, so a removal goes on past them.
void InstallationProcess::RemoveFeatureEntries(const Feature& installed) {
  RunFeatureScripts(installed, 1);
  RegisterLibraries(installed, false);
  RunLanguageScript(installed, false);
  RemoveRegistry(*installed.GetRegistryModel());
  DeleteFeatureShortcuts(m_controller, installed);
  RemoveEnvironment(installed);
  RemoveAssociations(installed);
}

// Moves the files of the given records aside through the journal and schedules their folders for
// after the commit. Paths that `keep` still records stay, and an empty log keeps none. Files that
// cannot be moved are added to `left`, and the caller decides what that means.
void InstallationProcess::RemoveFeatureFiles(const std::vector<Ref<Feature>>& records, const InstalledLog& keep, FileHook& hook,
                                             std::vector<CQvsStringW>* left) {
  std::set<std::u16string> kept;
  for (int i = 0; i < keep.GetFeatureCount(); ++i) {
    std::vector<CQvsStringW> folders, files;
    CollectFeaturePaths(*keep.GetFeature(i), &folders, &files);
    for (const CQvsStringW& p : folders) kept.insert(PathKey(p));
    for (const CQvsStringW& p : files) kept.insert(PathKey(p));
  }
  std::set<std::u16string> emptied;
  std::set<std::u16string> done;  // a path two features record is removed (and uncounted) once
  for (const Ref<Feature>& record : records) {
    std::vector<CQvsStringW> folders, files;
    std::vector<int> flags;
    CollectFeaturePaths(*record, &folders, &files, &flags);
    for (size_t i = 0; i < files.size(); ++i) {
      // Three tests pass over a file: another record still owns it, it lies outside the target
      // folder, or an earlier record has handled it. The set insertion stands last, so only files
      // that pass the first two are marked as done.
      const CQvsStringW& file = files[i];
      // Only what lies below the recorded installation folder is ever deleted.
      if (kept.count(PathKey(file)) || !IsBelowTargetFolder(file) || !done.insert(PathKey(file)).second) continue;
      // What a run of an older installer left beside it goes too: its new copy, and the file it
      // had moved aside when nothing took its place. (A file that is there moves aside itself
      // below, over any such copy.)
      if (m_halOut->Exists(file + kNewSuffix, nullptr)) m_journal->AfterCommitDelete(file + kNewSuffix);
      if (!m_halOut->Exists(file, nullptr) && m_halOut->Exists(file + kOldSuffix, nullptr)) m_journal->AfterCommitDelete(file + kOldSuffix);
      // Tells the hook the flags of this file before it is asked about it; both calls of MayRemove
      // for the file depend on that.
      hook.Begin(flags[i]);
      if (!hook.MayRemove(file, false)) {
        // A shared file that other products still count stays for them.
        hook.MayRemove(file, true);
        continue;
      }
      if (m_events) m_events->OnBytes(file, 0);
      if (!m_journal->RemoveFile(file)) {
        WriteInstallLogBanner(u"Cannot remove " + file);
        left->push_back(file);
        continue;
      }
      // The call with true follows only once the file has been moved. A file that could not be
      // moved was given the call with false alone, so its shared count is left for a later
      // attempt.
      hook.MayRemove(file, true);
      // Collects the folders above the file up to the target folder, which is not below itself and
      // so ends the loop. With the target "/opt/app", the file "/opt/app/a/b/x.txt" adds
      // "/opt/app/a/b" and "/opt/app/a".
      for (CQvsStringW folder = ParentOf(file); IsBelowTargetFolder(folder); folder = ParentOf(folder)) {
        emptied.insert(PathKey(folder));
      }
    }
    // Recorded folders are added on their own account, so that one without any files goes too.
    for (const CQvsStringW& folder : folders) {
      if (!kept.count(PathKey(folder)) && IsBelowTargetFolder(folder)) emptied.insert(PathKey(folder));
    }
  }
  // Deepest first, so that a folder is tried after everything below it.
  std::vector<std::u16string> order(emptied.begin(), emptied.end());
  std::stable_sort(order.begin(), order.end(), [](const std::u16string& a, const std::u16string& b) {
    // More slashes mean deeper: "/opt/app/a/b" has four and comes before "/opt/app/a" with three.
    // The journal keeps this order and removes only empty folders, so a parent tried first would
    // stay.
    return std::count(a.begin(), a.end(), u'/') > std::count(b.begin(), b.end(), u'/');
  });
  for (const std::u16string& folder : order) m_journal->AfterCommitRemoveFolder(CQvsStringW(std::u16string_view(folder)));
}

// Starts the scripts of a feature that are meant for the given time: this file passes 0 after an
// installation and 1 before a removal. Without script steps nothing is started.
void InstallationProcess::RunFeatureScripts(const Feature& feature, int executionTime) {
  InstallerScriptSteps* steps = m_controller.GetScriptSteps();
  if (!steps) return;
  for (int i = 0; i < feature.GetFeatureScriptCount(); ++i) {
    const Ref<FeatureScript> script = feature.GetFeatureScript(i);
    // The script text names the custom action that carries the script.
    if (script->executionTime == executionTime) steps->RunFeatureScriptAction(script->script);
  }
}

bool InstallationProcess::InstallRedistributables() {
  InstallerScriptSteps* steps = m_controller.GetScriptSteps();
  // Results 0 and 1 both let the run go on, and 1 also notes that a restart is needed. Without
  // script steps there is nothing to install, which counts as 0.
  const int result = steps ? steps->InstallRedistributables() : 0;
  if (result == 1) m_rebootRequired = true;
  return result == 0 || result == 1;
}

// Writes the variables and associations of `feature` and adds to `record` those that were really
// written. A later removal works from the record, so it does not touch what this run failed to
// set.
void InstallationProcess::WriteEnvironmentAndAssociations(const Feature& feature, Feature& record) {
  const auto expand = [this](const CQvsStringW& text, CQvsStringW* result) { return m_controller.ExpandVariables(text, result); };
  for (int i = 0; i < feature.GetEnvironmentVarCount(); ++i) {
    const EnvironmentVar& variable = *feature.GetEnvironmentVar(i);
    if (const Ref<EnvironmentVar> written = WriteEnvironmentVar(*m_halOut, variable, m_controller.IsForAnyone(), expand)) {
      record.AddEnvironmentVar(written);
    }
  }
  // Gives the associations their real paths, with forward slashes only. A path that cannot be
  // expanded is reported back as false.
  const auto resolve = [this](const CQvsStringW& text, CQvsStringW* path) {
    if (!m_controller.ExpandVariables(text, path)) return false;
    path->Replace(u'\\', u'/');
    return true;
  };
  for (int i = 0; i < feature.GetFileAssociationCount(); ++i) {
    const Ref<FileAssociation> association = feature.GetFileAssociation(i);
    // The journal is passed along because association files are not written through m_halOut, so
    // the journaled access would not record them.
    if (WriteFileAssociation(*association, IsUserAdmin(), resolve, m_journal.get())) {
      record.AddFileAssociation(association->Clone());
      m_associationsChanged = true;
    }
  }
}

void InstallationProcess::RemoveEnvironment(const Feature& record) {
  for (int i = 0; i < record.GetEnvironmentVarCount(); ++i) {
    const EnvironmentVar& variable = *record.GetEnvironmentVar(i);
    // A variable recorded without RemoveOnUninst stays.
    if (variable.repInUpgrade) RemoveEnvironmentVar(*m_halOut, variable, m_controller.IsForAnyone());
  }
}

void InstallationProcess::RemoveAssociations(const Feature& record) {
  for (int i = 0; i < record.GetFileAssociationCount(); ++i) {
    RemoveFileAssociation(*record.GetFileAssociation(i), IsUserAdmin(), m_journal.get());
    m_associationsChanged = true;
  }
}

// Makes the changed environment and associations known to the system. It is called after
// EndJournal on success and after a rollback alike, because both can leave the system's view out
// of date.
void InstallationProcess::PublishSystemChanges() {
  // Environment variables and associations belong to a computer target only.
  if (!m_controller.IsTargetWindows()) return;
  // A journal put back or finished may have changed association files too.
  if (m_controller.DidRecoveryChangeLocalFiles()) m_associationsChanged = true;
  for (const int scope : {kScopeUser, kScopeMachine}) PublishEnvironment(*m_halOut, scope);
  if (m_associationsChanged) RefreshAssociationDatabases(IsUserAdmin());
  // Cleared so that a later call rebuilds the databases only after new changes.
  m_associationsChanged = false;
}

// Registers or unregisters those recorded files that carry the self-register flag. It works on the
// record, so on installation it has to follow the placing of the files.
void InstallationProcess::RegisterLibraries(const Feature& record, bool doRegister) {
  std::vector<CQvsStringW> folders, files;
  std::vector<int> flags;
  for (int i = 0; i < record.GetRootFolderCount(); ++i) CollectPaths(*record.GetRootFolder(i), CQvsStringW(), &folders, &files, &flags);
  for (size_t i = 0; i < files.size(); ++i) {
    if (flags[i] & kFileFlagSelfRegister) RegisterLibrary(files[i], doRegister);
  }
}

void InstallationProcess::RegisterLibrary(const CQvsStringW& path, bool doRegister) {
  // A failure is shown through the events and does not stop the run.
  if (!RegisterLibraryLogged(*m_halOut, path, doRegister) && m_events) m_events->ReportRegistrationError(path, doRegister);
}

// Removes the product that the log records. It ends in one of three ways: all gone and committed,
// partly gone with the rest still recorded, or rolled back. Without a usable log the work goes to
// UninstallWithoutLog.
bool InstallationProcess::Uninstall() {
  InstalledLog& log = m_controller.GetInstalledLog();
  if (!m_controller.HasInstalledLog()) return UninstallWithoutLog();
  if (m_events) m_events->OnPhase(5, m_totalSize);
  if (IsTargetInUse()) return false;
  m_controller.SetMadeChanges();
  if (!BeginJournal(u"uninstall")) return false;
  SharedDllHook hook(m_halOut, m_controller.GetOptions().purgeSharedData);
  // A list of its own, because the records are taken out of the log below while the features are
  // still needed.
  std::vector<Ref<Feature>> features;
  for (int i = 0; i < log.GetFeatureCount(); ++i) features.push_back(log.GetFeature(i));
  for (const Ref<Feature>& f : features) {
    LogFeatureInstallStart(u"removal of " + f->GetPlainName());
    RemoveFeatureEntries(*f);
  }
  std::vector<CQvsStringW> left;
  // The empty log as second record means that no path is protected: each feature of the product
  // goes.
  RemoveFeatureFiles(features, InstalledLog(), hook, &left);
  RemoveRegistry(*log.GetSharedRegistry());
  for (const Ref<Feature>& f : features) log.RemoveFeature(f);
  bool ok = true;
  if (!left.empty()) {
    // What stayed remains recorded, so that a later uninstallation finds and removes it.
    std::set<std::u16string> stayed;
    for (const CQvsStringW& path : left) stayed.insert(PathKey(path));
    InstalledFeatureRecorder recorder(log);
    for (const Ref<Feature>& f : features) {
      std::vector<CQvsStringW> folders, files;
      std::vector<int> flags;
      CollectFeaturePaths(*f, &folders, &files, &flags);
      bool any = false;
      for (size_t i = 0; i < files.size(); ++i) {
        // Only files that could not be moved enter the new record. The feature's record is opened
        // at the first such file, so a feature that is wholly gone gets none.
        if (!stayed.count(PathKey(files[i]))) continue;
        if (!any) recorder.GetFeature(f);
        any = true;
        recorder.AddFilePath(files[i], flags[i]);
      }
    }
    recorder.Commit();
    // The partial removal is committed like a full one, together with a log that lists only the
    // rest. The run still reports failure, because the product is not wholly gone.
    ok = WriteInstalledLog() && m_journal->Commit();
    if (ok) m_journal->Finish();
    else m_journal->Rollback();
    EndJournal();
    PublishSystemChanges();
    WriteInstallLogBanner(u"Not everything of the product could be removed; what stayed is still recorded for the next uninstallation");
    return false;
  }
  ProductRegistration registration(m_controller);
  registration.SetJournal(m_journal.get());
  registration.DeleteUninstallEntry();
  registration.DeleteInstallFiles();
  // The log itself is moved aside under the journal, so a rollback brings it back along with the
  // files it lists.
  ok = m_journal->RemoveFile(m_controller.GetInstalledLogPath()) && ScheduleProductRemoval(registration);
  // Commit is tried only when all steps before it succeeded, and a failed commit is rolled back
  // like any other failure.
  if (!ok || !m_journal->Commit()) {
    m_journal->Rollback();
    EndJournal();
    PublishSystemChanges();
    return false;
  }
  m_journal->Finish();
  EndJournal();
  // What the user chose to wipe goes once the product is gone (nothing of it can come back).
  if (m_controller.WillWipeOldInstallation()) {
    WipeOldInstallation();
    m_halOut->RemoveDirectory(m_controller.GetTargetFolder());
  }
  PublishSystemChanges();
  return true;
}

// Records in the journal what is to be deleted after the commit; nothing is deleted here. In each
// statement the new call stands before "&& ok", so one failed record does not keep the others from
// being tried.
bool InstallationProcess::ScheduleProductRemoval(ProductRegistration& registration) {
  // The previous settings lie on this computer; the user's own copy in its own folders.
  bool ok = m_journal->AfterCommitDelete(m_controller.GetPreviousSettingsPath(), kSideLocal);
  const CQvsStringW own = m_controller.GetOwnPreviousSettingsPath();
  ok = m_journal->AfterCommitDelete(own, kSideLocal) && ok;
  CQvsStringW folder = ParentOf(own);
  // Climbs at most three levels from the user's settings file. The nearest folder is recorded
  // first, and since the order is kept, each can be empty by the time its parent is tried.
  for (int level = 0; level < 3 && !folder.IsEmpty(); ++level, folder = ParentOf(folder)) {
    ok = m_journal->AfterCommitRemoveFolder(folder, kSideLocal) && ok;  // only when empty
  }
  ok = registration.ScheduleProductDataRemoval(*m_journal) && ok;
  // The installation folder goes when it is empty; user files in it keep it.
  return m_journal->AfterCommitRemoveFolder(m_controller.GetTargetFolder()) && ok;
}

// Handles a product without a usable log. Either nothing is there and the run succeeds at once, or
// traces without a log are removed, or a damaged log is used as far as it can be read. In the last
// case, files that remain are listed for the user and the run reports failure.
bool InstallationProcess::UninstallWithoutLog() {
  ProductRegistration registration(m_controller);
  const bool damaged = m_controller.IsInstalledLogDamaged();
  // A damaged log, an uninstall entry or a product data folder each count as a trace. Only when
  // all three are absent is the run over without a journal.
  if (!damaged && !registration.HasUninstallEntry() && !m_halOut->Exists(m_controller.GetProductDataFolder(), nullptr)) {
    WriteInstallLogLine(u"Nothing of the product is installed: there is nothing to remove");
    // What an earlier run left half done is whole again; the shell files say so too.
    PublishSystemChanges();
    return true;
  }
  if (m_events) m_events->OnPhase(5, m_totalSize);
  if (IsTargetInUse()) return false;
  m_controller.SetMadeChanges();
  if (!BeginJournal(u"uninstall")) return false;
  std::vector<CQvsStringW> left;
  if (damaged) {
    // What the damaged log still lists, below the folder it names.
    const InstalledLog& partial = m_controller.GetDamagedInstalledLog();
    std::vector<Ref<Feature>> features;
    for (int i = 0; i < partial.GetFeatureCount(); ++i) features.push_back(partial.GetFeature(i));
    for (const Ref<Feature>& f : features) RemoveFeatureEntries(*f);
    SharedDllHook hook(m_halOut, m_controller.GetOptions().purgeSharedData);
    RemoveFeatureFiles(features, InstalledLog(), hook, &left);
    RemoveRegistry(*partial.GetSharedRegistry());
  }
  registration.SetJournal(m_journal.get());
  registration.DeleteUninstallEntry();
  registration.DeleteInstallFiles();
  // The chain ends with the commit, so any step that fails before it leads to the rollback below.
  const bool ok = m_journal->RemoveFile(m_controller.GetInstalledLogPath()) && ScheduleProductRemoval(registration) &&
                  m_journal->Commit();
  if (!ok) {
    m_journal->Rollback();
    EndJournal();
    PublishSystemChanges();
    return false;
  }
  m_journal->Finish();
  EndJournal();
  PublishSystemChanges();
  if (!damaged) {
    WriteInstallLogLine(u"What an earlier run left of the product was removed");
    return true;
  }
  // Files the damaged log no longer names cannot be told from the user's own: the user decides.
  std::vector<CQvsStringW> remaining = left;
  ListFilesBelow(*m_halOut, m_controller.GetTargetFolder(), &remaining);
  // With no file left below the target folder nothing is in doubt, and the damaged log no longer
  // matters.
  if (remaining.empty()) return true;
  CQvsStringW text = u"The record of the installed files was damaged. These files were left in " + m_controller.GetTargetFolder() +
                     u"; delete those that belong to the product to finish its removal:";
  for (const CQvsStringW& path : remaining) text += u"\n" + path;
  WriteInstallLogBanner(text);
  // Printed as well as logged, because the list asks the user to act.
  PrintLine(text);
  return false;
}

// Removes what this computer keeps for a controller installation. It uses no journal and leaves
// the controller itself alone. Success is judged by the result: the product data folder must be
// gone from this computer afterwards.
bool InstallationProcess::UninstallForMobile() {
  ProductRegistration registration(m_controller);
  registration.RemoveProductData();
  registration.DeleteUninstallEntry();
  const CQvsStringW folder = m_controller.GetTargetProductDataFolder();
  if (m_controller.GetHalIn()->Exists(folder, nullptr)) {
    WriteInstallLogBanner(u"Not everything of the controller installation could be removed from " + folder);
    return false;
  }
  return true;
}

}  // namespace instlogic
