/*
 * Answers whether the install target's drive can hold what the run needs, for whichever page asks.
 * The figures are read from the controller at each call, and the checks build on each other: drive
 * root, free bytes, missing bytes, then the message to the user. A destination page also works out
 * here, once at construction, whether another page of choices follows it.
 */
#include "PageLogic.h"

#include "HalFileHelpers.h"
#include "InstallLogLines.h"
#include "PageFeatureSelectionLogic.h"
#include "PagePrompts.h"

namespace instlogic {

// Looks only at the root's direct children, so a choosable feature below a required or hidden one
// does not count. Without a root the answer is false.
bool HasChoosableFeatures(const PackageDescription& package) {
  const Ref<Feature> root = package.GetFeatureRoot();
  if (!root) return false;
  for (int i = 0; i < root->GetChildCount(); ++i) {
    const Ref<Feature> f = root->GetChild(i);
    if (f->GetPreselection() != 2 && f->GetVisibilityMode() != 2) return true;
  }
  return false;
}

bool PageLogic::IsWipeAllowed() const { return m_controller.GetPackage().GetSettings().IsWipeAllowed(); }

uint64_t PageLogic::GetRequiredSpace() const { return m_controller.GetRequiredSpace(true); }

CQvsStringW PageLogic::GetTargetDriveRoot() const {
  return GetDriveRootOfPath(*m_controller.GetHalOut(), m_controller.GetTargetFolder(), m_controller.IsControllerInstaller());
}

// Failure reads as 0 bytes, so an unreadable drive counts as full as soon as the run needs any
// space.
uint64_t PageLogic::GetTargetFreeSpace() const {
  const CQvsStringW root = GetTargetDriveRoot();
  uint64_t total = 0, free = 0;
  if (root.IsEmpty() || !m_controller.GetHalOut()->GetStoreInformation(root, &total, &free)) return 0;
  return free;
}

bool PageLogic::HasEnoughSpace() const { return GetTargetFreeSpace() >= GetRequiredSpace(); }

uint64_t PageLogic::GetMissingSpace() const {
  const uint64_t free = GetTargetFreeSpace();
  const uint64_t required = GetRequiredSpace();
  // The values are unsigned: with 30 needed and 100 free, a bare subtraction would wrap to a huge
  // shortage.
  return required > free ? required - free : 0;
}

bool PageLogic::CheckDiskSpace() const {
  // Without a folder on a drive of the target, the space is not the question.
  if (GetTargetDriveRoot().IsEmpty()) {
    WriteInstallLogBanner(u"The installation folder is on no drive of the target: " + m_controller.GetTargetFolder());
    ReportNoDestination(m_controller.GetPrompts());
    return false;
  }
  const uint64_t missing = GetMissingSpace();
  if (missing == 0) return true;
  ReportNotEnoughDiskSpace(m_controller.GetPrompts(), m_controller.GetPackage().GetSettings().GetProgramName(), missing,
                           GetTargetDriveRoot());
  return false;
}

bool PageLogic::ValidateDestinationSpace() const {
  return HasChoosableFeatures(m_controller.GetPackage()) || CheckDiskSpace();
}

DestinationPageLogic::DestinationPageLogic(InstallerController& controller) : PageLogic(controller) {
  // With features to choose, the feature page follows and decides about the redistributables.
  if (HasChoosableFeatures(controller.GetPackage())) return;
  PageFeatureSelectionLogic features(controller);
  features.Refresh();
  m_lastBeforeInstall = !features.RefreshRedistPage();
}

}  // namespace instlogic
