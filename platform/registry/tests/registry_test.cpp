// The Win32-style calls: keys, values, enumeration, deletion, roots, views and access.
#include <gtest/gtest.h>

#include "registry.h"
#include "registry_sandbox.h"

namespace platform::registry::testing {
namespace {

using Registry = RegistrySandbox;

TEST_F(Registry, CreateReportsDispositionAndKeepsNamesAsWritten) {
  ScopedKey key;
  std::uint32_t disposition = 0;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, u"Software\\Halcyra\\Office", KEY_ALL_ACCESS, key.put(), &disposition),
            kErrorSuccess);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);

  ScopedKey again;
  // Key lookup ignores case, so this spelling opens the key made above instead of creating a
  // second one beside it.
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, u"SOFTWARE\\halcyra\\OFFICE", KEY_ALL_ACCESS, again.put(), &disposition),
            kErrorSuccess);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  // Each open gives its own handle, even for the same key, so closing one does not close the
  // other.
  EXPECT_NE(key.get(), again.get());
  // The spelling used at creation survives: the later "SOFTWARE" neither renames the key nor adds
  // an entry.
  EXPECT_EQ(SubKeys(HKEY_CURRENT_USER), std::vector<std::u16string>{u"Software"});

  // Both handles reach the same key.
  ASSERT_EQ(RegSetDword(key.get(), u"Count", 7), kErrorSuccess);
  std::uint32_t count = 0;
  // An empty sub-key means the value is read from the handle's own key.
  EXPECT_EQ(RegGetDword(again.get(), u"", u"count", &count), kErrorSuccess);
  EXPECT_EQ(count, 7u);
}

TEST_F(Registry, PathsSkipEmptyNames) {
  ScopedKey key;
  // The leading, doubled and trailing backslashes each produce an empty name. Dropping those
  // leaves "a" and then "b", and the list below shows that no key with an empty name was made on
  // the way.
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, u"\\a\\\\b\\", KEY_ALL_ACCESS, key.put()), kErrorSuccess);
  EXPECT_TRUE(Exists(HKEY_CURRENT_USER, u"a\\b"));
  EXPECT_EQ(SubKeys(HKEY_CURRENT_USER), std::vector<std::u16string>{u"a"});
}

