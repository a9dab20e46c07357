// The tri-state tree's check rules on a tree held in memory.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "tri_state_check_model.h"

namespace hvf_ui {
namespace {

// A tree in memory: items are 1.., item 0 is none; states start unchecked.
class MemoryTree : public TriStateTreeStore {
 public:
  TreeItem Add(TreeItem parent, int state = kCheckUnchecked) {
    TreeItem item = static_cast<TreeItem>(nodes_.size() + 1);
    nodes_.push_back(Node{parent, state, {}});
    if (parent) nodes_[parent - 1].children.push_back(item);
    return item;
  }
  TreeItem Parent(TreeItem item) const override { return nodes_[item - 1].parent; }
  TreeItem FirstChild(TreeItem item) const override {
    const auto& c = nodes_[item - 1].children;
    return c.empty() ? 0 : c.front();
  }
  TreeItem NextSibling(TreeItem item) const override {
    TreeItem parent = Parent(item);
    if (!parent) return 0;
    const auto& c = nodes_[parent - 1].children;
    for (std::size_t i = 0; i + 1 < c.size(); ++i)
      if (c[i] == item) return c[i + 1];
    return 0;
  }
  int StateImage(TreeItem item) const override { return nodes_[item - 1].state; }
  void SetStateImageIndex(TreeItem item, int state) override {
    nodes_[item - 1].state = state;
    ++writes;
  }
  void SelectItem(TreeItem item) override { selected = item; }
  TreeItem SelectedItem() const override { return selected; }
  std::intptr_t ItemData(TreeItem item) const override { return item * 100; }

  // A click as the tree control gives it: its own toggle, then the kit's handling.
  void Click(TriStateCheckModel& model, TreeItem item) {
    nodes_[item - 1].state = TriStateCheckModel::AdvanceShownState(nodes_[item - 1].state);
    model.OnToggleRequest(item);
  }
  std::string States() const {
    std::string s;
    for (const Node& n : nodes_) s += static_cast<char>('0' + n.state);
    return s;
  }

  TreeItem selected = 0;
  int writes = 0;

 private:
  struct Node {
    TreeItem parent;
    int state;
    std::vector<TreeItem> children;
  };
  std::vector<Node> nodes_;
};

// A subclass with per-item rules and a record of its hooks.
class RuledModel : public TriStateCheckModel {
 public:
  using TriStateCheckModel::TriStateCheckModel;
  std::set<TreeItem> locked, forced;
  std::map<TreeItem, int> answers;
  std::vector<std::pair<TreeItem, int>> changed;

