// Registry operations, the generic registry helpers and ini files of the local implementation.
#include "HalAccessLocal.h"
#include "HalAccessTargets.h"
#include "HalSandbox.h"
#include "testsupport.h"

namespace {

// The tests share one key path, yet the second expects the key to be absent at its start although
// the first fills it. Each test therefore needs a registry of its own.
class HalRegistryTest : public HalSandbox {
 protected:
  HalAccessWin32 hal;
  const CQvsStringW key = u"SOFTWARE\\Quorvane\\Test";
};

TEST_F(HalRegistryTest, GenericHelpersWriteAndReadTypedValues) {
  ASSERT_TRUE(hal.WriteRegistryStringValue(kHalKeyCurrentUser, key, kRegViewDefault, u"Text", u"hello", false));
  // Forward slashes name the same key as backslashes: this value is read back below through the
  // backslash form. The final true stores it as the expandable string type.
  ASSERT_TRUE(hal.WriteRegistryStringValue(kHalKeyCurrentUser, u"SOFTWARE/Quorvane/Test", kRegViewDefault, u"Path",
                                           u"%HOME%\\x", true));
  // Four different bytes with the top bit set, so a swapped byte order or a sign extension would
  // show when it is read back.
  ASSERT_TRUE(hal.WriteRegistryDwordValue(kHalKeyCurrentUser, key, kRegViewDefault, u"Number", 0xA1B2C3D4));
  // Twelve bytes of little-endian UTF-16: each string ends in a two-byte NUL, and one more NUL
  // ends the list.
  const uint8_t multi[] = {'a', 0, 0, 0, 'b', 0, 'c', 0, 0, 0, 0, 0};  // "a", "bc", end
  ASSERT_TRUE(hal.SetRegistryValue(kHalKeyCurrentUser, key, kRegViewDefault, u"List", kRegMultiSz, multi, sizeof multi));

  CQvsStringW text = u"stale";
  // The value was written as "Text", so this lookup also shows that value names match without
  // regard to case.
  EXPECT_TRUE(hal.ReadRegistryStringValue(kHalKeyCurrentUser, key, kRegViewDefault, u"text", &text));
  EXPECT_EQ(U8(text), "hello");
  uint32_t type = 0, size = 0;
  // A null data pointer asks for type and size alone, as a caller does before it allocates a
  // buffer.
  EXPECT_TRUE(hal.QueryRegistryValue(kHalKeyCurrentUser, key, kRegViewDefault, u"Path", &type, nullptr, &size));
  EXPECT_EQ(type, kRegExpandSz);
  // The size counts bytes, not characters: eight characters and the NUL make 9 units of two bytes,
  // 18 in all.
  EXPECT_EQ(size, 2u * 9);  // "%HOME%\x" and its NUL
  EXPECT_TRUE(hal.ReadRegistryStringValue(kHalKeyCurrentUser, key, kRegViewDefault, u"Path", &text));
  EXPECT_EQ(U8(text), "%HOME%\\x");  // not expanded
  uint32_t number = 0;
  EXPECT_TRUE(hal.ReadRegistryDwordValue(kHalKeyCurrentUser, key, kRegViewDefault, u"Number", &number));
  EXPECT_EQ(number, 0xA1B2C3D4u);
  CQvsStringArray list;
  EXPECT_TRUE(hal.ReadRegistryMultiStringValue(kHalKeyCurrentUser, key, kRegViewDefault, u"List", &list));
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(U8(list[1]), "bc");

  // The wrong type fails and leaves the out value emptied.
  number = 5;
  EXPECT_FALSE(hal.ReadRegistryDwordValue(kHalKeyCurrentUser, key, kRegViewDefault, u"Text", &number));
  EXPECT_EQ(number, 0u);
  EXPECT_FALSE(hal.ReadRegistryStringValue(kHalKeyCurrentUser, key, kRegViewDefault, u"Number", &text));
  EXPECT_TRUE(text.IsEmpty());
  EXPECT_FALSE(hal.ReadRegistryMultiStringValue(kHalKeyCurrentUser, key, kRegViewDefault, u"Text", &list));
  EXPECT_TRUE(list.empty());
  EXPECT_FALSE(hal.ReadRegistryStringValue(kHalKeyCurrentUser, u"SOFTWARE\\Missing", kRegViewDefault, u"x", &text));
}

TEST_F(HalRegistryTest, KeysAreOpenedEnumeratedEmptiedAndDeleted) {
  bool empty = true;
  // A key that does not exist is a failure, not an empty key, so a caller must look at the return
  // value before it trusts the flag.
  EXPECT_FALSE(hal.RegKeyIsEmpty(kHalKeyCurrentUser, key, kRegViewDefault, &empty));
  HalKey k = 0;
  ASSERT_TRUE(hal.RegCreateKey(kHalKeyCurrentUser, key, kRegViewDefault, &k));
  EXPECT_TRUE(hal.RegCloseKey(k));
  EXPECT_TRUE(hal.RegKeyIsEmpty(kHalKeyCurrentUser, key, kRegViewDefault, &empty));
  EXPECT_TRUE(empty);
  ASSERT_TRUE(hal.WriteRegistryDwordValue(kHalKeyCurrentUser, key, kRegViewDefault, u"One", 1));
  // One value is enough to make the key count as filled; the sub-key is made only afterwards.
  EXPECT_TRUE(hal.RegKeyIsEmpty(kHalKeyCurrentUser, key, kRegViewDefault, &empty));
  EXPECT_FALSE(empty);
  ASSERT_TRUE(hal.WriteRegistryDwordValue(kHalKeyCurrentUser, key + u"\\Sub", kRegViewDefault, u"Two", 2));

  // Opened for writing because the same handle also deletes a value further down.
  ASSERT_TRUE(hal.RegOpenKey(kHalKeyCurrentUser, key, kRegViewDefault, kRegModeWrite, &k));
  CQvsStringW name, className = u"x";
  uint32_t type = 0;
  // The index starts at 0 and a caller counts up until the answer is false. className starts as
  // "x" to show that the call clears it when there is no class.
  EXPECT_TRUE(hal.RegEnumKeys(k, 0, &name, &className));
  EXPECT_EQ(U8(name), "Sub");
  EXPECT_TRUE(className.IsEmpty());
  EXPECT_FALSE(hal.RegEnumKeys(k, 1, &name, &className));
  EXPECT_TRUE(hal.RegEnumValues(k, 0, &name, &type));
  EXPECT_EQ(U8(name), "One");
  EXPECT_EQ(type, kRegDword);
  EXPECT_FALSE(hal.RegEnumValues(k, 1, &name, &type));
  // The end of an enumeration has its own error number, which lets a caller tell it from a real
  // failure.
  EXPECT_EQ(hal.GetLastError(), 259u);
  EXPECT_TRUE(hal.RegDeleteValue(k, u"One"));
  // The value is already gone, so deleting it again is reported as a failure and not passed over.
  EXPECT_FALSE(hal.RegDeleteValue(k, u"One"));
  EXPECT_TRUE(hal.RegCloseKey(k));
  // A closed handle ends an enumeration instead of answering true for ever.
  EXPECT_FALSE(hal.RegEnumValues(k, 0, &name, &type));

  EXPECT_FALSE(hal.RegDeleteKey(kHalKeyCurrentUser, key, kRegViewDefault));  // has a sub-key
  // Sub-keys have to be deleted first, since a key that still has one is refused. Once this one is
  // gone, the same delete on the parent succeeds.
  EXPECT_TRUE(hal.RegDeleteKey(kHalKeyCurrentUser, u"SOFTWARE/Quorvane/Test/Sub", kRegViewDefault));
  EXPECT_TRUE(hal.RegDeleteKey(kHalKeyCurrentUser, key, kRegViewDefault));
  EXPECT_FALSE(hal.RegOpenKey(kHalKeyCurrentUser, key, kRegViewDefault, kRegModeReadOnly, &k));
}

TEST_F(HalRegistryTest, ViewsKeepThirtyTwoAndSixtyFourBitKeysApart) {
  HalAccessWin64Target target;  // a 64-bit system whatever the machine
  EXPECT_EQ(target.GetRegistryViewFlags(kRegViewDefault), 0u);
  EXPECT_EQ(target.GetRegistryViewFlags(kRegViewForce32), 512u);
  EXPECT_EQ(target.GetRegistryViewFlags(kRegViewForce64), 256u);
  // A view number outside the known ones gets no flags, the same as the default view.
  EXPECT_EQ(target.GetRegistryViewFlags(7), 0u);
  // A 32-bit system has no separate views, so even a forced view adds no flag. On a 64-bit machine
  // this check is skipped.
  if (!hal.Is64bitOS()) {
    EXPECT_EQ(hal.GetRegistryViewFlags(kRegViewForce32), 0u);
  }

  const CQvsStringW path = u"SOFTWARE\\Quorvane\\Views";
  // On the 64-bit target a write to the 32-bit view lands below WOW6432Node. The same path in the
  // 64-bit view therefore finds nothing, while the full path with WOW6432Node finds the value.
  ASSERT_TRUE(target.WriteRegistryStringValue(kHalKeyLocalMachine, path, kRegViewForce32, u"Where", u"32", false));
  CQvsStringW text;
  EXPECT_TRUE(target.ReadRegistryStringValue(kHalKeyLocalMachine, path, kRegViewForce32, u"Where", &text));
  EXPECT_EQ(U8(text), "32");
  EXPECT_FALSE(target.ReadRegistryStringValue(kHalKeyLocalMachine, path, kRegViewForce64, u"Where", &text));
  EXPECT_TRUE(target.ReadRegistryStringValue(kHalKeyLocalMachine, u"SOFTWARE\\WOW6432Node\\Quorvane\\Views",
                                             kRegViewForce64, u"Where", &text));
  // Deleting in the 64-bit view does not fall back to the 32-bit key.
  EXPECT_FALSE(target.RegDeleteKey(kHalKeyLocalMachine, path, kRegViewForce64));
  EXPECT_TRUE(target.ReadRegistryStringValue(kHalKeyLocalMachine, path, kRegViewForce32, u"Where", &text));
  // Deleting succeeds once the view is the one the key was written in.
  EXPECT_TRUE(target.RegDeleteKey(kHalKeyLocalMachine, path, kRegViewForce32));
  EXPECT_FALSE(target.ReadRegistryStringValue(kHalKeyLocalMachine, path, kRegViewForce32, u"Where", &text));
}

TEST_F(HalRegistryTest, IniKeysAreSetInPlaceAndReadableByAnotherParser) {
  const auto file = Work() / "settings.ini";
  testsupport::WriteFile(file, "; comment\r\n[Main]\r\nName=old\r\nOther=1\r\n\r\n[Second]\r\nA=b\r\n");
  // Section and key are found without regard to case. The line is replaced where it stands and
  // takes the caller's spelling, so Name=old becomes NAME=new value.
  EXPECT_TRUE(hal.WriteIniKey(W(file), u"main", u"NAME", u"new value"));
  // A new key goes after the last entry of its section and before the blank line, so it stays in
  // [Main] and does not drift towards [Second]. The ü is stored as the UTF-8 bytes C3 BC.
  EXPECT_TRUE(hal.WriteIniKey(W(file), u"Main", u"Added", u"ü"));
  // A section that does not exist yet is appended at the end of the file.
  EXPECT_TRUE(hal.WriteIniKey(W(file), u"Third", u"Key", u"v"));
  EXPECT_EQ(testsupport::ReadFile(file),
            "; comment\r\n[Main]\r\nNAME=new value\r\nOther=1\r\nAdded=\xC3\xBC\r\n\r\n[Second]\r\nA=b\r\n"
            "[Third]\r\nKey=v\r\n");
  // A value cannot smuggle in another key, nor a key another section.
  EXPECT_FALSE(hal.WriteIniKey(W(file), u"Main", u"Evil", u"x\r\n[Admin]"));
  // An equals sign in the key would move the border between key and value: "a=b" with "x" would be
  // read back as key a with value "b=x".
  EXPECT_FALSE(hal.WriteIniKey(W(file), u"Main", u"a=b", u"x"));
  EXPECT_FALSE(hal.WriteIniKey(W(file), u"", u"a", u"x"));
  // Python's configparser lowercases key names, hence 'name' for NAME, and by default rejects
  // duplicate sections and keys. This also runs after the refused writes, so it covers the file as
  // they left it.
  const auto py = testsupport::RunTool(
      {"/usr/bin/python3", "-c",
       "import configparser,sys; c=configparser.ConfigParser(); c.read(sys.argv[1], encoding='utf-8');"
       "print(c['Main']['name'], c['Main']['added'], c['Third']['key'], c['Second']['a'])",
       file.string()});
  ASSERT_EQ(py.exit_code, 0) << py.output;
  EXPECT_EQ(py.output, "new value \xC3\xBC v b\n");

  // A UTF-16 file stays UTF-16; a new file is made.
  const auto wide = Work() / "wide.ini";
  // The length must be given because the text contains NUL bytes; without it the string would end
  // after the first bracket. Two bytes of byte order mark and five characters of two bytes make
  // 12.
  testsupport::WriteFile(wide, std::string("\xFF\xFE[\0S\0]\0\r\0\n\0", 12));
  EXPECT_TRUE(hal.WriteIniKey(W(wide), u"S", u"K", u"V"));
  // The added line K=V with its line end is five characters, ten bytes, so 12 becomes 22. No
  // second byte order mark may appear.
  EXPECT_EQ(testsupport::ReadFile(wide), std::string("\xFF\xFE[\0S\0]\0\r\0\n\0K\0=\0V\0\r\0\n\0", 22));
  EXPECT_TRUE(hal.WriteIniKey(W(Work() / "fresh.ini"), u"S", u"K", u"V"));
  EXPECT_EQ(testsupport::ReadFile(Work() / "fresh.ini"), "[S]\r\nK=V\r\n");
  // The file may be new but its folder must exist; the call does not create folders.
  EXPECT_FALSE(hal.WriteIniKey(W(Work() / "missing" / "x.ini"), u"S", u"K", u"V"));
}

}  // namespace