TEST_F(Registry, ValuesKeepTheirTypeAndWindowsByteSizes) {
  struct Case {
    const char* name;
    std::uint32_t type;
    Bytes data;
    // Written out by hand instead of taken from data.size(), so a mistake in the byte helpers
    // shows up as a mismatch.
    std::uint32_t size;
  };
  // String sizes are in bytes and include the terminator: "%TEMP%\x" is 8 units plus a NUL, so 9 *
  // 2 = 18. The multi-string is 4 bytes for "a", 6 for "bc" and 2 for the closing NUL, so 12. An
  // unknown type is stored as given, with no check of its data.
  const Case cases[] = {
      {"sz", REG_SZ, StringBytes(u"ab"), 6},
      {"empty sz", REG_SZ, StringBytes(u""), 2},
      {"expand sz", REG_EXPAND_SZ, StringBytes(u"%TEMP%\\x"), 18},
      {"non-ascii sz", REG_SZ, StringBytes(u"\u00E9\u20AC"), 6},
      {"multi sz", REG_MULTI_SZ, MultiStringBytes({u"a", u"bc"}), 12},
      {"dword", REG_DWORD, Bytes{0x78, 0x56, 0x34, 0x12}, 4},
      {"qword", REG_QWORD, Bytes{1, 2, 3, 4, 5, 6, 7, 8}, 8},
      {"binary", REG_BINARY, Bytes{0, 0xFF, 0, 0x80, 0}, 5},
      {"empty binary", REG_BINARY, Bytes{}, 0},
      {"unknown type", 0x1234, Bytes{9}, 1},
  };
  ScopedKey key;
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Types", KEY_ALL_ACCESS, key.put()), kErrorSuccess);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The case label doubles as the value name. Widening it char by char is enough because the
    // labels are plain ASCII.
    const std::u16string name(c.name, c.name + std::char_traits<char>::length(c.name));
    // For the empty binary case data() may be null. That is accepted because the size is 0; a null
    // pointer with a non-zero size is refused, as QueryFollowsTheBufferRules checks.
    ASSERT_EQ(RegSetValueEx(key.get(), name, c.type, c.data.data(), static_cast<std::uint32_t>(c.data.size())),
              kErrorSuccess);
    std::uint32_t type = 0, size = 0;
    // A null buffer with a size pointer asks for the type and size alone. Read then fetches the
    // bytes through a handle of its own, so the value is checked from a second opening of the key.
    ASSERT_EQ(RegQueryValueEx(key.get(), name, &type, nullptr, &size), kErrorSuccess);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(size, c.size);
    std::uint32_t read_type = 0;
    EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Types", name, &read_type), c.data);
    EXPECT_EQ(read_type, c.type);
  }
  // The string helper writes exactly what Windows would.
  ASSERT_EQ(RegSetString(key.get(), u"helper", u"ab"), kErrorSuccess);
  EXPECT_EQ(Read(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Types", u"helper"), StringBytes(u"ab"));
}

TEST_F(Registry, QueryFollowsTheBufferRules) {
  ScopedKey key;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, u"Buffers", KEY_ALL_ACCESS, key.put()), kErrorSuccess);
  ASSERT_EQ(RegSetString(key.get(), u"Text", u"hello"), kErrorSuccess);  // 12 bytes

  std::uint8_t buffer[16] = {};
  std::uint32_t size = 4;
  // Too small a buffer is an error, but size still comes back as the full length, so a caller can
  // allocate 12 bytes and try again.
  EXPECT_EQ(RegQueryValueEx(key.get(), u"Text", nullptr, buffer, &size), kErrorMoreData);
  EXPECT_EQ(size, 12u);
  // An exact fit is enough: "hello" is 5 units plus the NUL, 6 * 2 = 12 bytes.
  size = 12;
  EXPECT_EQ(RegQueryValueEx(key.get(), u"Text", nullptr, buffer, &size), kErrorSuccess);
  EXPECT_EQ(Bytes(buffer, buffer + size), StringBytes(u"hello"));
  // With room to spare, size goes in as the capacity, 16, and comes out as the length of the
  // value, 12.
  size = sizeof buffer;
  EXPECT_EQ(RegQueryValueEx(key.get(), u"Text", nullptr, buffer, &size), kErrorSuccess);
  EXPECT_EQ(size, 12u);

  // A buffer without a size is refused because its capacity is unknown. With both null the call is
  // a plain test that the value exists.
  EXPECT_EQ(RegQueryValueEx(key.get(), u"Text", nullptr, buffer, nullptr), kErrorInvalidParameter);
  EXPECT_EQ(RegQueryValueEx(key.get(), u"Text", nullptr, nullptr, nullptr), kErrorSuccess);
  EXPECT_EQ(RegQueryValueEx(key.get(), u"Missing", nullptr, nullptr, &size), kErrorFileNotFound);
  // A null pointer cannot supply the 3 bytes it claims to hold.
  EXPECT_EQ(RegSetValueEx(key.get(), u"Bad", REG_BINARY, nullptr, 3), kErrorInvalidParameter);
}

TEST_F(Registry, ValueNamesIgnoreCaseAndReplacingKeepsNameAndPlace) {
  ScopedKey key;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, u"Values", KEY_ALL_ACCESS, key.put()), kErrorSuccess);
  ASSERT_EQ(RegSetDword(key.get(), u"First", 1), kErrorSuccess);
  ASSERT_EQ(RegSetDword(key.get(), u"Second", 2), kErrorSuccess);
  // The empty name is the key's default value. It takes a place in the enumeration like any named
  // value.
  ASSERT_EQ(RegSetString(key.get(), u"", u"default"), kErrorSuccess);
  // Replaces the number stored as "First" with a string: the type and data change, while the old
  // spelling and position 0 stay.
  ASSERT_EQ(RegSetString(key.get(), u"FIRST", u"now a string"), kErrorSuccess);

  EXPECT_EQ(ValueNames(key.get()), (std::vector<std::u16string>{u"First", u"Second", u""}));
  std::u16string text;
  EXPECT_EQ(RegGetString(key.get(), u"", u"first", &text), kErrorSuccess);
  EXPECT_EQ(text, u"now a string");
  EXPECT_EQ(RegGetString(key.get(), u"", u"", &text), kErrorSuccess);
  EXPECT_EQ(text, u"default");

  EXPECT_EQ(RegDeleteValue(key.get(), u"sEcOnD"), kErrorSuccess);
  // The delete above matched "sEcOnD" to "Second" without regard to case, so nothing is left to
  // find here.
  EXPECT_EQ(RegDeleteValue(key.get(), u"Second"), kErrorFileNotFound);
  EXPECT_EQ(ValueNames(key.get()), (std::vector<std::u16string>{u"First", u""}));
}

