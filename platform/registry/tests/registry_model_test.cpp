// A long random sequence of changes, checked after each step against a plain in-memory model of
// what Windows would hold: names kept as first written, compared without case, sub-keys listed by
// upper-cased name, values in creation order, deletion refused while sub-keys remain.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

#include "registry.h"
#include "registry_sandbox.h"

namespace platform::registry::testing {
namespace {

// Folds a to z and the one accented letter, which covers every name this test uses. A new name
// with other letters needs its case pair added here, or the model will treat its spellings as
// different keys.
std::u16string Upper(std::u16string_view name) {
  std::u16string upper(name);
  for (char16_t& c : upper) {
    if (c >= u'a' && c <= u'z') c = static_cast<char16_t>(c - 32);
    if (c == u'\u00E9') c = u'\u00C9';
  }
  return upper;
}

struct ModelKey {
  std::u16string name;
  std::map<std::u16string, ModelKey> children;  // by upper-cased name, the listing order
  std::vector<std::pair<std::u16string, std::uint32_t>> values;  // in creation order
};

// Walks the model; null when a key on the way is missing (or `create` makes them).
ModelKey* Find(ModelKey& root, const std::vector<std::u16string>& path, bool create) {
  // An empty path answers the root itself, which the deletion step relies on to find the parent of
  // a top-level key.
  ModelKey* key = &root;
  for (const auto& name : path) {
    auto it = key->children.find(Upper(name));
    if (it == key->children.end()) {
      if (!create) return nullptr;
      // The map key is the folded name while the spelling is kept inside, so after "Ab" a search
      // for "aB" finds the same key, still named "Ab". Pointers into the map stay valid until
      // their own entry, or one above it, is erased.
      it = key->children.emplace(Upper(name), ModelKey{name, {}, {}}).first;
    }
    key = &it->second;
  }
  return key;
}

std::u16string Join(const std::vector<std::u16string>& path) {
  std::u16string joined;
  for (const auto& name : path) joined += (joined.empty() ? u"" : u"\\") + name;
  return joined;
}

// Compares the stored tree below `key` with the model, names, order and values.
void ExpectSame(HKEY key, const ModelKey& model, const std::u16string& where) {
  SCOPED_TRACE(std::string(where.begin(), where.end()));
  std::vector<std::u16string> expected_keys;
  // The map iterates by upper-cased name, so this is the expected listing order, with each name in
  // its first spelling.
  for (const auto& [upper, child] : model.children) expected_keys.push_back(child.name);
  ASSERT_EQ(RegistrySandbox::SubKeys(key), expected_keys);
  std::uint32_t index = 0;
  for (const auto& [name, number] : model.values) {
    std::u16string stored_name;
    // Declared inside the loop because each call overwrites `size`, which must again be the
    // buffer's 4 bytes on entry.
    std::uint32_t type = 0, value = 0, size = sizeof value;
    ASSERT_EQ(RegEnumValue(key, index++, &stored_name, &type, reinterpret_cast<std::uint8_t*>(&value), &size),
              kErrorSuccess);
    EXPECT_EQ(stored_name, name);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(value, number);
  }
  // One past the model's last value must be the end, so a surplus stored value is noticed.
  EXPECT_EQ(RegEnumValue(key, index, nullptr, nullptr, nullptr, nullptr), kErrorNoMoreItems);
  for (const auto& [upper, child] : model.children) {
    ScopedKey sub;
    // Opens by the folded name rather than the stored one, so each comparison also tests lookup
    // without case.
    ASSERT_EQ(RegOpenKeyEx(key, upper, KEY_READ, sub.put()), kErrorSuccess);
    ExpectSame(sub.get(), child, where + u"\\" + child.name);
  }
}

using RegistryModel = RegistrySandbox;

TEST_F(RegistryModel, RandomChangesMatchTheModel) {
  // Eight spellings of only five keys, so random paths often meet an existing key. "_" sorts after
  // "B" but before "b", which shows whether the listing uses upper case.
  const std::u16string names[] = {u"a", u"A", u"b", u"Ab", u"aB", u"\u00E9", u"\u00C9", u"_"};
  const std::u16string value_names[] = {u"", u"v", u"V", u"w"};
  // A fixed seed, used with % instead of a library distribution, gives the same sequence
  // everywhere, so a failing step number can be reproduced.
  std::mt19937 random(20261217);
  ModelKey model;
  ScopedKey top;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, u"Model", KEY_ALL_ACCESS, top.put()), kErrorSuccess);

