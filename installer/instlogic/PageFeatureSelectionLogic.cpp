/*
 * Builds the feature tree for the page and keeps the run's FeatureChoice consistent while items
 * are ticked. Refresh walks the package through Visit, which applies preselections, reports items
 * to the observer, and records followers and dependency pairs. A later change enters through
 * ChangeFeatureSelection, whose recursive Change uses these records to pull other features along.
 * The records date from the last Refresh and are empty before the first one.
 */
#include "PageFeatureSelectionLogic.h"

#include <algorithm>

#include "FeatureChoice.h"

namespace instlogic {

namespace {

bool Contains(const std::vector<const Feature*>& list, const Feature* f) { return std::find(list.begin(), list.end(), f) != list.end(); }

}  // namespace

PageFeatureSelectionLogic::PageFeatureSelectionLogic(InstallerController& controller) : PageLogic(controller) {
  controller.SetInstallOnFeatSelEnabled(true);
  // The page starts from what the run decided so far.
  FeatureChoice& choice = controller.GetFeatureChoice();
  // A choice already made is kept, so opening the page again does not undo earlier changes.
  if (!choice.IsMade()) choice.Seed(controller.GetSelectedFeatures());
  controller.RunCustomActions(u"FEATSEL-ENTER");
}

void PageFeatureSelectionLogic::OnLeave() { Controller().RunCustomActions(u"FEATSEL-EXIT"); }

int PageFeatureSelectionLogic::CollectRequiredRedists() {
  InstallerScriptSteps* steps = Controller().GetScriptSteps();
  // Without script steps the count is 0, which makes RefreshRedistPage take the page out of the
  // sequence.
  return steps ? static_cast<int>(steps->CollectMissingRedists().size()) : 0;
}

bool PageFeatureSelectionLogic::RefreshRedistPage() {
  PageNavigator& navigator = Controller().GetNavigator();
  const bool needed = CollectRequiredRedists() > 0;
  if (needed) navigator.AddPage(kPageRedist);
  else navigator.RemovePage(kPageRedist);
  return needed;
}

bool PageFeatureSelectionLogic::HasPayloadSource(const Feature& feature) const {
  InstallerController& c = Controller();
  const CQvsStringW name = feature.GetName();
  // A feature counts as having a source when the archive holds an entry of its name or the feature
  // selection knows it; a negative index means no entry.
  return c.GetArchive().FindEntry(name) >= 0 || c.GetFeatureSelection().Contains(name);
}

void PageFeatureSelectionLogic::Refresh() {
  // Visit only appends to these lists, so without clearing them a second Refresh would record each
  // follower and pair twice.
  m_followers.clear();
  m_dependencies.clear();
  m_languageFeature = nullptr;
  if (m_observer) m_observer->ClearFeatureTree();
  const PackageDescription& package = Controller().GetPackage();
  if (const Ref<Feature> root = package.GetFeatureRoot()) {
    if (const Ref<Feature> languages = package.GetSelectedLanguageFeature()) {
      // Has to be known before the walk, because Visit leaves this feature out by comparing
      // against it. With no selected language it stays null and nothing is left out.
      m_languageFeature = languages->FindChildByLocale(Controller().GetLanguageId());
    }
    for (int i = 0; i < root->GetChildCount(); ++i) Visit(root, root, root->GetChild(i));
  }
  if (m_observer) m_observer->FeatureTreeComplete();
}

void PageFeatureSelectionLogic::Visit(const Ref<Feature>& root, const Ref<Feature>& parent, const Ref<Feature>& child) {
  if (child == m_languageFeature) return;
  FeatureChoice& choice = Controller().GetFeatureChoice();
  // Mode 2 hides the feature together with everything below it, since the walk does not go deeper.
  // Preselection 2 still selects it, although the user gets no item for it.
  if (child->GetVisibilityMode() == 2) {
    if (child->GetPreselection() == 2) ChangeFeatureSelection(child, true);
    return;
  }
  if (child->GetPlatforms() != -1) {
    if (parent == root || parent->GetPreselection() == 2) {
      // Follows its parent's selection and is never shown.
      m_followers.push_back(child);
      if (choice.IsSelected(parent.get())) ChangeFeatureSelection(child, true);
      return;
    }
    // The platforms are a bit mask: a value of 6 on a target mask of 4 gives 4 and is shown, on a
    // mask of 1 it gives 0 and the whole branch is skipped.
    if ((child->GetPlatforms() & Controller().GetTargetPlatformMask()) == 0) return;
  }
  const int mode = Controller().GetNavigator().GetWizardMode();
  const bool freshInstall = mode == kModeInstall || mode == kModeInstallOver;
  const int preselection = child->GetPreselection();
  bool checked = false;
  // Preselection 2 applies in every wizard mode, 1 only to a fresh install. In the other cases the
  // item shows what the choice already holds.
  if (preselection == 2 || (freshInstall && preselection == 1)) {
    ChangeFeatureSelection(child, true);
    checked = true;
  } else {
    checked = choice.IsSelected(child.get());
  }
  if (m_observer) m_observer->AddFeatureItem(parent == root ? nullptr : parent, child, checked);
  for (int i = 0; i < child->GetComponentFeatureCount(); ++i) {
    const Ref<Feature> needed = FindFeatureByName(Controller().GetPackage(), child->GetComponentFeature(i));
    // Only features with an item of their own are paired. Hidden components are not in the pairs,
    // so Change looks them up by name when a feature is deselected.
    if (needed && IsShownInTree(*needed)) m_dependencies.emplace_back(child, needed);
  }
  for (int i = 0; i < child->GetChildCount(); ++i) Visit(root, child, child->GetChild(i));
  // Expanded only after the children were visited, so the observer has received their items by
  // then.
  if (m_observer) m_observer->ExpandFeatureItem(child, child->GetVisibilityMode() != 1);
}

bool PageFeatureSelectionLogic::IsShownInTree(const Feature& feature) const {
  const Ref<Feature> root = Controller().GetPackage().GetFeatureRoot();
  const Feature* f = &feature;
  // A platform-limited feature below another feature is shown or hidden with its parent.
  if (f->GetPlatforms() != -1 && f->GetParent() && f->GetParent() != root.get()) f = f->GetParent();
  // Climbs towards the root, so a single hidden ancestor is enough to hide the feature.
  for (; f && f != root.get(); f = f->GetParent()) {
    if (f->GetVisibilityMode() == 2) return false;
  }
  return true;
}

// Works through a pending list until no new feature turns up. With the pairs {A, B} and {B, C},
// going forward from A gives B and C, and going backward from C gives B and A. The starting
// feature is never part of the result, and features already found are skipped, so circular needs
// come to an end.
std::vector<Ref<Feature>> PageFeatureSelectionLogic::Closure(const Ref<Feature>& feature, bool forward) const {
  std::vector<Ref<Feature>> result;
  std::vector<Ref<Feature>> pending = {feature};
  while (!pending.empty()) {
    const Ref<Feature> current = pending.back();
    pending.pop_back();
    for (const auto& [from, to] : m_dependencies) {
      const Ref<Feature>& source = forward ? from : to;
      const Ref<Feature>& reached = forward ? to : from;
      if (source != current || reached == feature) continue;
      if (std::find(result.begin(), result.end(), reached) != result.end()) continue;
      result.push_back(reached);
      pending.push_back(reached);
    }
  }
  return result;
}

std::vector<Ref<Feature>> PageFeatureSelectionLogic::OnTreeItemChanged(const Ref<Feature>& feature, bool checked) const {
  std::vector<Ref<Feature>> changed;
  const FeatureChoice& choice = Controller().GetFeatureChoice();
  // Ticking looks at what the feature needs, unticking at what needs it. Features already in the
  // wanted state are left out.
  for (const Ref<Feature>& f : Closure(feature, checked)) {
    if (choice.IsSelected(f.get()) != checked) changed.push_back(f);
  }
  return changed;
}

void PageFeatureSelectionLogic::ChangeFeatureSelection(const Ref<Feature>& feature, bool selected) {
  std::vector<const Feature*> active;
  Change(feature, selected, active);
  // Runs once after the whole cascade, not once per feature, so the actions see the finished
  // choice.
  Controller().RunCustomActions(u"FEATSEL-CHANGE");
}

void PageFeatureSelectionLogic::Change(const Ref<Feature>& feature, bool selected, std::vector<const Feature*>& active) {
  // Features that need each other would otherwise change each other without end.
  if (!feature || Contains(active, feature.get())) return;
  // Entries are never taken out again during one change, so each feature is changed at most once,
  // however many paths lead to it.
  active.push_back(feature.get());
  FeatureChoice& choice = Controller().GetFeatureChoice();
  const PackageDescription& package = Controller().GetPackage();
  for (const Ref<Feature>& f : Closure(feature, selected)) {
    // Checked again for each entry because a nested Change may already have brought later entries
    // of this list into the wanted state.
    if (choice.IsSelected(f.get()) == selected) continue;
    Change(f, selected, active);
    if (m_observer) m_observer->SetFeatureItemChecked(f, selected);
  }
  if (selected) {
    choice.Select(feature, package);
  } else {
    choice.Deselect(feature.get());
    for (int i = 0; i < feature->GetComponentFeatureCount(); ++i) {
      const Ref<Feature> component = FindFeatureByName(package, feature->GetComponentFeature(i));
      // A hidden component leaves with the feature, since the user has no item to untick it; a
      // shown one stays selected.
      if (component && choice.IsSelected(component.get()) && !IsShownInTree(*component)) Change(component, false, active);
    }
    // What the features still chosen need stays chosen; features leaving in this change (which
    // may need each other) keep nothing.
    const std::vector<Ref<Feature>> still = choice.GetFeatures();
    // The loop runs over a copy because Select alters the choice. Example: X and Y both need the
    // hidden Z. Deselecting X first drops Z as well, then Y, which is still chosen, selects Z
    // again.
    for (const Ref<Feature>& f : still) {
      if (Contains(active, f.get())) continue;
      for (int i = 0; i < f->GetComponentFeatureCount(); ++i) choice.Select(FindFeatureByName(package, f->GetComponentFeature(i)), package);
    }
  }
  // Followers have no item of their own, so their selection moves with the parent here.
  for (const Ref<Feature>& follower : m_followers) {
    if (follower->GetParent() == feature.get()) Change(follower, selected, active);
  }
  for (int i = 0; i < feature->GetChildCount(); ++i) {
    const Ref<Feature> child = feature->GetChild(i);
    // Children without a source keep their state, and the language feature is left out just as in
    // Visit.
    if (child != m_languageFeature && HasPayloadSource(*child)) Change(child, selected, active);
  }
}

bool PageFeatureSelectionLogic::IsFeatureAvailable(const Feature& feature) const {
  if (feature.GetCompressedSize() != 0) return HasPayloadSource(feature);
  if (feature.GetChildCount() == 0) return true;
  for (int i = 0; i < feature.GetChildCount(); ++i) {
    if (IsFeatureAvailable(*feature.GetChild(i))) return true;
  }
  return false;
}

bool PageFeatureSelectionLogic::NeedsDownload(const Feature& feature) const {
  std::vector<FeatureSource> sources;
  // Sources come highest kind first; the page's rule looks at the one listed first.
  if (Controller().GetFeatureSelection().GetSources(feature.GetName(), &sources) && sources.front().kind == kSourceDownload &&
      feature.GetCompressedSize() != 0) {
    return true;
  }
  // One descendant whose first source is a download is enough to mark the whole branch, so a group
  // without a payload of its own can be marked too.
  for (int i = 0; i < feature.GetChildCount(); ++i) {
    if (NeedsDownload(*feature.GetChild(i))) return true;
  }
  return false;
}

bool PageFeatureSelectionLogic::GetTreeItemState(const Ref<Feature>& feature, FeatureItemState* state) const {
  state->text = feature->GetDescription();
  state->unavailable = !IsFeatureAvailable(*feature);
  state->needsDownload = NeedsDownload(*feature);
  state->adminBlocked = feature->IsInstallAsAdmin() && !IsUserAdmin();
  return state->adminBlocked;
}

}  // namespace instlogic