TEST_F(Registry, NonAsciiNamesFoldBySimpleUpperCase) {
  ScopedKey key;
  // The name mixes an upper-case and a lower-case accented letter. Both spellings looked up below
  // fold to the same upper-case form, so folding has to cover more than ASCII.
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, u"\u00C9t\u00E9", KEY_ALL_ACCESS, key.put()), kErrorSuccess);
  EXPECT_TRUE(Exists(HKEY_CURRENT_USER, u"\u00C9T\u00C9"));
  EXPECT_TRUE(Exists(HKEY_CURRENT_USER, u"\u00E9t\u00E9"));
  // No expansion: "ß" is not "SS".
  ASSERT_EQ(RegSetDword(key.get(), u"Stra\u00DFe", 1), kErrorSuccess);
  // The sharp s stays one unit when folded, so the stored name has 6 units and "STRASSE" has 7.
  // The next lookup changes only the letters around it and matches.
  EXPECT_EQ(RegQueryValueEx(key.get(), u"STRASSE", nullptr, nullptr, nullptr), kErrorFileNotFound);
  EXPECT_EQ(RegQueryValueEx(key.get(), u"STRA\u00DFE", nullptr, nullptr, nullptr), kErrorSuccess);
}

TEST_F(Registry, EnumerationOrderIsStableAndEndsWithNoMoreItems) {
  ScopedKey key;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, u"Enum", KEY_ALL_ACCESS, key.put()), kErrorSuccess);
  // Created out of order and in mixed case. Folded, "BETA" is a prefix of "BETA2" and so comes
  // first, and '_' (0x5F) follows 'Z' (0x5A); in lower case it would sort before the letters.
  for (const char16_t* name : {u"beta", u"Alpha", u"gamma", u"BETA2", u"_under"}) {
    ScopedKey sub;
    ASSERT_EQ(RegCreateKeyEx(key.get(), name, KEY_ALL_ACCESS, sub.put()), kErrorSuccess);
  }
  for (const char16_t* name : {u"z", u"a", u"m"}) ASSERT_EQ(RegSetDword(key.get(), name, 0), kErrorSuccess);

  // Sub-keys by upper-cased name ('_' sorts after the letters there), values by creation.
  EXPECT_EQ(SubKeys(key.get()), (std::vector<std::u16string>{u"Alpha", u"beta", u"BETA2", u"gamma", u"_under"}));
  EXPECT_EQ(ValueNames(key.get()), (std::vector<std::u16string>{u"z", u"a", u"m"}));
  std::u16string name;
  // There are five sub-keys and three values, so 5 and 3 are the first indexes past the end.
  EXPECT_EQ(RegEnumKeyEx(key.get(), 5, &name), kErrorNoMoreItems);
  EXPECT_EQ(RegEnumValue(key.get(), 3, &name, nullptr, nullptr, nullptr), kErrorNoMoreItems);

  // A too small data buffer still names the value.
  std::uint8_t small[2];
  // size goes in as the capacity, 2, and comes out as the 4 bytes a DWORD needs; the type is
  // filled in as well.
  std::uint32_t size = sizeof small, type = 0;
  EXPECT_EQ(RegEnumValue(key.get(), 1, &name, &type, small, &size), kErrorMoreData);
  EXPECT_EQ(name, u"a");
  EXPECT_EQ(type, REG_DWORD);
  EXPECT_EQ(size, 4u);

  // The usual clean-up loop: delete index 0 until nothing is left.
  int deleted = 0;
  // Each delete moves the remaining keys down by one, so the index must stay 0. Counting upwards
  // would skip the key that slid into the freed place.
  while (RegEnumKeyEx(key.get(), 0, &name) == kErrorSuccess) {
    // RegDeleteKey is enough because these keys have no sub-keys of their own; otherwise it would
    // be refused and the loop would make no progress.
    ASSERT_EQ(RegDeleteKey(key.get(), name), kErrorSuccess);
    ++deleted;
  }
  EXPECT_EQ(deleted, 5);
}