  int QueryCheckChange(TreeItem item, int proposed) override {
    auto it = answers.find(item);
    return it == answers.end() ? TriStateCheckModel::QueryCheckChange(item, proposed) : it->second;
  }
  void OnCheckChanged(TreeItem item, int state) override { changed.emplace_back(item, state); }
  bool CanChangeCheck(TreeItem item) override { return !locked.count(item); }
  bool IsItemForcedUnchecked(TreeItem item) override { return forced.count(item) > 0; }
};

// root(1) -> a(2) -> a1(3), a2(4); root -> b(5)
struct Fixture {
  MemoryTree tree;
  TreeItem root, a, a1, a2, b;
  Fixture(int state = kCheckChecked) {
    root = tree.Add(0, state);
    a = tree.Add(root, state);
    a1 = tree.Add(a, state);
    a2 = tree.Add(a, state);
    b = tree.Add(root, state);
  }
};

TEST(TriStateCheckModel, ClicksPropagateDownAndUp) {
  struct Case {
    const char* name;
    int start;                   // every item's state
    std::vector<int> clicks;     // 1-based items clicked in turn
    std::string expected;        // states of root, a, a1, a2, b
  };
  const Case cases[] = {
      {"uncheck one of two checked children: parent and root partial", 1, {3}, "33211"},
      {"check it again: parent and root recomputed to checked", 1, {3, 3}, "11111"},
      {"uncheck a parent: its subtree follows, root partial", 1, {2}, "32221"},
      {"check the root from unchecked: everything checked", 2, {1}, "11111"},
      {"partial root clicked: checked again, subtree too", 1, {3, 1}, "11111"},
      {"uncheck every leaf: ancestors unchecked", 1, {3, 4, 5}, "22222"},
  };
  for (const Case& c : cases) {
    Fixture f(c.start);
    RuledModel model(f.tree);
    for (int item : c.clicks) f.tree.Click(model, item);
    EXPECT_EQ(f.tree.States(), c.expected) << c.name;
    EXPECT_EQ(f.tree.selected, c.clicks.back()) << c.name;
  }
}

TEST(TriStateCheckModel, SubclassRulesDecide) {
  {  // an item that may not change stays checked when clicked
    Fixture f;
    RuledModel model(f.tree);
    model.locked = {f.a1};
    f.tree.Click(model, f.a1);
    EXPECT_EQ(f.tree.States(), "11111");
    ASSERT_EQ(model.changed.size(), 1u);
    EXPECT_EQ(model.changed[0], std::make_pair(f.a1, kCheckChecked));
  }
  {  // checking a parent leaves a locked child (and its subtree) alone; the parent stays checked
    Fixture f(kCheckUnchecked);
    RuledModel model(f.tree);
    model.locked = {f.a2};
    f.tree.Click(model, f.a);
    EXPECT_EQ(f.tree.States(), "31122");  // root: a checked, b unchecked -> partial
  }
  {  // a checked parent with a forced-unchecked child becomes partial on the way down
    Fixture f;
    RuledModel model(f.tree);
    model.forced = {f.a2};
    model.SetSubtreeCheckState(f.a, kCheckChecked);
    EXPECT_EQ(f.tree.StateImage(f.a), kCheckPartial);
  }
  {  // a partial item whose click would check it stays unchecked over a forced descendant
    Fixture f(kCheckChecked);
    RuledModel model(f.tree);
    model.forced = {f.a2};
    f.tree.SetStateImageIndex(f.root, kCheckPartial);
    f.tree.Click(model, f.root);  // the tree shows 1; the rule takes 2
    EXPECT_EQ(f.tree.StateImage(f.root), kCheckUnchecked);
    f.tree.Click(model, f.a2);  // forced: stays unchecked whatever the tree showed
    EXPECT_EQ(f.tree.StateImage(f.a2), kCheckUnchecked);
  }
  {  // the subclass's answer replaces the taken state
    Fixture f;
    RuledModel model(f.tree);
    model.answers[f.b] = kCheckChecked;
    f.tree.Click(model, f.b);
    EXPECT_EQ(f.tree.States(), "11111");
  }
}

TEST(TriStateCheckModel, SetCheckStateFromCode) {
  Fixture f;
  RuledModel model(f.tree);
  model.forced = {f.b};
  model.SetCheckState(f.b, kCheckChecked);  // forced: shows unchecked, nothing else changes
  EXPECT_EQ(f.tree.States(), "11112");
  model.locked = {f.a};
  model.SetCheckState(f.a, kCheckUnchecked);  // may not change: left alone
  EXPECT_EQ(f.tree.States(), "11112");
  model.locked.clear();
  model.SetCheckState(f.a, kCheckUnchecked);
  EXPECT_EQ(f.tree.States(), "22222");
  EXPECT_TRUE(model.changed.empty());  // code changes call no hooks
}

TEST(TriStateCheckModel, HelpersAndIdempotentWrites) {
  Fixture f;
  RuledModel model(f.tree);
  EXPECT_EQ(model.GetItemDepth(f.root), 0);
  EXPECT_EQ(model.GetItemDepth(f.a2), 2);
  EXPECT_EQ(model.GetChildrenCheckState(f.a1), kCheckUnchecked);  // no children
  EXPECT_EQ(model.GetChildrenCheckState(f.a), kCheckChecked);
  int before = f.tree.writes;
  model.SetStateImage(f.a, kCheckChecked);
  EXPECT_EQ(f.tree.writes, before);
  // The tree's own toggle order, and "none" staying none.
  EXPECT_EQ(TriStateCheckModel::AdvanceShownState(1), 2);
  EXPECT_EQ(TriStateCheckModel::AdvanceShownState(2), 3);
  EXPECT_EQ(TriStateCheckModel::AdvanceShownState(3), 1);
  EXPECT_EQ(TriStateCheckModel::AdvanceShownState(0), 0);
}

}  // namespace
}  // namespace hvf_ui
