// Reading resource files: every kind of resource, ids, styles, and files that are refused.
#include <gtest/gtest.h>

#include "resources.h"
#include "testsupport.h"
#include "utf.h"

namespace platform::ui {
namespace {

// Also the base for the expected image path below, since relative paths in the file are resolved
// against its directory.
const std::filesystem::path kSample = std::filesystem::path(HAL_TEST_DATA_DIR) / "tests/data/sample.res.xml";

TEST(Resources, ReadsEveryKindOfResource) {
  ResourceStore store;
  ASSERT_EQ(store.LoadFile(kSample), kErrorSuccess);
  // The module is named after the file, without ".res.xml", and is looked up without regard to
  // case.
  ASSERT_TRUE(store.HasModule(u"SAMPLE"));

  // The same id names a string and a dialog.
  ASSERT_NE(store.FindString(u"sample", 13638), nullptr);
  EXPECT_EQ(*store.FindString(u"sample", 13638), u"Message strings share ids with dialogs");
  EXPECT_EQ(*store.FindString(u"sample", 102), u"Größe & Gewicht");  // hex id, entities, UTF-8
  EXPECT_EQ(store.FindString(u"sample", 999), nullptr);

  const DialogTemplate* dialog = store.FindDialog(u"sample", 13638);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->caption, u"Warning!");
  EXPECT_EQ(dialog->rect, (Rect{0, 0, 200, 110}));
  EXPECT_EQ(dialog->style, 0x80000000u | 0x00C00000u | 0x80u);
  EXPECT_EQ(dialog->fontFace, u"DejaVu Sans");
  EXPECT_EQ(dialog->fontPointSize, 8);
  ASSERT_EQ(dialog->controls.size(), 7u);
  const ControlTemplate& check = dialog->controls[3];
  EXPECT_EQ(check.id, 20079);
  EXPECT_EQ(check.className, u"button");
  EXPECT_EQ(check.rect, (Rect{40, 65, 190, 77}));
  // The style is the OR of all bits the file gives the control. 0x3 and 0x10000 are the values
  // that StyleBitsByName gives for BS_AUTOCHECKBOX and WS_TABSTOP.
  EXPECT_EQ(check.style, 0x3u | 0x10000u | 0x10000000u);
  EXPECT_EQ(check.text, u"Do not show this dialog again");
  // Only the low four bits say which kind of static control this is, so the mask keeps the other
  // style bits out of the comparison.
  EXPECT_EQ(dialog->controls[1].style & 0xF, 0x3u);  // SS_ICON

  const MenuTemplate* menu = store.FindMenu(u"sample", 128);
  ASSERT_NE(menu, nullptr);
  ASSERT_EQ(menu->items.size(), 2u);
  const MenuItemTemplate& file = menu->items[0];
  // An item with children is a popup and is told by its flag. The second top-level item has no
  // submenu and carries a command id directly.
  EXPECT_EQ(file.flags, kMfPopup);
  EXPECT_EQ(file.text, u"&File");
  ASSERT_EQ(file.children.size(), 4u);
  EXPECT_EQ(file.children[0].text, u"&New\tCtrl+N");
  EXPECT_EQ(file.children[0].id, 57600);
  EXPECT_EQ(file.children[1].flags, kMfGrayed);
  EXPECT_EQ(file.children[2].flags, kMfSeparator);
  EXPECT_EQ(file.children[3].flags, kMfChecked);
  EXPECT_EQ(menu->items[1].id, 57664);

  const auto* accels = store.FindAccelerators(u"sample", 128);
  ASSERT_NE(accels, nullptr);
  // Compares the whole list, so the order of the file and the combined modifier flags have to
  // survive the reading.
  EXPECT_EQ(*accels, (std::vector<Accelerator>{{kFVirtKey | kFControl, 'N', 57600},
                                               {kFVirtKey, 0x70, 57664},
                                               {kFVirtKey | kFShift | kFAlt, 0x2E, 57665}}));

  // Named ids compare without case; relative image paths lie beside the resource file.
  const auto* bitmap = store.FindImage(u"sample", ResourceType::kBitmap, ResourceId(u"idb_titlebar_empty"));
  ASSERT_NE(bitmap, nullptr);
  EXPECT_EQ(*bitmap, kSample.parent_path() / "empty.png");
  // The kind of image is part of the lookup: the name exists as a bitmap, so asking for an icon of
  // that name finds nothing.
  EXPECT_EQ(store.FindImage(u"sample", ResourceType::kIcon, ResourceId(u"IDB_TITLEBAR_EMPTY")), nullptr);
  // An absolute path is kept as written and is not joined to the resource file's directory.
  EXPECT_EQ(*store.FindImage(u"sample", ResourceType::kIcon, 128), "/usr/share/icons/app.png");
  EXPECT_EQ(store.FindDialog(u"other", 13638), nullptr);
}

TEST(Resources, ReadsWhatAnOutsideXmlWriterWrote) {
  // The test needs Python to write the file, so it is skipped where Python is not installed.
  if (!testsupport::HaveTool("/usr/bin/python3")) GTEST_SKIP();
  testsupport::TempDir dir;
  const char* script = R"(
import sys, xml.etree.ElementTree as ET
root = ET.Element("resources")
s = ET.SubElement(root, "string", id="7"); s.text = 'Tab\there <b> & "quotes" \u20ac'
d = ET.SubElement(root, "dialog", id="IDD_X", x="1", y="2", cx="30", cy="40", caption="A & B", style="0x80000000")
ET.SubElement(d, "control", id="5", attrib={"class": "edit"}, x="0", y="0", cx="10", cy="8", text="<edit>")
ET.ElementTree(root).write(sys.argv[1], encoding="utf-8", xml_declaration=True)
)";
  auto file = dir / "written.res.xml";
  // With -c, the first argument after the script is sys.argv[1], the path the script writes to.
  auto result = testsupport::RunTool({"/usr/bin/python3", "-c", script, file.string()});
  ASSERT_EQ(result.exit_code, 0) << result.output;
  ResourceStore store;
  ASSERT_EQ(store.LoadFile(file), kErrorSuccess);
  ASSERT_TRUE(store.HasModule(u"written"));  // named after the file
  EXPECT_EQ(*store.FindString(u"written", 7), u"Tab\there <b> & \"quotes\" \u20ac");
  const DialogTemplate* dialog = store.FindDialog(u"written", ResourceId(u"idd_x"));
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->caption, u"A & B");
  // The file gives a position and a size, while Rect holds edges: 1 + 30 gives the right edge 31,
  // and 2 + 40 the bottom edge 42.
  EXPECT_EQ(dialog->rect, (Rect{1, 2, 31, 42}));
  EXPECT_EQ(dialog->controls.at(0).text, u"<edit>");
}