TEST_F(Registry, DeleteKeyIsRefusedWhileItHasSubKeys) {
  ScopedKey key;
  // One call makes both "Del" and "Child"; the handle is for "Child".
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, u"Del\\Child", KEY_ALL_ACCESS, key.put()), kErrorSuccess);
  ASSERT_EQ(RegSetDword(key.get(), u"v", 1), kErrorSuccess);
  EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, u"Del"), kErrorAccessDenied);
  // A missing key is reported as not found even though its parent exists.
  EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, u"Del\\Missing"), kErrorFileNotFound);
  EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, u"del\\CHILD"), kErrorSuccess);  // its values go with it

  // The open handle now answers that its key is gone, even after the key is made again.
  EXPECT_EQ(RegSetDword(key.get(), u"v", 2), kErrorKeyDeleted);
  ScopedKey recreated;
  // Same path, but a new key: the old handle stays tied to the deleted one and does not pass over
  // to this one.
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, u"Del\\Child", KEY_ALL_ACCESS, recreated.put()), kErrorSuccess);
  EXPECT_EQ(RegQueryValueEx(key.get(), u"v", nullptr, nullptr, nullptr), kErrorKeyDeleted);
  // The value "v" went with the old key, so the new one starts empty.
  EXPECT_EQ(RegQueryValueEx(recreated.get(), u"v", nullptr, nullptr, nullptr), kErrorFileNotFound);

  // An empty sub-key deletes the handle's own key.
  EXPECT_EQ(RegDeleteKey(recreated.get(), u""), kErrorSuccess);
  // The same call was refused above; it works now because the last sub-key is gone.
  EXPECT_EQ(RegDeleteKey(HKEY_CURRENT_USER, u"Del"), kErrorSuccess);
  EXPECT_FALSE(Exists(HKEY_CURRENT_USER, u"Del"));
}

TEST_F(Registry, DeleteTreeRemovesAllBelow) {
  // The keys in between, such as "Tree\a\b", are created on the way and get no value; "v" is set
  // on the last key of each path.
  for (const char16_t* path : {u"Tree\\a\\b\\c", u"Tree\\a\\d", u"Tree\\e"}) {
    ScopedKey key;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, path, KEY_ALL_ACCESS, key.put()), kErrorSuccess);
    ASSERT_EQ(RegSetDword(key.get(), u"v", 1), kErrorSuccess);
  }
  ScopedKey tree;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, u"Tree", KEY_ALL_ACCESS, tree.put()), kErrorSuccess);
  // A value on the top key itself, so that emptying it later is seen to remove values as well as
  // sub-keys.
  ASSERT_EQ(RegSetDword(tree.get(), u"top", 1), kErrorSuccess);

  EXPECT_EQ(RegDeleteTree(HKEY_CURRENT_USER, u"Tree\\a"), kErrorSuccess);
  // The handle to "Tree" stays usable after a branch below it is deleted, and it sees the change
  // at once.
  EXPECT_EQ(SubKeys(tree.get()), std::vector<std::u16string>{u"e"});
  EXPECT_EQ(RegDeleteTree(HKEY_CURRENT_USER, u"Tree\\a"), kErrorFileNotFound);

  // With no sub-key, the key is emptied but stays.
  EXPECT_EQ(RegDeleteTree(tree.get(), u""), kErrorSuccess);
  EXPECT_TRUE(SubKeys(tree.get()).empty());
  EXPECT_TRUE(ValueNames(tree.get()).empty());
  EXPECT_TRUE(Exists(HKEY_CURRENT_USER, u"Tree"));

  // The roots themselves stay.
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT, HKEY_USERS}) {
    // An empty sub-key empties an ordinary key, as above, but on a predefined root it is refused
    // outright.
    EXPECT_EQ(RegDeleteTree(root, u""), kErrorAccessDenied);
    EXPECT_EQ(RegDeleteKey(root, u""), kErrorAccessDenied);
  }
  // The refused calls must not have removed anything before failing, so "Tree" is still there.
  EXPECT_TRUE(Exists(HKEY_CURRENT_USER, u"Tree"));
}

