/*
 * Shows the package's features as a tree of three-state check boxes and passes the user's ticks to
 * the page logic. The logic fills the tree through the sink methods: clear, add items, expand,
 * complete. While that goes on ready_ is false, which mutes the handlers of tree events. A tick by
 * the user goes from the tree control to AskCheckChange, which may ask about related features, and
 * then to CheckChanged, which records it and refreshes the space figures. Two maps link features
 * and tree items, one for each direction.
 */
#include "page_features.h"

#include <wx/stattext.h>

#include <algorithm>

#include "PathHelpers.h"
#include "installer_wizard_dlg.h"
#include "kit_colors.h"
#include "kit_layout.h"
#include "kit_wx.h"
#include "message_box.h"
#include "qvs_xlate.h"
#include "wizard_ids.h"

namespace installer::wizard {

using namespace instlogic;

namespace {
constexpr int kIntro = 1018, kTree = 1017, kDescriptionLabel = 1092, kDescription = 1093, kSpaceLabel = 1021,
              kSpace = 1022, kWarning = 1094, kWarningPicture = 1072;
// These are the tree's state numbers. AskCheckChange also returns the first two as the state an
// item must keep.
constexpr int kChecked = 1, kUnchecked = 2, kPartial = 3;
constexpr int kPreselectionRequired = 2;
std::u16string X(const char16_t* text) { return Xlate(text).c_str(); }
}  // namespace

// A wxTreeCtrl has a single root, so an empty one is added and hidden; the features that look like
// top-level entries are its children.
CFeatureTreeCtrl::CFeatureTreeCtrl(CPageFeatures& page, wxWindow* parent, int id, const wxPoint& pos,
                                   const wxSize& size)
    : hvf_ui::CQvsCheckTriStateTreeCtrl(parent, id, pos, size), page_(page) {
  SetWindowStyleFlag(GetWindowStyleFlag() | wxTR_HIDE_ROOT);
  AddRoot(wxString());
}

// An item with no feature behind it, such as the hidden root, is not forced.
bool CFeatureTreeCtrl::IsItemForcedUnchecked(hvf_ui::TreeItem item) {
  const ::Ref<Feature> feature = page_.FeatureOf(item);
  return feature && page_.IsDimmed(feature);
}

// A dimmed feature has to stay unchecked and a required one has to stay as it is, so neither can
// be toggled. An item with no feature is refused too.
bool CFeatureTreeCtrl::CanChangeCheck(hvf_ui::TreeItem item) {
  const ::Ref<Feature> feature = page_.FeatureOf(item);
  return feature && !page_.IsDimmed(feature) && !page_.IsRequired(feature);
}

// A partial state passes without a question, since it only mirrors the children. For the others, 0
// from AskCheckChange means go ahead and returns the proposal, while another answer replaces it:
// ticking proposes 1, and a No yields 2, so the item stays unchecked.
int CFeatureTreeCtrl::QueryCheckChange(hvf_ui::TreeItem item, int proposed) {
  if (proposed == kPartial) return proposed;
  const int answer = page_.AskCheckChange(page_.FeatureOf(item), proposed == kChecked);
  return answer >= 1 && answer <= 3 ? answer : proposed;
}

// A feature is either selected or not, so the partial state of a parent is not passed on to the
// logic.
void CFeatureTreeCtrl::OnCheckChanged(hvf_ui::TreeItem item, int state) {
  if (state != kPartial) page_.CheckChanged(page_.FeatureOf(item), state == kChecked);
}

CPageFeatures::CPageFeatures(PageFeatureSelectionLogic& logic, CInstallerWizardDlg& wizard)
    : CWizardPage(logic, FieldOrder(120, 119, 122, 121), wizard), logic_(logic) {
  logic_.SetObserver(this);
}

// Takes the page out of the logic as its observer, so that no callback reaches a destroyed page.
CPageFeatures::~CPageFeatures() { SetLogicAttached(false); }

void CPageFeatures::SetLogicAttached(bool attached) {
  // The observer is touched only when the state really changes, so the comparison is made before
  // the base class is told the new value.
  if (attached != IsLogicAttached()) logic_.SetObserver(attached ? this : nullptr);
  CWizardPage::SetLogicAttached(attached);
}

bool CPageFeatures::OnInitDialog() {
  CWizardPage::OnInitDialog();
  // The template's tree becomes the feature tree, in its place in the tab order.
  wxWindow* plain = FindWindow(kTree);
  // Without the template's tree, tree_ stays null; the methods that fill or read the tree check
  // for that and return.
  if (!plain) return true;
  const wxRect rect = plain->GetRect();
  // The neighbour and the rectangle have to be read before the old control is destroyed; the new
  // one then takes over its id, place and tab position.
  wxWindow* before = plain->GetPrevSibling();
  plain->Destroy();
  tree_ = new CFeatureTreeCtrl(*this, this, kTree, rect.GetPosition(), rect.GetSize());
  tree_->SetFont(hvf_ui::ToWxFont(hvf_ui::GetKitDialogFont()));
  tree_->SetBackgroundColour(hvf_ui::ToWxColour(hvf_ui::QvsGetColor(2)));
  tree_->SetForegroundColour(hvf_ui::ToWxColour(hvf_ui::QvsGetColor(3)));
  if (before) tree_->MoveAfterInTabOrder(before);
  tree_->Bind(wxEVT_TREE_SEL_CHANGED, [this](wxTreeEvent& e) {
    // Skip lets the event travel on to other handlers. The ready_ test drops selection changes
    // that arrive while the tree is being rebuilt.
    e.Skip();
    if (ready_) OnSelectionChanged();
  });
  return true;
}

std::u16string CPageFeatures::GetTitleText() { return X(u"Select Features"); }

// The caption depends on whether the logic reports a redistributables page to come; if not,
// pressing the button leads to the installation.
std::u16string CPageFeatures::GetNextText() { return logic_.RefreshRedistPage() ? X(u"Next") : X(u"Install"); }

::Ref<Feature> CPageFeatures::FeatureOf(hvf_ui::TreeItem item) const {
  auto it = features_.find(item);
  return it == features_.end() ? nullptr : it->second;
}

// Either reason is enough: the feature is not available, or the logic reports it as blocked for
// lack of rights. The details put in state are not needed here.
bool CPageFeatures::IsDimmed(const ::Ref<Feature>& feature) const {
  FeatureItemState state;
  const bool adminBlocked = logic_.GetTreeItemState(feature, &state);
  return !logic_.IsFeatureAvailable(*feature) || adminBlocked;
}

bool CPageFeatures::IsRequired(const ::Ref<Feature>& feature) const {
  return feature->GetPreselection() == kPreselectionRequired;
}

void CPageFeatures::ClearFeatureTree() {
  // Cleared first, so that selection events caused by deleting the items find the page not ready.
  ready_ = false;
  if (!tree_) return;
  tree_->DeleteChildren(tree_->GetRootItem());
  items_.clear();
  features_.clear();
}

// A parent has to be added before its children, because the child looks up the parent's item in
// items_. A null parent, or one not found there, puts the feature at the top level.
void CPageFeatures::AddFeatureItem(const ::Ref<Feature>& parent, const ::Ref<Feature>& feature, bool checked) {
  if (!tree_ || !feature) return;
  wxTreeItemId under = tree_->GetRootItem();
  if (parent) {
    auto it = items_.find(parent.get());
    if (it != items_.end()) under = it->second;
  }
  const wxTreeItemId id =
      tree_->AppendItem(under, hvf_ui::ToWxString(Xlate(feature->GetDisplayName().c_str()).c_str()));
  items_[feature.get()] = id;
  // items_ uses the bare pointer as its key, while this map holds a Ref to the same feature. Both
  // entries are made and cleared together, so keep them in step.
  features_[hvf_ui::CQvsCheckTriStateTreeCtrl::ToItem(id)] = feature;
  const bool dimmed = IsDimmed(feature);
  // A dimmed feature starts unchecked even if the logic passes it as checked. Partial states of
  // parents are worked out later, in FeatureTreeComplete.
  tree_->SetItemState(id, checked && !dimmed ? kChecked : kUnchecked);
  if (dimmed) tree_->SetItemTextColour(id, hvf_ui::ToWxColour(hvf_ui::QvsGetColor(29)));
}

void CPageFeatures::ExpandFeatureItem(const ::Ref<Feature>& feature, bool expand) {
  if (!tree_ || !feature) return;
  auto it = items_.find(feature.get());
  if (it == items_.end()) return;
  if (expand) tree_->Expand(it->second);
  else tree_->Collapse(it->second);
}

void CPageFeatures::FeatureTreeComplete() {
  if (!tree_) return;
  wxTreeItemIdValue cookie;
  // SortChildren orders one level only, so the direct children of each top-level feature are
  // sorted, while the top level itself keeps the order in which it was added.
  for (wxTreeItemId top = tree_->GetFirstChild(tree_->GetRootItem(), cookie); top.IsOk();
       top = tree_->GetNextChild(tree_->GetRootItem(), cookie))
    tree_->SortChildren(top);
  // Parents show whether all, none or some of their children are checked.
  for (const auto& [feature, id] : items_) {
    // Only leaves have a state of their own to pass upwards; a parent with one checked and one
    // unchecked child ends up partial.
    if (!tree_->ItemHasChildren(id))
      tree_->UpdateAncestorsCheckState(hvf_ui::CQvsCheckTriStateTreeCtrl::ToItem(id), tree_->GetItemState(id), true);
  }
  // Set only now, so that check changes made while building neither ask the user nor alter the
  // selection in the logic.
  ready_ = true;
  RefreshSpace();
}

void CPageFeatures::SetFeatureItemChecked(const ::Ref<Feature>& feature, bool selected) {
  if (!tree_ || !feature) return;
  auto it = items_.find(feature.get());
  if (it != items_.end())
    tree_->SetCheckState(hvf_ui::CQvsCheckTriStateTreeCtrl::ToItem(it->second), selected ? kChecked : kUnchecked);
}

void CPageFeatures::OnShown() {
  SetText(kIntro, X(u"Select the features setup will install."));
  SetText(kDescriptionLabel, X(u"Description"));
  SetText(kSpaceLabel, X(u"Space required:"));
  SetText(kSpace, u"");
  SetText(kDescription, u"");
  ShowItem(kWarning, false);
  ShowItem(kWarningPicture, false);
  // The refresh comes before the first item is looked up, so that the selection is made in the
  // tree as it stands afterwards.
  logic_.Refresh();
  if (tree_) {
    wxTreeItemIdValue cookie;
    const wxTreeItemId first = tree_->GetFirstChild(tree_->GetRootItem(), cookie);
    if (first.IsOk()) {
      tree_->wxTreeCtrl::SelectItem(first);
      tree_->ScrollTo(first);
    }
  }
  // Called directly, because the event handler does nothing if the page is not ready or the
  // selection did not change. With no feature selected, the texts cleared above stay empty.
  OnSelectionChanged();
  CWizardPage::OnShown();
  FocusItem(kTree);
}

void CPageFeatures::OnSelectionChanged() {
  if (!tree_) return;
  const wxTreeItemId selected = tree_->GetSelection();
  const ::Ref<Feature> feature =
      selected.IsOk() ? FeatureOf(hvf_ui::CQvsCheckTriStateTreeCtrl::ToItem(selected)) : nullptr;
  if (!feature) return;
  FeatureItemState state;
  const bool adminBlocked = logic_.GetTreeItemState(feature, &state);
  std::u16string warning;
  // Only one warning is shown. Missing rights come before the need for a download, and that comes
  // before an unreachable server.
  if (adminBlocked || state.adminBlocked) warning = X(u"Requires administrative rights.");
  else if (state.needsDownload) warning = X(u"Requires Internet connection");
  else if (state.unavailable) warning = X(u"Update server is unreachable");
  SetText(kDescription, Xlate(state.text.c_str()).c_str());
  if (warning.empty()) {
    ShowItem(kWarning, false);
    ShowItem(kWarningPicture, false);
  } else {
    SetText(kWarning, warning);
    ShowItem(kWarning, true);
    SetStaticBitmapForLayout(kWarningPicture,
                             adminBlocked          ? 240
                             : state.needsDownload ? 227
                                                   : 233,
                             adminBlocked          ? 240
                             : state.needsDownload ? 227
                                                   : 233,
                             adminBlocked          ? 239
                             : state.needsDownload ? 225
                                                   : 232,
                             adminBlocked          ? 228
                             : state.needsDownload ? 226
                                                   : 231,
                             true);
  }
}

// The logic lists the other features that would change along with this one; an empty list needs no
// question. If two features need the one being unticked, both names are listed: Yes returns 0, and
// No returns kChecked, which keeps the tick.
int CPageFeatures::AskCheckChange(const ::Ref<Feature>& feature, bool checked) {
  if (!ready_ || !feature) return 0;
  const std::vector<::Ref<Feature>> along = logic_.OnTreeItemChanged(feature, checked);
  if (along.empty()) return 0;
  CQvsStringW names;
  for (const ::Ref<Feature>& f : along) names += Xlate(f->GetDisplayName().c_str()) + u"\n";
  const CQvsStringW question = checked ? XlateFormat(
                                             u"In order to install this feature the following dependent features will "
                                             u"also be selected:\n\n{1}\nDo you "
                                             u"want to continue?",
                                             names)
                                       : XlateFormat(
                                             u"This feature is needed by the the following features:\n\n{1}\nDo you "
                                             u"want to continue and deselect also "
                                             u"those features?",
                                             names);
  if (wizard_.Ask(question.c_str(), platform::ui::kMbYesNo | platform::ui::kMbIconQuestion) == platform::ui::kIdYes)
    return 0;
  return checked ? kUnchecked : kChecked;
}

void CPageFeatures::CheckChanged(const ::Ref<Feature>& feature, bool checked) {
  if (!ready_ || !feature) return;
  // The logic has to know the new selection before RefreshSpace asks it for the space required.
  logic_.ChangeFeatureSelection(feature, checked);
  RefreshSpace();
}

void CPageFeatures::RefreshSpace() {
  SetText(kSpace, XlateFormat(u"{1} of {2}", FormatByteSize(logic_.GetRequiredSpace(), 1, false),
                              FormatByteSize(logic_.GetTargetFreeSpace(), 1, false))
                      .c_str());
  // The redistributables follow from the selected features, so they are collected before the
  // buttons are updated.
  logic_.CollectRequiredRedists();
  UpdateButtons();
  wizard_.UpdateTitle();
}

}  // namespace installer::wizard