TEST(Resources, RefusedFilesKeepWhatWasLoaded) {
  ResourceStore store;
  // The refused files below use the same module name, and several the same string id, so a file
  // that was taken in part before its error was found could overwrite this string.
  ASSERT_EQ(store.LoadText(R"(<resources><string id="1">kept</string></resources>)", u"m", "/"), kErrorSuccess);
  // Each entry breaks one rule: malformed XML, a wrong root, a missing id, a string id that is no
  // number, a missing size, an unknown style name, a control without a class, a menu item without
  // an id, an unknown flag, an unknown key, a bitmap with nothing but its id, and an unknown kind
  // of resource.
  const char* bad[] = {
      "<resources><string id=\"1\">unclosed</resources>",
      "<other/>",
      "<resources><string>no id</string></resources>",
      "<resources><string id=\"NAMED\">strings need numbers</string></resources>",
      "<resources><dialog id=\"1\" x=\"0\" y=\"0\" cx=\"1\"/></resources>",
      "<resources><dialog id=\"1\" x=\"0\" y=\"0\" cx=\"1\" cy=\"1\" style=\"WS_NOSUCHTHING\"/></resources>",
      "<resources><dialog id=\"1\" x=\"0\" y=\"0\" cx=\"1\" cy=\"1\"><control id=\"2\" x=\"0\" y=\"0\" cx=\"1\" cy=\"1\"/></dialog></resources>",
      "<resources><menu id=\"1\"><item text=\"no id\"/></menu></resources>",
      "<resources><menu id=\"1\"><item id=\"2\" text=\"x\" flags=\"sparkly\"/></menu></resources>",
      "<resources><accelerators id=\"1\"><accel key=\"F99\" command=\"2\"/></accelerators></resources>",
      "<resources><bitmap id=\"1\"/></resources>",
      "<resources><sound id=\"1\"/></resources>",
  };
  for (const char* xml : bad) {
    SCOPED_TRACE(xml);
    EXPECT_EQ(store.LoadText(xml, u"m", "/"), kErrorInvalidData);
    // Checked after every refusal, so the trace names the entry that damaged the store.
    ASSERT_NE(store.FindString(u"m", 1), nullptr);
    EXPECT_EQ(*store.FindString(u"m", 1), u"kept");
  }
  testsupport::TempDir dir;
  // A missing file has its own error, distinct from a file that is there but cannot be used.
  // Neither failure leaves an empty module behind.
  EXPECT_EQ(store.LoadFile(dir / "missing.res.xml"), kErrorFileNotFound);
  // A module without a file beside the program is reported, and the caller may go on.
  EXPECT_EQ(LoadModuleResources(u"no_such_module"), kErrorFileNotFound);
  EXPECT_FALSE(ResourceStore::Global().HasModule(u"no_such_module"));
  EXPECT_FALSE(store.HasModule(u"missing"));
}

TEST(Resources, IdsAndStyleNames) {
  EXPECT_TRUE(ResourceId::Parse(u"0x3E8").IsNumber());
  // The hex text 0x3E8 is 1000, so an id means the same in either notation. Text that is not a
  // number becomes a name, compared without case.
  EXPECT_EQ(ResourceId::Parse(u"0x3E8"), ResourceId(1000));
  EXPECT_EQ(ResourceId::Parse(u"Idb_AlphaKey"), ResourceId(u"IDB_ALPHAKEY"));
  EXPECT_NE(ResourceId(u"12"), ResourceId(12));  // a name that looks like a number stays a name
  EXPECT_EQ(StyleBitsByName("bs_autocheckbox"), 3u);
  EXPECT_EQ(StyleBitsByName("WS_TABSTOP"), 0x10000u);
  // An unknown name gives nullopt and not 0, so a misspelt style can be told from one without
  // bits. The reader refuses such a file, as with WS_NOSUCHTHING above.
  EXPECT_EQ(StyleBitsByName("WS_WHATEVER"), std::nullopt);
}

}  // namespace
}  // namespace platform::ui