TEST_F(Registry, ClassesRootIsMachineSoftwareClasses) {
  // Nothing has been created yet, so the key behind this root does not exist. Listing it gives an
  // empty result, and opening or deleting below it gives "not found".
  EXPECT_TRUE(SubKeys(HKEY_CLASSES_ROOT).empty());
  EXPECT_FALSE(Exists(HKEY_CLASSES_ROOT, u".hjob"));
  EXPECT_EQ(RegDeleteValue(HKEY_CLASSES_ROOT, u"x"), kErrorFileNotFound);
  EXPECT_FALSE(Exists(HKEY_LOCAL_MACHINE, u"SOFTWARE"));  // reading made nothing
  ScopedKey ext;
  // Creating through this root also makes the missing SOFTWARE and Classes keys in the machine
  // hive.
  ASSERT_EQ(RegCreateKeyEx(HKEY_CLASSES_ROOT, u".hjob", KEY_ALL_ACCESS, ext.put()), kErrorSuccess);
  ASSERT_EQ(RegSetString(ext.get(), u"", u"Halcyra.Job"), kErrorSuccess);
  // The root handle takes values directly; this one lands on the Classes key itself.
  ASSERT_EQ(RegSetString(HKEY_CLASSES_ROOT, u"Direct", u"yes"), kErrorSuccess);

  std::u16string text;
  EXPECT_EQ(RegGetString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Classes\\.hjob", u"", &text), kErrorSuccess);
  EXPECT_EQ(text, u"Halcyra.Job");
  EXPECT_EQ(RegGetString(HKEY_LOCAL_MACHINE, u"Software\\Classes", u"Direct", &text), kErrorSuccess);
  // "Direct" is a value, so it does not appear among the sub-keys.
  EXPECT_EQ(SubKeys(HKEY_CLASSES_ROOT), std::vector<std::u16string>{u".hjob"});
  // The user hive is a different file.
  EXPECT_FALSE(Exists(HKEY_CURRENT_USER, u"SOFTWARE\\Classes\\.hjob"));
}

TEST_F(Registry, UsersHoldsTheCurrentUserOnly) {
  ScopedKey key;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, u"Software\\Halcyra", KEY_ALL_ACCESS, key.put()), kErrorSuccess);
  ASSERT_EQ(RegSetDword(key.get(), u"Seen", 3), kErrorSuccess);

  const std::u16string sid = CurrentUserSid();
  // rfind with position 0 can match only at the start, which makes it a prefix test. The rest of
  // the SID is not checked.
  EXPECT_EQ(sid.rfind(u"S-1-22-1-", 0), 0u);
  EXPECT_EQ(SubKeys(HKEY_USERS), std::vector<std::u16string>{sid});
  std::uint32_t value = 0;
  // The path continues below the SID as it would below HKEY_CURRENT_USER, and case is ignored
  // there too.
  EXPECT_EQ(RegGetDword(HKEY_USERS, sid + u"\\software\\halcyra", u"Seen", &value), kErrorSuccess);
  EXPECT_EQ(value, 3u);

  ScopedKey via_users;
  // Now the other way round: a key made or deleted through HKEY_USERS must appear in, or vanish
  // from, HKEY_CURRENT_USER.
  ASSERT_EQ(RegCreateKeyEx(HKEY_USERS, sid + u"\\Software\\New", KEY_ALL_ACCESS, via_users.put()), kErrorSuccess);
  EXPECT_TRUE(Exists(HKEY_CURRENT_USER, u"Software\\New"));
  EXPECT_EQ(RegDeleteTree(HKEY_USERS, sid + u"\\Software\\New"), kErrorSuccess);
  EXPECT_FALSE(Exists(HKEY_CURRENT_USER, u"Software\\New"));

  ScopedKey other;
  // Creating under another SID is denied, because this root takes no new sub-keys; merely opening
  // it reports that it is not there.
  EXPECT_EQ(RegCreateKeyEx(HKEY_USERS, u"S-1-5-18\\x", KEY_ALL_ACCESS, other.put()), kErrorAccessDenied);
  EXPECT_EQ(RegOpenKeyEx(HKEY_USERS, u"S-1-5-18", KEY_READ, other.put()), kErrorFileNotFound);
  // The user's own key is the top of a hive and cannot be deleted, even though keys below it can.
  EXPECT_EQ(RegDeleteKey(HKEY_USERS, sid), kErrorAccessDenied);
  EXPECT_EQ(RegSetDword(HKEY_USERS, u"v", 1), kErrorAccessDenied);
  KeyInfo info;
  EXPECT_EQ(RegQueryInfoKey(HKEY_USERS, &info), kErrorSuccess);
  EXPECT_EQ(info.sub_keys, 1u);
}

