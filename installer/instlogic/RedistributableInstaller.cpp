/*
 * Works out which redistributables the chosen features and custom actions need, checks which are
 * present and installs the missing ones. LoadCatalog() fills m_catalogue and registers where each
 * item comes from, and RefreshOnlineData() may renew both. CollectRequiredRedists() then fills
 * m_required and RunChecks() fills m_results; HasMissingRedists(), CheckResults() and InstallAll()
 * read these two, so they come last. InstallAll() unpacks one item after another into a temporary
 * folder and runs its "setup.lua", here or through the elevated helper. The three collections are
 * keyed by the plain name.
 */
#include "RedistributableInstaller.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "BulletinAddress.h"
#include "DownloadSession.h"
#include "EntryDecoders.h"
#include "FilePlacement.h"
#include "HttpDownloader.h"
#include "HalFileHelpers.h"
#include "InstallLogLines.h"
#include "InstallerScriptHost.h"
#include "PathHelpers.h"
#include "PayloadFiles.h"
#include "Platforms.h"
#include "Sha1.h"
#include "TargetVariables.h"
#include "UpdatePatcher.h"
#include "XmlReader.h"
#include "utf.h"

namespace instlogic {
namespace {

constexpr const char16_t* kCatalogueEntry = u"ExtraData/Redist/RedistInfo";

// One "RedistInfo.xml": a Redistributable element with its Dependency children.
class RedistInfoHandler : public XmlElementHandler {
 public:
  bool OnStartElement(const XmlTextRange& name, const XmlAttributeList& attributes, const CQvsStringW& text) override {
    if (name.EqualsNoCase("Redistributable")) {
      auto item = std::make_shared<Redistributable>();
      // Attributes may come in any order and case. For IsWebInstaller, "No" is the one value that
      // means no; an empty value counts as yes.
      for (const XmlAttribute& a : attributes) {
        if (a.name.EqualsNoCase("Name")) item->SetName(a.value);
        else if (a.name.EqualsNoCase("FullName")) item->SetFullName(a.value);
        else if (a.name.EqualsNoCase("ShortName")) item->SetShortName(a.value);
        else if (a.name.EqualsNoCase("IsWebInstaller")) item->SetWebInstaller(a.value.CompareNoCase(u"No") != 0);
        else if (a.name.EqualsNoCase("TargetPlatforms")) item->SetPlatforms(PlatformMaskFromList(a.value));
      }
      // An item without a plain name could not be found again, since the catalogue is keyed by it.
      // A missing full name is noticed at the closing tag.
      if (attributes.size() < 2 || item->GetPlainName().IsEmpty()) return false;
      m_current = item;
      m_items.push_back(item);
    } else if (name.EqualsNoCase("Dependency") && m_current) {
      // Belongs to the Redistributable element still open; outside of one, m_current is null and
      // the element is ignored.
      m_current->AddDependency(text);
    }
    return true;
  }
  bool OnEndElement(const XmlTextRange& name) override {
    if (!name.EqualsNoCase("Redistributable")) return true;
    // Clearing m_current afterwards keeps later Dependency elements from landing on a finished
    // item, which lives on in m_items.
    const bool ok = m_current && !m_current->GetFullName().IsEmpty();
    m_current.reset();
    return ok;
  }
  std::vector<Ref<Redistributable>> m_items;

 private:
  Ref<Redistributable> m_current;
};

// Between the payload writer and the target: notes the SHA-1 of "setup.lua" at the top of the
// folder as the payload hands it over, so the elevated helper can be told what it must run.
class SetupDigestTap : public PayloadOutput {
 public:
  // `next` is held by reference and has to outlive the tap. Calls are passed on unchanged, so the
  // tap does not alter what is written.
  SetupDigestTap(PayloadOutput& next, const CQvsStringW& setupPath) : m_next(next), m_setupPath(setupPath) {}
  bool CreateFolder(const ContentNode& node, const CQvsStringW& path) override { return m_next.CreateFolder(node, path); }
  bool CreateFile(const ContentNode& node, const CQvsStringW& path) override {
    // Decided anew for each file, so other files pass by unhashed. A fresh Sha1 is begun on a
    // match; should the path come twice, the later content gives the digest.
    m_hashing = SamePath(path);
    if (m_hashing) m_sha = Sha1();
    return m_next.CreateFile(node, path);
  }
  bool Write(uint32_t count, const uint8_t* bytes) override {
    if (m_hashing) m_sha.Update(count, bytes);
    return m_next.Write(count, bytes);
  }
  bool Close() override {
    // SHA-1 has 20 bytes, so the digest is 40 hex digits. It stays empty when "setup.lua" never
    // came through.
    if (m_hashing) m_digest = m_sha.FinalHex(20);
    m_hashing = false;
    return m_next.Close();
  }
  const CQvsStringW& Digest() const { return m_digest; }

