/*
 * Works out what changes on a target that already holds the product. Features are matched by plain
 * name between the package's objects and the installed log's records. SelectForInstalledProduct
 * makes a selection of package features; ComputeFeatureChanges turns a selection into an install
 * list and a remove list and asks CompareFeatureRecords about features present on both sides.
 * CheckInstalledFiles and DropOtherPlatformFeatures stand apart: one looks for missing or
 * half-placed files, the other prunes a feature tree.
 */
#include "RunDecisions.h"

#include <functional>

#include "FolderNode.h"

namespace instlogic {

namespace {

// A file item with this flag may be missing without the installation being broken.
constexpr int kOptionalFileFlag = 0x2;

Ref<Feature> FindByPlainName(const std::vector<Ref<Feature>>& features, const CQvsStringW& name) {
  for (const Ref<Feature>& f : features) {
    if (f->GetPlainName() == name) return f;
  }
  return nullptr;
}

Ref<Feature> FindInstalled(const InstalledLog& log, const CQvsStringW& plainName) {
  for (int i = 0; i < log.GetFeatureCount(); ++i) {
    if (log.GetFeature(i)->GetPlainName() == plainName) return log.GetFeature(i);
  }
  return nullptr;
}

// Identity decides, not the name: the same object reached twice is listed once.
void AddOnce(std::vector<Ref<Feature>>* list, const Ref<Feature>& f) {
  for (const Ref<Feature>& g : *list) {
    if (g.get() == f.get()) return;
  }
  list->push_back(f);
}

}  // namespace

bool CompareFeatureRecords(int kind, const Feature& installed, const Feature& fresh) {
  if (installed.GetVersion() != fresh.GetVersion()) {
    // When just one side has a version, the fresh record wins only if the installed one lacks it:
    // none against 2.0 gives true, 1.0 against none gives false.
    if (installed.GetVersion().IsEmpty() != fresh.GetVersion().IsEmpty()) return installed.GetVersion().IsEmpty();
    // The direction does not matter: installed 2.0 against fresh 1.0 is replaced too.
    if (kind == 0 || kind == kCompareSameVersion || kind == kCompareOtherVersion) return true;
    if (kind == kCompareUpdateScan) return false;
  }
  if (fresh.AreFilesMissing()) return false;
  if (installed.GetDigest() == fresh.GetDigest()) return false;
  // Reached with equal versions and different digests: the later timestamp wins, and a tie keeps
  // the installed record.
  return installed.GetTimestamp() < fresh.GetTimestamp();
}

void CheckInstalledFiles(const InstalledLog& log, HalAccess& hal, std::vector<CQvsStringW>* missing,
                         std::set<std::u16string>* broken) {
  missing->clear();
  for (int i = 0; i < log.GetFeatureCount(); ++i) {
    const Ref<Feature> feature = log.GetFeature(i);
    std::function<void(const ContentNode&, const CQvsStringW&)> walk = [&](const ContentNode& node,
                                                                          const CQvsStringW& parent) {
      // The parent of a root folder is empty, so "a.txt" in the root folder "opt" is looked up as
      // "/opt/a.txt".
      const CQvsStringW path = parent + u"/" + node.GetName();
      if (node.IsFile()) {
        // A file with a sibling of an interrupted placement beside it is not whole either.
        const bool absent = (node.GetFlags() & kOptionalFileFlag) == 0 && !hal.Exists(path, nullptr);
        // An optional file is never absent, but a leftover sibling still reports it and marks its
        // feature as broken.
        if (absent || hal.Exists(path + u".hcy-new", nullptr) || hal.Exists(path + u".hcy-old", nullptr)) {
          missing->push_back(path);
          broken->insert(std::u16string(feature->GetPlainName().View()));
        }
        return;
      }
      for (int c = 0; c < node.GetChildCount(); ++c) walk(*node.GetChild(c), path);
    };
    for (int r = 0; r < feature->GetRootFolderCount(); ++r) walk(*feature->GetRootFolder(r), CQvsStringW());
  }
}

FeatureChanges ComputeFeatureChanges(bool repair, int versionComparison, const std::vector<Ref<Feature>>& selected,
                                     const InstalledLog& log, bool replaceAll) {
  FeatureChanges changes;
  // Repair goes by the log: a selected feature that was not installed is left out, and an
  // installed one the selection lacks is removed without being installed again.
  if (repair) {
    for (int i = 0; i < log.GetFeatureCount(); ++i) {
      const Ref<Feature> installed = log.GetFeature(i);
      if (const Ref<Feature> f = FindByPlainName(selected, installed->GetPlainName())) AddOnce(&changes.install, f);
      AddOnce(&changes.remove, installed);
    }
    return changes;
  }
  const int kind = versionComparison != 0 ? kCompareOtherVersion : kCompareSameVersion;
  for (const Ref<Feature>& f : selected) {
    const Ref<Feature> installed = FindInstalled(log, f->GetPlainName());
    if (!installed) {
      AddOnce(&changes.install, f);
    } else if (replaceAll || CompareFeatureRecords(kind, *installed, *f)) {
      AddOnce(&changes.install, f);
      // A replaced feature is on both lists: the package's object to install and the log's record
      // to remove.
      AddOnce(&changes.remove, installed);
    }
  }
  // Installed features no longer selected go; so (with a version change) do those the package
  // no longer has, which are never selected.
  for (int i = 0; i < log.GetFeatureCount(); ++i) {
    const Ref<Feature> installed = log.GetFeature(i);
    if (!FindByPlainName(selected, installed->GetPlainName())) AddOnce(&changes.remove, installed);
  }
  return changes;
}

std::vector<Ref<Feature>> SelectForInstalledProduct(int versionComparison, const std::vector<Ref<Feature>>& defaults,
                                                    const std::vector<Ref<Feature>>& packageFeatures,
                                                    const InstalledLog& log) {
  std::vector<Ref<Feature>> selected;
  for (int i = 0; i < log.GetFeatureCount(); ++i) {
    if (const Ref<Feature> f = FindByPlainName(packageFeatures, log.GetFeature(i)->GetPlainName())) AddOnce(&selected, f);
  }
  // Example: A and B are installed, the package has A and C, and C is preselected. Another version
  // gives A and C; the same version gives A alone, so a run does not add what was not installed.
  if (versionComparison != 0) {
    for (const Ref<Feature>& f : defaults) {
      if (!FindInstalled(log, f->GetPlainName())) AddOnce(&selected, f);
    }
  }
  return selected;
}

std::vector<CQvsStringW> DropOtherPlatformFeatures(Feature& root, int targetMask) {
  std::vector<CQvsStringW> dropped;
  // From the end, so that removing a child does not move those still to be visited. The dropped
  // names therefore come last child first.
  for (int i = root.GetChildCount() - 1; i >= 0; --i) {
    const Ref<Feature> child = root.GetChild(i);
    if ((child->GetPlatforms() & targetMask) == 0) {
      // Only the top of a removed branch is reported; its children go with it and are not looked
      // at.
      dropped.push_back(child->GetName());
      root.RemoveChild(child.get());
    } else {
      const std::vector<CQvsStringW> below = DropOtherPlatformFeatures(*child, targetMask);
      dropped.insert(dropped.end(), below.begin(), below.end());
    }
  }
  return dropped;
}

}  // namespace instlogic