TEST_F(Registry, ThirtyTwoBitViewOfMachineSoftwareIsWow6432Node) {
  struct Case {
    const char* name;
    HKEY root;
    const char16_t* written;  // created in the 32-bit view
    const char16_t* stored;   // where it is in the 64-bit view
  };
  // The 32-bit view puts WOW6432Node directly after SOFTWARE, so for HKEY_CLASSES_ROOT it comes
  // before Classes. A path that already names the node is not redirected twice:
  // "Software\Wow6432Node\V2" does not gain a second node. Outside SOFTWARE the flag changes
  // nothing.
  const Case cases[] = {
      {"software", HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vendor\\App", u"SOFTWARE\\WOW6432Node\\Vendor\\App"},
      {"already redirected", HKEY_LOCAL_MACHINE, u"Software\\Wow6432Node\\V2", u"SOFTWARE\\WOW6432Node\\V2"},
      {"classes", HKEY_CLASSES_ROOT, u"CLSID\\{1}", u"SOFTWARE\\WOW6432Node\\Classes\\CLSID\\{1}"},
      {"outside software", HKEY_LOCAL_MACHINE, u"SYSTEM\\Setup", u"SYSTEM\\Setup"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedKey key;
    ASSERT_EQ(RegCreateKeyEx(c.root, c.written, KEY_ALL_ACCESS | KEY_WOW64_32KEY, key.put()), kErrorSuccess);
    ASSERT_EQ(RegSetDword(key.get(), u"Bits", 32), kErrorSuccess);
    // Read passes no view flag here, so this looks at the stored path in the default, 64-bit view.
    EXPECT_TRUE(Read(HKEY_LOCAL_MACHINE, c.stored, u"Bits"));
    // The path as written, with the same flag, must lead back to the same value.
    EXPECT_TRUE(Read(c.root, c.written, u"Bits", nullptr, KEY_WOW64_32KEY));
  }
  // The default view and the explicit 64-bit view agree that no "Vendor" key exists directly under
  // SOFTWARE.
  EXPECT_FALSE(Exists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vendor"));
  EXPECT_FALSE(Exists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vendor", KEY_WOW64_64KEY));

  // A handle to SOFTWARE opened in the 64-bit view, then a 32-bit open below it.
  ScopedKey software;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, u"SOFTWARE", KEY_READ, software.put()), kErrorSuccess);
  // The flag on the call decides, not the view in which the parent handle was opened: the same
  // handle finds the key with the flag and misses it without.
  EXPECT_TRUE(Exists(software.get(), u"Vendor\\App", KEY_WOW64_32KEY));
  EXPECT_FALSE(Exists(software.get(), u"Vendor\\App"));
  // A handle opened in the 32-bit view stays there.
  ScopedKey vendor32;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vendor", KEY_READ | KEY_WOW64_32KEY, vendor32.put()),
            kErrorSuccess);
  // Enumeration takes no view flag, so the handle has to remember its own place: "App" exists in
  // the 32-bit view alone.
  EXPECT_EQ(SubKeys(vendor32.get()), std::vector<std::u16string>{u"App"});

  // The user hive has one view.
  ScopedKey user;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, u"Software\\U", KEY_ALL_ACCESS | KEY_WOW64_32KEY, user.put()),
            kErrorSuccess);
  // Created with the 32-bit flag and found without it, so no redirection took place.
  EXPECT_TRUE(Exists(HKEY_CURRENT_USER, u"Software\\U"));

  // "Vendor\App" exists in the 32-bit view, so a delete aimed at the 64-bit view finds nothing and
  // leaves it for the next call.
  EXPECT_EQ(RegDeleteKeyEx(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vendor\\App", KEY_WOW64_64KEY), kErrorFileNotFound);
  EXPECT_EQ(RegDeleteKeyEx(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Vendor\\App", KEY_WOW64_32KEY), kErrorSuccess);
  EXPECT_FALSE(Exists(HKEY_LOCAL_MACHINE, u"SOFTWARE\\WOW6432Node\\Vendor\\App"));

  ScopedKey both;
  // The two view flags contradict each other, so the call is refused although the key exists.
  EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, u"SOFTWARE", KEY_READ | KEY_WOW64_32KEY | KEY_WOW64_64KEY, both.put()),
            kErrorInvalidParameter);
}

TEST_F(Registry, HandlesAllowOnlyTheirAccess) {
  ScopedKey created;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, u"Access\\Sub", KEY_ALL_ACCESS, created.put()), kErrorSuccess);
  ASSERT_EQ(RegSetDword(created.get(), u"v", 1), kErrorSuccess);

  struct Case {
    const char* name;
    REGSAM sam;
    bool can_query, can_set, can_list;
  };
  // KEY_WRITE does not include reading, so such a handle cannot query what it has just set. The
  // generic read bit acts like KEY_READ. A handle opened with access 0 is valid but allows none of
  // the three operations.
  const Case cases[] = {
      {"read", KEY_READ, true, false, true},
      {"write", KEY_WRITE, false, true, false},
      {"query only", KEY_QUERY_VALUE, true, false, false},
      {"nothing", 0, false, false, false},
      {"generic read", 0x80000000, true, false, true},
      {"all", KEY_ALL_ACCESS, true, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ScopedKey key;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, u"Access", c.sam, key.put()), kErrorSuccess);
    ScopedKey sub;
    // Opening below a handle needs no right on that handle: this succeeds even in the case with
    // access 0.
    ASSERT_EQ(RegOpenKeyEx(key.get(), u"Sub", c.sam, sub.put()), kErrorSuccess);
    const WinError denied_or = kErrorAccessDenied;
    EXPECT_EQ(RegQueryValueEx(sub.get(), u"v", nullptr, nullptr, nullptr), c.can_query ? kErrorSuccess : denied_or);
    // Writes "w" and leaves "v" alone, so every case queries the same value.
    EXPECT_EQ(RegSetDword(sub.get(), u"w", 2), c.can_set ? kErrorSuccess : denied_or);
    std::u16string name;
    // "Access" has the sub-key "Sub", so an allowed listing finds an item and cannot be mistaken
    // for one that has ended.
    EXPECT_EQ(RegEnumKeyEx(key.get(), 0, &name), c.can_list ? kErrorSuccess : denied_or);
  }
}