 private:
  // Separators are made equal on copies first, so "a\setup.lua" and "a/setup.lua" are the same
  // file.
  bool SamePath(const CQvsStringW& path) const {
    CQvsStringW a(path), b(m_setupPath);
    a.Replace(u'\\', u'/');
    b.Replace(u'\\', u'/');
    return a == b;
  }
  PayloadOutput& m_next;
  CQvsStringW m_setupPath;
  Sha1 m_sha;
  bool m_hashing = false;
  CQvsStringW m_digest;
};

// Reads the catalogue entry and joins three sources by folder and name: the description, the check
// script and the package's own item. On failure `catalogue` is left empty, so pass one that may be
// lost.
bool ReadCatalogue(InstallerController& controller, std::map<std::u16string, Ref<Redistributable>>* catalogue) {
  catalogue->clear();
  PayloadFiles files;
  if (!ReadPayloadEntry(controller, kCatalogueEntry, &files)) return false;
  // "Redistributables/<folder>/RedistInfo.xml" and ".../Check.lua" (any case).
  std::map<std::u16string, CQvsStringW> scripts;  // folder -> check script
  // Descriptions and scripts are collected apart and joined afterwards, because the files of a
  // folder may come in either order.
  std::map<std::u16string, Ref<Redistributable>> byFolder;
  for (const auto& [path, bytes] : files.Files()) {
    std::u16string folder;
    CQvsStringW file;
    if (!SplitCatalogPath(path, u"Redistributables", &folder, &file)) continue;
    if (file == CQvsStringW(u"RedistInfo.xml")) {
      RedistInfoHandler handler;
      XmlReader reader;
      if (!reader.SetInput(bytes.data(), bytes.size()) || !reader.Parse(handler)) return false;
      // One item per folder: should a description hold several, the last one stands.
      for (const Ref<Redistributable>& item : handler.m_items) byFolder[folder] = item;
    } else if (file.CompareNoCase(u"Check.lua") == 0) {
      scripts[folder] = CQvsStringW(std::u16string_view(platform::text::U16(bytes)));
    }
  }
  for (const auto& [folder, item] : byFolder) {
    if (const auto script = scripts.find(folder); script != scripts.end()) item->SetScript(script->second);
    // Digest, size, address and version come from the package, not from the description. An item
    // the package does not list stays in the catalogue without them.
    if (const Ref<Feature> packageItem = controller.GetPackage().FindItemByPath(u"ExtraData/Redist/" + item->GetPlainName())) {
      item->SetDigest(packageItem->GetDigest());
      item->SetCompressedSize(packageItem->GetCompressedSize());
      item->SetUrl(packageItem->GetUrl());
      item->SetVersion(packageItem->GetVersion());
    }
    (*catalogue)[std::u16string(item->GetPlainName().View())] = item;
  }
  return true;
}

}  // namespace

RedistributableInstaller::RedistributableInstaller(InstallerController& controller)
    : m_controller(controller), m_helper(std::make_unique<ElevatedHelperClient>(controller)) {}

RedistributableInstaller::~RedistributableInstaller() = default;

bool RedistributableInstaller::LoadCatalog() {
  if (!ReadCatalogue(m_controller, &m_catalogue)) return false;
  // Sources are registered for the whole catalogue, before it is known what is required; IsReady()
  // later looks up the required names among them.
  for (const auto& [name, item] : m_catalogue) RegisterSource(*item);
  return true;
}

// Prefers the archive's own entry and falls back to a download below the project's primary
// address. With neither, no source is added, and IsReady() stays false while the item is required.
void RedistributableInstaller::RegisterSource(const Redistributable& redist) {
  const CQvsStringW name = redist.GetPlainName();
  const CQvsStringW entry = u"ExtraData_Redist_" + name;
  FeatureSelection& selection = m_controller.GetFeatureSelection();
  if (m_controller.GetArchive().FindEntry(entry) >= 0) {
    selection.Add(SourceName(name), kSourceArchiveEntry, entry, redist.GetCompressedSize());
    return;
  }
  CQvsStringW base = m_controller.GetPackage().GetSettings().GetRedistributablesPrimaryUrl();
  if (base.IsEmpty()) return;
  // The address is not empty here, so the last character exists. A base ending in "redist" becomes
  // "redist/" before the file name is added.
  if (base.GetAt(base.GetLength() - 1) != u'/') base += u'/';
  selection.Add(SourceName(name), kSourceDownload, base + GetPayloadArchiveName(redist, false), redist.GetCompressedSize());
}

void RedistributableInstaller::RefreshOnlineData() {
  const Ref<Feature> catalogueItem = m_controller.GetPackage().FindItemByPath(kCatalogueEntry);
  // Without a changed catalogue item the catalogue from LoadCatalog() still holds.
  if (!catalogueItem || catalogueItem->GetUpdateState() != kFeatureChanged) return;
  // Read into a map of its own, since ReadCatalogue() clears what it is given: after a failure the
  // present catalogue is still whole.
  std::map<std::u16string, Ref<Redistributable>> fresh;
  if (!ReadCatalogue(m_controller, &fresh)) {
    WriteInstallLogBanner(u"The updated redistributables of the package cannot be read");
    return;
  }
  FeatureSelection& selection = m_controller.GetFeatureSelection();
  for (const auto& [name, record] : fresh) {
    const auto current = m_catalogue.find(name);
    // A name not known before counts as changed, as does a different digest; the case of the hex
    // digits does not matter.
    const bool changed = current == m_catalogue.end() || current->second->GetDigest().CompareNoCase(record->GetDigest().c_str()) != 0;
    const CQvsStringW plain = record->GetPlainName();
    const Ref<Feature> item = m_controller.GetPackage().FindItemByPath(SourceName(plain));
    // The old source is removed before the new one is added, because InstallOne() goes by the
    // first source it finds. A changed item without a web address keeps the source it has, or gets
    // one from RegisterSource().
    if (changed && item && IsWebAddress(item->GetUrl())) {
      // The archive's copy is older than the published one.
      selection.Remove(SourceName(plain));
      selection.Add(SourceName(plain), kSourceDownload, item->GetUrl(), item->GetCompressedSize());
      WriteInstallLogLine(u"The redistributable " + plain + u" comes from " + item->GetUrl());
    } else if (!selection.Contains(SourceName(plain))) {
      RegisterSource(*record);
    }
    // Done for unchanged items too. Names missing from the new catalogue keep their old record.
    m_catalogue[name] = record;
  }
}

// True when nothing is required. It tells that a source is known, not that a download has
// succeeded.
bool RedistributableInstaller::IsReady() const {
  const FeatureSelection& selection = m_controller.GetFeatureSelection();
  return std::all_of(m_required.begin(), m_required.end(), [&](const std::u16string& name) {
    return selection.Contains(SourceName(CQvsStringW(std::u16string_view(name))));
  });
}

// Together with GetNextRequired() this walks the required names in sorted order, the caller
// holding nothing but the last name.
bool RedistributableInstaller::GetFirstRequired(CQvsStringW* name) const {
  if (m_required.empty()) return false;
  *name = CQvsStringW(std::u16string_view(*m_required.begin()));
  return true;
}

bool RedistributableInstaller::GetNextRequired(const CQvsStringW& previous, CQvsStringW* name) const {
  // Finds the first name greater than `previous`, so the walk goes on even if that name is no
  // longer in the set.
  const auto next = m_required.upper_bound(std::u16string(previous.View()));
  if (next == m_required.end()) return false;
  *name = CQvsStringW(std::u16string_view(*next));
  return true;
}

void RedistributableInstaller::Abort() {
  // Set before the lock is taken. Download() looks at the flag again under the same lock, so it
  // creates no downloader once an abort has passed here, and one that exists already is told to
  // stop.
  m_aborted = true;
  std::lock_guard<std::mutex> guard(m_downloadLock);
  if (m_downloader) m_downloader->AbortAll();
}

// Runs the `check` function of each catalogue script in a script host of its own. An item whose
// script does not load or gives fewer than two values gets no result: IsRedistInstalled() then
// takes it as missing, and CheckResults() passes over it.
void RedistributableInstaller::RunChecks() {
  m_results.clear();
  for (const auto& [name, item] : m_catalogue) {
    InstallerScriptHost host(m_controller);
    if (!host.LoadScriptText(item->GetScript())) continue;
    std::vector<CQvsStringW> results;
    if (!CallScriptFunction(host, u"check", {}, 2, &results) || results.size() < 2) continue;
    RedistCheckResult result;
    const std::string code = platform::text::U8(results[0].View());
    char* end = nullptr;
    const long value = std::strtol(code.c_str(), &end, 10);
    // The whole text must be a number: "1" gives 1 and "-2" gives -2, but "1x" and an empty text
    // give 0. Code 1 means present, and negative codes are what CheckResults() reports.
    result.code = !code.empty() && end && *end == '\0' ? static_cast<int>(value) : 0;
    result.text = results[1];
    m_results[name] = result;
    WriteInstallLogLine(u"Redistributable " + item->GetPlainName() + (result.code == 1 ? u" is present" : u" is missing"));
  }
}

bool RedistributableInstaller::IsRedistInstalled(const CQvsStringW& name) const {
  const auto found = m_results.find(std::u16string(name.View()));
  return found != m_results.end() && found->second.code == 1;
}

// Looks for the most negative code among the required items and returns false with its name. Codes
// -1, 1 and -3 yield the third item; between equal codes the first in name order stays. `name` is
// untouched when the result is true.
bool RedistributableInstaller::CheckResults(CQvsStringW* name) const {
  bool ok = true;
  int lowest = 0;
  for (const std::u16string& required : m_required) {
    const auto found = m_results.find(required);
    if (found == m_results.end()) continue;
    if (found->second.code < 0 && (ok || found->second.code < lowest)) {
      ok = false;
      lowest = found->second.code;
      *name = CQvsStringW(std::u16string_view(required));
    }
  }
  return ok;
}

Ref<Redistributable> RedistributableInstaller::FindRedist(const CQvsStringW& name) const {
  const auto found = m_catalogue.find(std::u16string(name.View()));
  return found == m_catalogue.end() ? nullptr : found->second;
}

CQvsStringW RedistributableInstaller::GetRedistDigest(const CQvsStringW& name) const {
  const Ref<Redistributable> item = FindRedist(name);
  return item ? item->GetDigest() : CQvsStringW();
}

void RedistributableInstaller::Collect(const CQvsStringW& name, std::set<std::u16string>* visiting) {
  const Ref<Redistributable> item = FindRedist(name);
  const std::u16string key(name.View());
  // Names the catalogue lacks are passed over without an error, and a name already visited ends
  // the recursion.
  if (!item || visiting->count(key)) return;
  int32_t type = 0;
  m_controller.GetHalIn()->GetDeviceType(&type, false);
  // An item that does not apply to this computer is dropped before its dependencies are looked at,
  // so they are not required on its account.
  if (!IsPlatformInMask(item->GetPlatforms(), PlatformFromDeviceType(type))) return;
  // Marked before the recursion: if A needs B and B needs A, the second visit to A returns at
  // once.
  visiting->insert(key);
  for (int i = 0; i < item->GetDependencyCount(); ++i) Collect(item->GetDependency(i), visiting);
  // m_required sorts by name, so the order of insertion is lost; BuildInstallOrder() has to work
  // out the sequence again.
  m_required.insert(key);
}

// Returns how many redistributables are required, including those already present. It starts from
// an empty set, so it can be called again when the selection changes.
int RedistributableInstaller::CollectRequiredRedists() {
  m_required.clear();
  if (m_controller.GetNavigator().GetWizardMode() == 8) return 0;
  // Shared by features and custom actions, so a redistributable named by several of them is
  // followed once.
  std::set<std::u16string> visiting;
  for (const Ref<Feature>& feature : m_controller.GetFeatureChanges().install)
    for (int i = 0; i < feature->GetRedistCount(); ++i) Collect(feature->GetRedistName(i), &visiting);
  CQvsStringArray names;
  if (m_controller.GetPackage().GetAllSequencedCustomActions(&names)) {
    for (const CQvsStringW& actionName : names) {
      const Ref<CustomAction> action = m_controller.GetPackage().FindCustomAction(actionName);
      if (!action) continue;
      for (int i = 0; i < action->GetRedistCount(); ++i) Collect(action->GetRedistName(i), &visiting);
    }
  }
  return static_cast<int>(m_required.size());
}

// An item without a check result counts as missing, so RunChecks() has to come first.
bool RedistributableInstaller::HasMissingRedists() const {
  return std::any_of(m_required.begin(), m_required.end(),
                     [this](const std::u16string& n) { return !IsRedistInstalled(CQvsStringW(std::u16string_view(n))); });
}

// In each round the first name whose dependencies are already in `order` is moved over. For A, B
// and C with A needing C, A has to wait, B goes first, then C, then A.
std::vector<std::u16string> OrderByDependencies(
    std::vector<std::u16string> work, const std::function<std::vector<std::u16string>(const std::u16string&)>& dependenciesOf) {
  std::vector<std::u16string> order;
  while (!work.empty()) {
    auto next = std::find_if(work.begin(), work.end(), [&](const std::u16string& name) {
      const std::vector<std::u16string> dependencies = dependenciesOf(name);
      return std::all_of(dependencies.begin(), dependencies.end(), [&](const std::u16string& d) {
        return std::find(order.begin(), order.end(), d) != order.end();
      });
    });
    // When no remaining name is ready, as with two that need each other, the first one is taken.
    // Each round thus shortens `work`, and the loop ends.
    if (next == work.end()) next = work.begin();
    order.push_back(*next);
    work.erase(next);
  }
  return order;
}

std::vector<std::u16string> RedistributableInstaller::BuildInstallOrder() const {
  std::vector<std::u16string> work;  // in name order: the required set is ordered
  for (const std::u16string& name : m_required)
    if (!IsRedistInstalled(CQvsStringW(std::u16string_view(name)))) work.push_back(name);
  return OrderByDependencies(std::move(work), [this](const std::u16string& name) {
    std::vector<std::u16string> dependencies;
    if (const Ref<Redistributable> item = FindRedist(CQvsStringW(std::u16string_view(name))))
      for (int i = 0; i < item->GetDependencyCount(); ++i) dependencies.emplace_back(item->GetDependency(i).View());
    return dependencies;
  });
}

// Returns 0 when there was nothing to do or everything succeeded, 1 when a setup asked for a
// restart, 2 at the first failure and 3 after an abort. Items installed before a failure or an
// abort stay installed, and OnStepsEnd() is not sent in these two cases.
int RedistributableInstaller::InstallAll(RedistributableEvents* events) {
  // Stands in when the caller passes no events, so the steps below need no null test.
  RedistributableEvents silent;
  RedistributableEvents& steps = events ? *events : silent;
  const std::vector<std::u16string> order = BuildInstallOrder();
  if (order.empty()) return 0;
  steps.OnStepsBegin(static_cast<int>(order.size()));
  bool restart = false;
  for (const std::u16string& name : order) {
    if (m_aborted) return 3;
    const Ref<Redistributable> item = FindRedist(CQvsStringW(std::u16string_view(name)));
    if (!item) continue;
    const CQvsStringW shortName = item->GetShortName().IsEmpty() ? item->GetPlainName() : item->GetShortName();
    WriteInstallLogLine(u"Installing redistributable " + shortName);
    steps.OnStepText(shortName);
    const int result = InstallOne(*item, &steps);
    // Asked again before the result is looked at: an aborted download makes InstallOne() return 2,
    // which would otherwise be reported as a failed installation.
    if (m_aborted) return 3;
    if (result == 2) {
      CQvsStringW error;
      error.Format(u" (error %u)", m_controller.GetRedistLastError());
      WriteInstallLogBanner(u"Failed installing " + item->GetFullDisplayName() + error);
      steps.ReportInstallFailed(item->GetFullDisplayName());
      return 2;
    }
    steps.OnStepDone();
    // A wanted restart is remembered and does not keep the remaining items from being installed.
    restart = restart || result == 1;
  }
  steps.OnStepsEnd();
  return restart ? 1 : 0;
}

namespace {

// Tells the waiting installation where the checked download lies, and when the session ended.
class RedistDownloadSink : public DownloadProgressSink {
 public:
  void OnTotalSize(uint64_t) override {}
  void OnItemProgress(const CQvsStringW&, uint64_t) override {}
  void OnRate(uint64_t, uint64_t) override {}
  void OnTransferFailed(const CQvsStringW& name, int result) override {
    CQvsStringW line;
    line.Format(u" failed (%d)", result);
    WriteInstallLogBanner(u"The download of " + name + line);
  }
  void OnFeatureReady(const Ref<Feature>&, const CQvsStringW&) override { ready = true; }
  void OnAllDone(bool) override {}
  // A failed transfer is not tried again; Download() returns false and the item fails.
  bool AskRetry(const CQvsStringW&, int) override { return false; }
  // Atomic, so that it can be set from a thread other than the one waiting in Download().
  std::atomic<bool> ready{false};
};

}  // namespace

bool RedistributableInstaller::Download(const Redistributable& redist, const CQvsStringW& address, const CQvsStringW& target,
                                        RedistributableEvents* events) {
  const Ref<Feature> item = m_controller.GetPackage().FindItemByPath(SourceName(redist.GetPlainName()));
  // Without a digest there would be nothing to check the download against, so it is refused before
  // it starts.
  if (!item || item->GetDigest().IsEmpty() || m_aborted) return false;
  WriteInstallLogLine(u"Downloading the redistributable " + redist.GetPlainName() + u" from " + address);
  HttpDownloader* downloader = nullptr;
  {
    std::lock_guard<std::mutex> guard(m_downloadLock);
    if (m_aborted) return false;
    // Created at the first download and kept for the following ones.
    if (!m_downloader) m_downloader = std::make_unique<HttpDownloader>();
    // The pointer is used after the lock is released; Abort() needs that lock while the transfer
    // is running.
    downloader = m_downloader.get();
  }
  DownloadSession session(*downloader, m_controller.GetHalIn(), CQvsStringW());
  RedistDownloadSink sink;
  session.AddTransfer(item, address, item->GetCompressedSize(), target);
  session.Start(&sink);
  events->OnWaiting(true);
  // Both are needed: the session has ended well, and the item was handed over as ready.
  const bool done = session.WaitAll() && sink.ready;
  events->OnWaiting(false);
  return done && !m_aborted;
}

// Fetches, unpacks and runs one redistributable. Returns 0 for success, 1 when a restart is needed
// and 2 for a failure of whatever kind.
int RedistributableInstaller::InstallOne(const Redistributable& redist, RedistributableEvents* events) {
  HalAccess& hal = *m_controller.GetHalIn();
  const CQvsStringW name = redist.GetPlainName();
  CQvsStringW temp;
  // The name becomes a folder below the temporary path that is later deleted with its contents, so
  // it must be a single component and must not lead elsewhere.
  if (!IsSafePathComponent(name) || !hal.GetTempPath(&temp)) return 2;
  const CQvsStringW folder = JoinPath(temp, name);
  const CQvsStringW script = JoinPath(folder, u"setup.lua");
  const CQvsStringW entry = u"ExtraData_Redist_" + name;
  // The first source the selection holds: the archive entry, or a download placed next to the
  // folder and checked against the package item's digest.
  std::vector<FeatureSource> sources;
  m_controller.GetFeatureSelection().GetSources(SourceName(name), &sources);
  // The first source alone decides. An archive source is confirmed against the archive once more,
  // and a failed one is not replaced by a download.
  const bool fromArchive = !sources.empty() && sources.front().kind == kSourceArchiveEntry &&
                           m_controller.GetArchive().FindEntry(entry) >= 0;
  const bool fromDownload = !sources.empty() && sources.front().kind == kSourceDownload;
  const CQvsStringW download = JoinPath(temp, name + u".lzma");
  if (!fromArchive && (!fromDownload || !Download(redist, sources.front().path, download, events))) {
    // Removes what a broken download may have left.
    hal.DeleteFile(download);
    WriteInstallLogBanner(u"No source for the redistributable " + name);
    return 2;
  }
  // A folder left by an earlier run goes first: only what this package holds is run.
  DeleteTree(hal, folder, nullptr);
  CQvsStringW digest;
  {
    const Ref<HalAccess> halIn = m_controller.GetHalIn();
    const PackageDescription& package = m_controller.GetPackage();
    // Variables in the payload's paths are resolved with the temporary folder as the installation
    // folder.
    InstallTarget target([&](const CQvsStringW& variable, CQvsStringW* resolved) {
      return ExpandVariablesForTarget(variable, package, m_controller.IsForAnyone(), *halIn, folder, resolved);
    });
    TargetPlacement placement(halIn);
    // Data runs from the archive entry or the download through `writer` to `tap`, which notes the
    // script's digest, and on to `placement`, which puts the files in place.
    SetupDigestTap tap(placement, script);
    PayloadWriter writer(&target, tap, halIn);
    bool unpacked = CreateDirectoryRecursive(hal, folder);
    if (unpacked && fromArchive) {
      unpacked = m_controller.GetArchive().ReadEntry(entry, writer);
    } else if (unpacked) {
      uint64_t size = 0;
      const HalHandle handle = hal.OpenFile(download);
      // Closing the handle and deleting the download follow whatever the outcome; the file is
      // closed first so that it can be deleted.
      unpacked = handle != kHalNoHandle && hal.GetFileSize(download, &size) &&
                 LzmaDecompressArchiveRange(hal, handle, size, writer);
      if (handle != kHalNoHandle) hal.CloseFile(handle);
      hal.DeleteFile(download);
    }
    // End() is asked when the data came through. If either fails, Rollback() takes back what was
    // placed, and no script is run.
    if (!unpacked || !writer.End()) {
      placement.Rollback();
      WriteInstallLogBanner(u"The redistributable " + name + u" could not be unpacked");
      return 2;
    }
    placement.Commit();
    // Copied out because the tap ends with this block.
    digest = tap.Digest();
  }
  if (!hal.Exists(script)) {
    WriteInstallLogBanner(u"The redistributable " + name + u" has no setup.lua");
    return 2;
  }
  // Counts as failed until a script or the helper says otherwise.
  int result = 2;
  // An administrator's run calls the script in this process, unless the helper is forced.
  // Otherwise the helper gets the folder and the digest noted while unpacking.
  if (IsUserAdmin() && !m_forceHelper) {
    InstallerScriptHost host(m_controller);
    std::vector<CQvsStringW> results;
    // `setup` is given the folder and must return one value: "0" is success and "1" asks for a
    // restart. Other text, or a script that does not load, leaves the result at 2.
    if (host.LoadScriptFile(hal, script) && CallScriptFunction(host, u"setup", {folder}, 1, &results) && !results.empty()) {
      if (results[0] == CQvsStringW(u"0")) result = 0;
      else if (results[0] == CQvsStringW(u"1")) result = 1;
    }
  } else if (m_helper->RunSetup(folder, digest)) {
    const int last = m_helper->GetLastResult();
    // The helper's answer is narrowed to the same three values: 0 and 1 pass through, and another
    // number becomes 2.
    result = last == 0 ? 0 : last == 1 ? 1 : 2;
  }
  // The unpacked files are no longer needed once the setup has run, whether it succeeded or not.
  DeleteTree(hal, folder, nullptr);
  hal.RemoveDirectory(folder);
  return result;
}

}  // namespace instlogic
