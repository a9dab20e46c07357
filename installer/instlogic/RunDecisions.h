// What a run does on a target that already holds the product: the wizard mode, which features
// are installed again and which go, and whether the installation is broken.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "HalAccess.h"
#include "InstalledLog.h"
#include "PackageItem.h"

namespace instlogic {

// Kinds of the feature comparison: 3 the same program version, 4 a different one, 2 the update
// scan (a changed Version alone never replaces).
enum FeatureCompareKind : int { kCompareUpdateScan = 2, kCompareSameVersion = 3, kCompareOtherVersion = 4 };

// True when `fresh` replaces the installed record.
bool CompareFeatureRecords(int kind, const Feature& installed, const Feature& fresh);

// Every non-optional file an installed feature lists that the target lacks, and every file with
// a sibling of an interrupted placement (".hcy-new", ".hcy-old") beside it, goes to `missing`;
// the names of the features holding one go to `broken`.
void CheckInstalledFiles(const InstalledLog& log, HalAccess& hal, std::vector<CQvsStringW>* missing,
                         std::set<std::u16string>* broken);

struct FeatureChanges {
  std::vector<Ref<Feature>> install;  // package features
  std::vector<Ref<Feature>> remove;   // installed records
};

// The features to install and to remove. `selected` are package features; `versionComparison`
// is the installed version compared with the package's; in repair every installed feature is
// removed and installed again; `replaceAll` (earlier installations are being removed) installs
// every selected feature again.
FeatureChanges ComputeFeatureChanges(bool repair, int versionComparison, const std::vector<Ref<Feature>>& selected,
                                     const InstalledLog& log, bool replaceAll);

// Removes, below `root`, every feature whose platform mask has no bit of `targetMask` (with its
// children); the names of the removed features.
std::vector<CQvsStringW> DropOtherPlatformFeatures(Feature& root, int targetMask);

// The features of a run without a user on an installed product: the installed features the
// package still has and, when the version changes, the preselected features the installed
// version did not have. `defaults` are the package's preselected features.
std::vector<Ref<Feature>> SelectForInstalledProduct(int versionComparison, const std::vector<Ref<Feature>>& defaults,
                                                    const std::vector<Ref<Feature>>& packageFeatures,
                                                    const InstalledLog& log);

}  // namespace instlogic