TEST_F(Registry, HandlesAndNamesAreChecked) {
  ScopedKey key;
  EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, u"Nowhere", KEY_READ, key.put()), kErrorFileNotFound);
  // The explicit length keeps the NUL inside the name; built from the bare literal, the string
  // would stop at "a".
  EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, std::u16string(u"a\0b", 3), KEY_ALL_ACCESS, key.put()),
            kErrorInvalidParameter);
  // 0xD800 is a high surrogate with no partner, so the name is not valid UTF-16.
  EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, std::u16string(1, char16_t(0xD800)), KEY_ALL_ACCESS, key.put()),
            kErrorInvalidParameter);

  HKEY raw{};
  // A plain HKEY instead of a ScopedKey, because the test closes the handle itself and then goes
  // on using it.
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, u"Handles", KEY_ALL_ACCESS, &raw), kErrorSuccess);
  EXPECT_EQ(RegCloseKey(raw), kErrorSuccess);
  EXPECT_EQ(RegCloseKey(raw), kErrorInvalidHandle);
  EXPECT_EQ(RegSetDword(raw, u"v", 1), kErrorInvalidHandle);
  // Closing a predefined root succeeds and has no effect: the root is opened again just below.
  EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), kErrorSuccess);

  // A predefined root opened with no path answers itself.
  HKEY same{};
  EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, u"", KEY_READ, &same), kErrorSuccess);
  // No new handle is made in this case, which is why nothing closes it.
  EXPECT_EQ(same, HKEY_LOCAL_MACHINE);
}