  for (int step = 0; step < 200; ++step) {
    std::vector<std::u16string> path(1 + random() % 3);
    for (auto& name : path) name = names[random() % std::size(names)];
    const std::u16string sub_key = Join(path);
    // Looked up before the change, since the expected results below depend on whether the key
    // existed until now.
    ModelKey* existing = Find(model, path, false);
    SCOPED_TRACE(::testing::Message() << "step " << step);
    switch (random() % 5) {
      case 0:
      case 1: {  // create the key and set a value in it
        ScopedKey key;
        std::uint32_t disposition = 0;
        ASSERT_EQ(RegCreateKeyEx(top.get(), sub_key, KEY_ALL_ACCESS, key.put(), &disposition), kErrorSuccess);
        EXPECT_EQ(disposition, existing ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY);
        ModelKey* target = Find(model, path, true);
        const std::u16string& value_name = value_names[random() % std::size(value_names)];
        const auto number = static_cast<std::uint32_t>(step);
        ASSERT_EQ(RegSetDword(key.get(), value_name, number), kErrorSuccess);
        bool replaced = false;
        for (auto& [name, stored] : target->values) {
          // Only the number changes: setting "V" when "v" exists keeps the name "v" and its place
          // in the order.
          if (Upper(name) == Upper(value_name)) stored = number, replaced = true;
        }
        if (!replaced) target->values.emplace_back(value_name, number);
        break;
      }
      case 2: {  // delete a value
        ScopedKey key;
        const std::u16string& value_name = value_names[random() % std::size(value_names)];
        if (!existing) {
          EXPECT_EQ(RegOpenKeyEx(top.get(), sub_key, KEY_ALL_ACCESS, key.put()), kErrorFileNotFound);
          break;
        }
        ASSERT_EQ(RegOpenKeyEx(top.get(), sub_key, KEY_ALL_ACCESS, key.put()), kErrorSuccess);
        auto& values = existing->values;
        auto it = std::find_if(values.begin(), values.end(), [&](auto& v) { return Upper(v.first) == Upper(value_name); });
        EXPECT_EQ(RegDeleteValue(key.get(), value_name), it == values.end() ? kErrorFileNotFound : kErrorSuccess);
        // The others keep their order, and a value set again later goes to the end, as a newly
        // created one.
        if (it != values.end()) values.erase(it);
        break;
      }
      case 3:
      case 4: {  // delete the key, or the whole tree
        const bool tree = random() % 2;
        // A missing key comes first, whichever call is used; sub-keys then block only the plain
        // deletion, not that of the tree.
        const WinError expected = !existing                           ? kErrorFileNotFound
                                  : !tree && !existing->children.empty() ? kErrorAccessDenied
                                                                         : kErrorSuccess;
        EXPECT_EQ(tree ? RegDeleteTree(top.get(), sub_key) : RegDeleteKey(top.get(), sub_key), expected);
        if (expected == kErrorSuccess) {
          // The path without its last name always exists here, because the key itself did. The
          // erase also drops the whole subtree, and `existing` must not be used after it.
          ModelKey* parent = Find(model, std::vector<std::u16string>(path.begin(), path.end() - 1), false);
          parent->children.erase(Upper(path.back()));
        }
        break;
      }
    }
    // The full tree is compared after steps 19, 39 and so on up to 199; in between, only the
    // results of the calls are checked. A fatal failure inside ExpectSame returns just from that
    // function, so the macro is needed to stop the run there.
    if (step % 20 == 19) {
      ASSERT_NO_FATAL_FAILURE(ExpectSame(top.get(), model, u"Model"));
    }
  }
  ExpectSame(top.get(), model, u"Model");
}

}  // namespace
}  // namespace platform::registry::testing
