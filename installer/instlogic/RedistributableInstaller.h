// Runtime packages of other vendors that features and custom actions need (redistributables):
// the package's catalogue of them with their detection scripts ("Check.lua"), which ones the run
// needs and which of those are missing, and their installation, in dependency order, by their
// own "setup.lua" - in this process for an administrator, else in the elevated helper.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "ElevatedHelperClient.h"
#include "InstallerController.h"

namespace instlogic {

struct RedistCheckResult {
  int code = 0;  // 1 present, negative an error, anything else missing
  CQvsStringW text;
};

// The names in installation order: repeatedly the first name whose dependencies are all placed;
// when none is, the first remaining one (a cycle or a dependency outside the list never stops
// the installation).
std::vector<std::u16string> OrderByDependencies(
    std::vector<std::u16string> work, const std::function<std::vector<std::u16string>(const std::u16string&)>& dependenciesOf);

// What the redistributable step tells the run: the count, each one's short name as it starts,
// done or failed (with the full name), the waits for a download, and the end.
class RedistributableEvents {
 public:
  virtual ~RedistributableEvents() = default;
  virtual void OnStepsBegin(int) {}
  virtual void OnStepText(const CQvsStringW&) {}
  virtual void OnStepDone() {}
  virtual void OnStepsEnd() {}
  virtual void OnWaiting(bool) {}
  virtual void ReportInstallFailed(const CQvsStringW&) {}
};

class HttpDownloader;

class RedistributableInstaller {
 public:
  explicit RedistributableInstaller(InstallerController& controller);
  ~RedistributableInstaller();

  // Reads the catalogue from the archive entry "ExtraData/Redist/RedistInfo" and registers each
  // one's source in the controller's feature selection (see SourceName): its archive entry
  // "ExtraData_Redist_<Name>", else a download from RedistributablesPrimaryUrl. False when the
  // entry exists but cannot be read.
  bool LoadCatalog();
  // After an update bulletin changed the catalogue's package item: reads it again, and a
  // redistributable whose digest changed comes from its package item's download address.
  void RefreshOnlineData();
  // Every required redistributable has a source.
  bool IsReady() const;
  // The required names in order: the first, then the one after `previous`; false at the end.
  bool GetFirstRequired(CQvsStringW* name) const;
  bool GetNextRequired(const CQvsStringW& previous, CQvsStringW* name) const;
  // The name under which a redistributable's sources are kept in the feature selection.
  static CQvsStringW SourceName(const CQvsStringW& name) { return u"ExtraData/Redist/" + name; }
  // Runs every detection script ("check", two results: code and text); a failing script leaves
  // no result.
  void RunChecks();
  bool IsRedistInstalled(const CQvsStringW& name) const;
  // False when a required redistributable's check answered an error; `name` gets the one with
  // the lowest code.
  bool CheckResults(CQvsStringW* name) const;
  // The redistributables the features to install and the sequenced custom actions need, with
  // their dependencies, for the target's platform. Their count.
  int CollectRequiredRedists();
  bool HasMissingRedists() const;
  Ref<Redistributable> FindRedist(const CQvsStringW& name) const;
  CQvsStringW GetRedistDigest(const CQvsStringW& name) const;
  const std::set<std::u16string>& GetRequired() const { return m_required; }
  // The missing required ones in installation order: dependencies first, else by name.
  std::vector<std::u16string> BuildInstallOrder() const;
  // Installs the missing required ones: 0 done, 1 done and a restart is needed, 2 failed,
  // 3 aborted. `events` (may be null) hears the steps.
  int InstallAll(RedistributableEvents* events = nullptr);
  // Stops the installation at its next step and ends running downloads; from any thread.
  void Abort();

  // Where a run without administrator rights sends the set-up scripts.
  ElevatedHelperClient& GetHelper() { return *m_helper; }
  // Sends the set-up scripts to the elevated helper even when this process is an administrator.
  void SetAlwaysUseHelper(bool always) { m_forceHelper = always; }

 private:
  void Collect(const CQvsStringW& name, std::set<std::u16string>* visiting);
  // 0 installed, 1 installed and a restart is needed, 2 failed.
  int InstallOne(const Redistributable& redist, RedistributableEvents* events);
  void RegisterSource(const Redistributable& redist);
  // Downloads the payload from `address` into `target`, checked against the package item's
  // digest.
  bool Download(const Redistributable& redist, const CQvsStringW& address, const CQvsStringW& target,
                RedistributableEvents* events);

  InstallerController& m_controller;
  std::unique_ptr<ElevatedHelperClient> m_helper;
  std::map<std::u16string, Ref<Redistributable>> m_catalogue;
  std::set<std::u16string> m_required;
  std::map<std::u16string, RedistCheckResult> m_results;
  std::atomic<bool> m_aborted{false};
  std::mutex m_downloadLock;
  std::unique_ptr<HttpDownloader> m_downloader;  // created for the first download
  bool m_forceHelper = false;
};

}  // namespace instlogic