TEST_F(Registry, QueryInfoKeyCountsAndMeasures) {
  ScopedKey key;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, u"Info", KEY_ALL_ACCESS, key.put()), kErrorSuccess);
  KeyInfo info;
  ASSERT_EQ(RegQueryInfoKey(key.get(), &info), kErrorSuccess);
  EXPECT_EQ(info.sub_keys + info.values, 0u);

  for (const char16_t* name : {u"ab", u"abcd"}) {
    ScopedKey sub;
    ASSERT_EQ(RegCreateKeyEx(key.get(), name, KEY_ALL_ACCESS, sub.put()), kErrorSuccess);
  }
  ASSERT_EQ(RegSetString(key.get(), u"name", u"0123456789"), kErrorSuccess);
  ASSERT_EQ(RegSetDword(key.get(), u"x", 1), kErrorSuccess);
  ASSERT_EQ(RegQueryInfoKey(key.get(), &info), kErrorSuccess);
  EXPECT_EQ(info.sub_keys, 2u);
  // Name lengths are in UTF-16 units without a terminator: "abcd" counts 4, and so does the value
  // name "name".
  EXPECT_EQ(info.max_sub_key_len, 4u);
  EXPECT_EQ(info.values, 2u);
  EXPECT_EQ(info.max_value_name_len, 4u);
  // Data length is in bytes with the terminator: ten digits plus a NUL are 11 * 2 = 22, more than
  // the 4 bytes of the DWORD.
  EXPECT_EQ(info.max_value_len, 22u);
}

TEST_F(Registry, OneCallReadersCheckTheType) {
  ScopedKey key;
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Halcyra", KEY_ALL_ACCESS, key.put()), kErrorSuccess);
  // RegGetString accepts REG_EXPAND_SZ as well as REG_SZ. The text has no variables, so it reads
  // back unchanged.
  ASSERT_EQ(RegSetString(key.get(), u"Path", u"/opt/halcyra", REG_EXPAND_SZ), kErrorSuccess);
  ASSERT_EQ(RegSetDword(key.get(), u"Version", 0x01020304), kErrorSuccess);
  // Marked as a DWORD but only 2 bytes long. The reader must check the length as well as the type,
  // and it reports both mismatches with the same error.
  const Bytes short_dword{1, 2};
  ASSERT_EQ(RegSetValueEx(key.get(), u"Short", REG_DWORD, short_dword.data(), 2), kErrorSuccess);

  std::u16string text;
  std::uint32_t number = 0;
  EXPECT_EQ(RegGetString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Halcyra", u"Path", &text), kErrorSuccess);
  EXPECT_EQ(text, u"/opt/halcyra");
  EXPECT_EQ(RegGetDword(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Halcyra", u"Version", &number), kErrorSuccess);
  EXPECT_EQ(number, 0x01020304u);
  EXPECT_EQ(RegGetString(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Halcyra", u"Version", &text), kErrorUnsupportedType);
  EXPECT_EQ(RegGetDword(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Halcyra", u"Path", &number), kErrorUnsupportedType);
  EXPECT_EQ(RegGetDword(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Halcyra", u"Short", &number), kErrorUnsupportedType);
  EXPECT_EQ(RegGetDword(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Halcyra", u"None", &number), kErrorFileNotFound);
  // A missing key gives the same error as a missing value, so a caller cannot tell the two apart.
  EXPECT_EQ(RegGetDword(HKEY_LOCAL_MACHINE, u"SOFTWARE\\Nothing", u"None", &number), kErrorFileNotFound);
}

}  // namespace
}  // namespace platform::registry::testing
