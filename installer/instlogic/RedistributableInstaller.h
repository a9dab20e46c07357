// Runtime packages of other vendors that features and custom actions need (redistributables):
// the package's catalogue of them with their detection scripts ("Check.lua"), which ones the run
// needs and which of those are missing, and their installation, in dependency order, by their
// own "setup.lua" - in this process for an administrator, else in the elevated helper.
#pragma once

#include <functional>
#include <map>
#include <memory>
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

class RedistributableInstaller {
 public:
  explicit RedistributableInstaller(InstallerController& controller);
  ~RedistributableInstaller();

  // Reads the catalogue from the archive entry "ExtraData/Redist/RedistInfo"; false when the
  // entry exists but cannot be read.
  bool LoadCatalog();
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
  // 3 aborted.
  int InstallAll();
  void Abort() { m_aborted = true; }

  // Where a run without administrator rights sends the set-up scripts.
  ElevatedHelperClient& GetHelper() { return *m_helper; }
  // Sends the set-up scripts to the elevated helper even when this process is an administrator.
  void SetAlwaysUseHelper(bool always) { m_forceHelper = always; }

 private:
  void Collect(const CQvsStringW& name, std::set<std::u16string>* visiting);
  // 0 installed, 1 installed and a restart is needed, 2 failed.
  int InstallOne(const Redistributable& redist);
  // Downloads the payload from the project's RedistributablesPrimaryUrl into `target`, checked
  // against the package item's digest.
  bool Download(const Redistributable& redist, const CQvsStringW& target);

  InstallerController& m_controller;
  std::unique_ptr<ElevatedHelperClient> m_helper;
  std::map<std::u16string, Ref<Redistributable>> m_catalogue;
  std::set<std::u16string> m_required;
  std::map<std::u16string, RedistCheckResult> m_results;
  std::atomic<bool> m_aborted{false};
  bool m_forceHelper = false;
};

}  // namespace instlogic
