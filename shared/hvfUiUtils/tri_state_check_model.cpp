/*
 * Applies a check change to a tree held in a store. A user toggle is corrected, put to the owner,
 * stored and announced, while a change from code goes straight to storing; both then propagate.
 * Propagation writes the descendants first and recomputes the ancestors afterwards, because a
 * parent's state is read back from its children's state images. The store's images are the only
 * record of state.
 */
#include "tri_state_check_model.h"

#include "kit_sound.h"
#include "messages.h"

namespace hvf_ui {

using platform::ui::WindowHandle;

// Sent synchronously, because the answer decides the state. An answer outside 1 to 3, such as 0,
// leaves the proposal standing.
int TriStateCheckModel::QueryCheckChange(TreeItem item, int proposed) {
  if (owner_ == WindowHandle::kNull) return proposed;
  platform::ui::LResult answer = platform::ui::SendMessage(
      owner_, kMsgTreeCheckChange, static_cast<platform::ui::WParam>(proposed), store_.ItemData(item));
  return answer >= 1 && answer <= 3 ? static_cast<int>(answer) : proposed;
}

void TriStateCheckModel::OnCheckChanged(TreeItem item, int state) {
  if (owner_ == WindowHandle::kNull) return;
  platform::ui::PostMessage(owner_, kMsgTreeCheckChange, static_cast<platform::ui::WParam>(state),
                            store_.ItemData(item));
}

bool TriStateCheckModel::CanChangeCheck(TreeItem) { return true; }
bool TriStateCheckModel::IsItemForcedUnchecked(TreeItem) { return false; }

void TriStateCheckModel::SetStateImage(TreeItem item, int state) {
  if (store_.StateImage(item) != state) store_.SetStateImageIndex(item, state);
}

void TriStateCheckModel::SetCheckState(TreeItem item, int state) {
  if (IsItemForcedUnchecked(item)) {
    SetStateImage(item, kCheckUnchecked);
  } else if (CanChangeCheck(item)) {
    SetStateImage(item, state);
    PropagateCheckState(item);
  }
}

// Counts parent links, so an item without a parent has depth 0.
int TriStateCheckModel::GetItemDepth(TreeItem item) const {
  int depth = 0;
  for (TreeItem p = store_.Parent(item); p != 0; p = store_.Parent(p)) ++depth;
  return depth;
}

void TriStateCheckModel::OnToggleRequest(TreeItem item) {
  if (item == 0) return;
  PlayClickSound();
  store_.SelectItem(item);
  // The image has already advanced, so each branch works back from it: an unchecked item (2) now
  // shows 3 and is taken as 1, which keeps a click from ending on partial.
  int shown = store_.StateImage(item);
  int taken = shown;
  if (IsItemForcedUnchecked(item)) {
    taken = kCheckUnchecked;
  } else if (shown == kCheckChecked) {
    taken = HasForcedUncheckedDescendant(item) ? kCheckUnchecked : kCheckChecked;
  } else if (shown == kCheckUnchecked) {
    // Showing 2 means the item was checked before, so a locked item goes back to checked.
    taken = CanChangeCheck(item) ? kCheckUnchecked : kCheckChecked;
  } else if (shown == kCheckPartial) {
    taken = kCheckChecked;
  }
  int final = QueryCheckChange(item, taken);
  SetStateImage(item, final);
  OnCheckChanged(item, final);
  PropagateCheckState(item);
}

void TriStateCheckModel::PropagateCheckState(TreeItem item) {
  int s = store_.StateImage(item);
  // Partial describes a mixture of children and is never pushed down to them.
  if (s != kCheckPartial) SetSubtreeCheckState(item, s);
  UpdateAncestorsCheckState(item, s, true);
}

void TriStateCheckModel::SetSubtreeCheckState(TreeItem item, int state) {
  int c = store_.StateImage(item);
  for (TreeItem child = store_.FirstChild(item); child != 0; child = store_.NextSibling(child)) {
    // A checked item can't stay fully checked above a child held unchecked. The local copy of the
    // state makes this downgrade happen once.
    if (IsItemForcedUnchecked(child) && c == kCheckChecked) {
      SetStateImage(item, kCheckPartial);
      c = kCheckPartial;
    }
    if (CanChangeCheck(child)) {
      SetSubtreeCheckState(child, state);
      SetStateImage(child, state);
    }
  }
}

int TriStateCheckModel::GetChildrenCheckState(TreeItem item) const {
  int combined = 0;
  for (TreeItem child = store_.FirstChild(item); child != 0; child = store_.NextSibling(child)) {
    // The states combine as bits: 1 | 2 gives 3, partial, after which no further child can alter
    // the result. Children with state 0 add nothing.
    combined |= store_.StateImage(child);
    if (combined == kCheckPartial) break;
  }
  return combined == 0 ? kCheckUnchecked : combined;
}

bool TriStateCheckModel::HasForcedUncheckedDescendant(TreeItem item) {
  for (TreeItem child = store_.FirstChild(item); child != 0; child = store_.NextSibling(child)) {
    if (IsItemForcedUnchecked(child) || HasForcedUncheckedDescendant(child)) return true;
  }
  return false;
}

void TriStateCheckModel::UpdateAncestorsCheckState(TreeItem item, int state, bool first) {
  int previous = state;
  for (TreeItem ancestor = store_.Parent(item); ancestor != 0; ancestor = store_.Parent(ancestor)) {
    // A partial child makes its parent partial without a look at the siblings. The first step
    // always reads the children.
    int next = (first || previous != kCheckPartial) ? GetChildrenCheckState(ancestor) : kCheckPartial;
    first = false;
    // An ancestor that already shows the result ends the climb, as those above it depend only on
    // that image.
    if (next == store_.StateImage(ancestor)) break;
    store_.SetStateImageIndex(ancestor, next);
    previous = next;
  }
}

}  // namespace hvf_ui
