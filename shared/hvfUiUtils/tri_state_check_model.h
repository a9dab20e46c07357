// The check states of the kit's tri-state tree: every item is checked, unchecked or partial;
// a change runs down through an item's descendants and up through its ancestors, and a
// subclass decides per item whether it may change, whether it is held unchecked, and what
// happens around a change.
//
// The model works on any tree through TriStateTreeStore, so the rules are the same for the
// tree control and for a tree held in memory.
#pragma once

#include <cstdint>

#include "message_types.h"

namespace hvf_ui {

// An item of the tree; 0 is no item.
using TreeItem = std::intptr_t;

// Check states, as state image indexes.
inline constexpr int kCheckNone = 0;
inline constexpr int kCheckChecked = 1;
inline constexpr int kCheckUnchecked = 2;
inline constexpr int kCheckPartial = 3;

// The message a tree sends its owner to ask about a change (wParam the proposed state, lParam
// the item's data; an answer of 1, 2 or 3 replaces the state) and posts after the change.
inline constexpr platform::ui::MessageId kMsgTreeCheckChange = 35569;

// The tree the model reads and changes.
class TriStateTreeStore {
 public:
  virtual ~TriStateTreeStore() = default;
  virtual TreeItem Parent(TreeItem item) const = 0;
  virtual TreeItem FirstChild(TreeItem item) const = 0;
  virtual TreeItem NextSibling(TreeItem item) const = 0;
  virtual int StateImage(TreeItem item) const = 0;
  virtual void SetStateImageIndex(TreeItem item, int state) = 0;
  virtual void SelectItem(TreeItem item) = 0;
  virtual TreeItem SelectedItem() const = 0;
  virtual std::intptr_t ItemData(TreeItem item) const = 0;
};

class TriStateCheckModel {
 public:
  explicit TriStateCheckModel(TriStateTreeStore& store) : store_(store) {}
  virtual ~TriStateCheckModel() = default;
  TriStateCheckModel(const TriStateCheckModel&) = delete;
  TriStateCheckModel& operator=(const TriStateCheckModel&) = delete;

  // The window asked before and told after a change (kNull: nobody).
  void SetOwner(platform::ui::WindowHandle owner) { owner_ = owner; }
  platform::ui::WindowHandle Owner() const { return owner_; }

  // Hooks for subclasses.
  // The state an item gets when the user changes it to `proposed`. Default: the owner's
  // answer to kMsgTreeCheckChange when it is 1, 2 or 3, else `proposed`.
  virtual int QueryCheckChange(TreeItem item, int proposed);
  // After a change by the user. Default: kMsgTreeCheckChange posted to the owner.
  virtual void OnCheckChanged(TreeItem item, int state);
  virtual bool CanChangeCheck(TreeItem item);
  // The item always shows unchecked.
  virtual bool IsItemForcedUnchecked(TreeItem item);

  int GetCheckState(TreeItem item) const { return store_.StateImage(item); }
  // Sets the state image only when it differs.
  void SetStateImage(TreeItem item, int state);
  // Sets a state from code: a forced-unchecked item gets 2 and nothing else happens; an item
  // that may change gets the state and propagates it; any other item is left alone. The hooks
  // QueryCheckChange and OnCheckChanged are not called.
  void SetCheckState(TreeItem item, int state);
  int GetItemDepth(TreeItem item) const;

  // The user toggled the item, after the tree advanced its shown state 1 -> 2 -> 3 -> 1: the
  // click sound, the item is selected, the shown state is corrected by the item's rules,
  // the subclass has its say, and the result is propagated.
  void OnToggleRequest(TreeItem item);
  // What the tree shows after a click on a state icon or the space key (its own toggle).
  static int AdvanceShownState(int state) { return state == 0 ? 0 : state % 3 + 1; }

  void PropagateCheckState(TreeItem item);
  void SetSubtreeCheckState(TreeItem item, int state);
  int GetChildrenCheckState(TreeItem item) const;
  bool HasForcedUncheckedDescendant(TreeItem item);
  void UpdateAncestorsCheckState(TreeItem item, int state, bool first);

 protected:
  TriStateTreeStore& Store() { return store_; }

 private:
  TriStateTreeStore& store_;
  platform::ui::WindowHandle owner_ = platform::ui::WindowHandle::kNull;
};

}  // namespace hvf_ui
