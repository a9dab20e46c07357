/*
 * Checks how the program reads and writes its XML settings, using real files in a temporary
 * folder. A test writes its input text there, passes the code under test a UTF-16 folder name
 * ending in a slash, and then judges the return value, the filled map or the files left on disk.
 * Where messages to the user matter, a scripted message box service stands in and records them;
 * the sync test likewise puts a logging file system in place for its own scope. Several tests run
 * on the resources the program ships, so an edit to those files can fail here too.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "customise_file.h"
#include "fault_file_system.h"
#include "files.h"
#include "menu_configuration.h"
#include "message_box.h"
#include "product_configuration.h"
#include "testsupport.h"
#include "utf.h"
#include "xml_document.h"

namespace office {
namespace {

namespace fs = std::filesystem;

// The framework builds a new fixture object for each test, so each test works in a temporary
// folder of its own and may reuse file names such as Halcyra-Devedu.xml.
class Configuration : public ::testing::Test {
 protected:

  // Parent folders are made first, so a name such as "Menu/notes.txt" works at once. The stream is
  // a temporary that closes at the end of the statement, so the text is on file before the next
  // line reads it. An existing file is replaced.
  void Write(const std::string& name, const std::string& text) {
    fs::create_directories((folder_ / name).parent_path());
    std::ofstream(folder_ / name) << text;
  }
  // A file that cannot be opened reads as an empty string, so a search for text that must be
  // absent says nothing about whether the file exists.
  std::string Read(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The trailing slash lets file names be appended directly. With an empty sub the path join
  // already ends in a slash, so the result ends in two; expected paths are therefore built from
  // Folder() as well, never from folder_.
  std::u16string Folder(const std::string& sub = "") { return platform::text::U16((folder_ / sub).string() + "/"); }

  // Must stay declared before folder_, which is initialised from it; members are initialised in
  // the order of their declaration.
  testsupport::TempDir temp_;
  fs::path folder_ = temp_.path();
};

TEST_F(Configuration, XmlDocumentLoadSaveClear) {
  Write("a.xml", "<r><x a=\"1\"/><!-- c --></r>");
  UDOM_S dom;
  // A null name, a missing file and mismatched tags each make Load return false, and the same
  // object must still load a good file afterwards.
  EXPECT_FALSE(dom.Load(nullptr));
  EXPECT_FALSE(dom.Load(platform::text::U16((folder_ / "missing.xml").string()).c_str()));
  Write("bad.xml", "<r><x></r>");
  EXPECT_FALSE(dom.Load(platform::text::U16((folder_ / "bad.xml").string()).c_str()));
  ASSERT_TRUE(dom.Load(platform::text::U16((folder_ / "a.xml").string()).c_str()));
  EXPECT_STREQ(dom.GetDocumentElement().name(), "r");
  const std::u16string out = platform::text::U16((folder_ / "out.xml").string());
  ASSERT_TRUE(dom.Save(out.c_str()));
  // The saved text is compared whole: a declaration is put in front, the comment survives, and no
  // line breaks or indentation are added.
  EXPECT_EQ(Read(folder_ / "out.xml"), "<?xml version=\"1.0\"?><r><x a=\"1\"/><!-- c --></r>");
  ::chmod((folder_ / "out.xml").c_str(), 0444);
  EXPECT_FALSE(dom.Save(out.c_str()));  // read-only
  // Clear ends the object's use: the root is gone, and even a.xml, which loaded before, is
  // refused.
  dom.Clear();
  EXPECT_FALSE(dom.GetDocumentElement());
  EXPECT_FALSE(dom.Load(platform::text::U16((folder_ / "a.xml").string()).c_str()));
  EXPECT_FALSE(dom.Save(out.c_str()));
}

TEST_F(Configuration, ProductConfigurationRows) {
  Write("Halcyra-Devedu.xml",
        "<Settings><other/><applicationsplash>\n"
        "  <Splash File=\"../Splash/a.bmp\" Module=\"devedu\"/>\n"  // File first, module in lower case
        "  <!-- a comment -->\n"
        "  <Splash Module=\"Progress\" File=\"p.gif\" Extra=\"x\"/>\n"
        "  <Splash Module=\"Progress\"/>\n"  // one attribute: never recorded
        "  <Splash Module=\"Other\" File=\"o.gif\"/>\n"
        "</applicationsplash></Settings>");
  std::map<int, std::u16string> pictures;
  ASSERT_TRUE(ReadProductConfiguration(Folder(), pictures));
  // Of the four Splash rows two count. The Progress row without a File neither adds an entry nor
  // disturbs p.gif, and the module Other has no key.
  EXPECT_EQ(pictures.size(), 2u);
  // The File value is appended to the folder as written, so "../" stays in the path unresolved.
  EXPECT_EQ(pictures[kSplashPictureKey], Folder() + u"../Splash/a.bmp");
  EXPECT_EQ(pictures[kProgressPictureKey], Folder() + u"p.gif");

  // A readable file without any splash rows is still a success. The return value tells whether the
  // file could be read, not whether pictures were found.
  Write("Halcyra-Devedu.xml", "<Settings/>");
  pictures.clear();
  EXPECT_TRUE(ReadProductConfiguration(Folder(), pictures));
  EXPECT_TRUE(pictures.empty());
}

TEST_F(Configuration, MissingProductConfigurationTellsTheUser) {
  // The test keeps its own shared pointer to the service so that it can inspect the recorded boxes
  // after the call.
  auto boxes = std::make_shared<platform::ui::ScriptedMessageBoxService>();
  platform::ui::ScopedMessageBoxService scoped(boxes);
  std::map<int, std::u16string> pictures;
  EXPECT_FALSE(ReadProductConfiguration(Folder(), pictures));
  ASSERT_EQ(boxes->Boxes().size(), 1u);
  EXPECT_NE(boxes->Boxes()[0].text.find(u"Halcyra-Devedu.xml"), std::u16string::npos);
}

TEST_F(Configuration, ShippedProductConfigurationNamesBothPictures) {
  std::map<int, std::u16string> pictures;
  ASSERT_TRUE(ReadProductConfiguration(platform::text::U16(OFFICE_RESOURCES "/"), pictures));
  EXPECT_EQ(pictures.size(), 2u);
}

TEST_F(Configuration, ProductVariantComesFromTheConfiguration) {
  // Element name and value are accepted in either case, "1" and "TRUE" both count as set, and
  // whatever else is tried, a damaged file included, gives false.
  const struct {
    const char* text;
    bool makerBranded;
  } cases[] = {
      {"<Settings><Product MakerBranded=\"1\"/></Settings>", true},
      {"<Settings><!-- c --><product MakerBranded=\"TRUE\"/></Settings>", true},
      {"<Settings><Product MakerBranded=\"0\"/></Settings>", false},
      {"<Settings><Product/></Settings>", false},
      {"<Settings><ApplicationSplash/></Settings>", false},
      {"<Settings><Product MakerBranded=\"1\">", false},  // not well-formed
  };
  auto boxes = std::make_shared<platform::ui::ScriptedMessageBoxService>();
  platform::ui::ScopedMessageBoxService scoped(boxes);
  EXPECT_FALSE(ReadProductVariant(Folder()));  // no file
  // Each case overwrites the same file, so the reader must go to disk on every call; a remembered
  // answer would fail the cases that follow.
  for (const auto& c : cases) {
    Write("Halcyra-Devedu.xml", c.text);
    EXPECT_EQ(ReadProductVariant(Folder()), c.makerBranded) << c.text;
  }
  EXPECT_TRUE(boxes->Boxes().empty());  // the variant is read quietly
  EXPECT_FALSE(ReadProductVariant(platform::text::U16(OFFICE_RESOURCES "/")));  // shipped: the other product
}

// The markers sit at three depths: on the root, right below it and deeper. For the 3D copy,
// element 1 is marked itself, element 3 lies inside a marked PANEL and element 2 has no mark above
// it except the one on RIBBON_BAR, a child of the root, which does not count. So only 2 is left.
constexpr const char* kTemplate =
    "<AFX_RIBBON ModuleEx=\"[1]\">\n"
    "  <HEADER ModuleEx=\"[2]\"><VERSION>1</VERSION></HEADER>\n"
    "  <RIBBON_BAR View3DEx=\"1\">\n"
    "    <CATEGORY ModuleEx=\"[3][-7]\"><NAME>Home</NAME>\n"
    "      <PANEL moduleex=\"\"><ELEMENT View3DEx=\"0\"><ID>1</ID><ITEM ModuleEx=\"x\"/></ELEMENT>\n"
    "        <ELEMENT><ID>2</ID></ELEMENT></PANEL>\n"
    "    </CATEGORY>\n"
    "    <CATEGORY><NAME>Other</NAME><PANEL VIEW3DEX=\"1\"><ELEMENT><ID>3</ID></ELEMENT></PANEL></CATEGORY>\n"
    "  </RIBBON_BAR>\n"
    "</AFX_RIBBON>\n";

TEST_F(Configuration, MenuMarkersAreWorkedOut) {
  Write("Menu/kdxMain-View.xml", kTemplate);
  // The upper-case extension must be picked up as well, and the copy keeps that spelling: a 3D
  // copy would be named kdxMain-Plain.XML3d.
  Write("Menu/kdxMain-Plain.XML", "<AFX_RIBBON><RIBBON_BAR><CATEGORY ModuleEx=\"[1]\"/></RIBBON_BAR></AFX_RIBBON>");
  Write("Menu/notes.txt", "not a description");
  ::chmod((folder_ / "Menu/kdxMain-View.xml").c_str(), 0444);
  Kdx_XML_ResourceWriter writer;
  writer.SetSourceFolder(Folder("Menu"));
  // None of these target folders exists yet; WriteMenuSet has to create the whole chain.
  writer.SetTargetFolder(Folder("work/deep/Menu"));
  ASSERT_TRUE(writer.WriteMenuSet());

  const std::string main = Read(folder_ / "work/deep/Menu/kdxMain-View.xml");
  // Module markers go (exact name only), elements stay; markers right below the root stay.
  EXPECT_EQ(main.find("ModuleEx=\"[3][-7]\""), std::string::npos);
  EXPECT_EQ(main.find("<ITEM ModuleEx"), std::string::npos);
  EXPECT_NE(main.find("moduleex=\"\""), std::string::npos);
  EXPECT_NE(main.find("<HEADER ModuleEx=\"[2]\">"), std::string::npos);
  EXPECT_NE(main.find("<AFX_RIBBON ModuleEx=\"[1]\">"), std::string::npos);
  // 3D markers stay in the main copy.
  EXPECT_NE(main.find("<ELEMENT View3DEx=\"0\">"), std::string::npos);
  EXPECT_NE(main.find("VIEW3DEX=\"1\""), std::string::npos);
  // The 3D copy lacks every marked element (any value, any case), but keeps the marked child of the root.
  const std::string three = Read(folder_ / "work/deep/Menu/kdxMain-View.xml3d");
  EXPECT_EQ(three.find("<ID>1</ID>"), std::string::npos);
  // This ELEMENT carries no marker; it goes because its PANEL does, contents included.
  EXPECT_EQ(three.find("<ID>3</ID>"), std::string::npos);
  EXPECT_NE(three.find("<ID>2</ID>"), std::string::npos);
  EXPECT_NE(three.find("<RIBBON_BAR View3DEx=\"1\">"), std::string::npos);
  // A template without 3D markers has no 3D copy; the read-only template gave a writable copy.
  EXPECT_TRUE(fs::exists(folder_ / "work/deep/Menu/kdxMain-Plain.XML"));
  EXPECT_FALSE(fs::exists(folder_ / "work/deep/Menu/kdxMain-Plain.XML3d"));
  EXPECT_FALSE(fs::exists(folder_ / "work/deep/Menu/notes.txt"));
  EXPECT_NE(fs::status(folder_ / "work/deep/Menu/kdxMain-View.xml").permissions() & fs::perms::owner_write, fs::perms::none);
  // Both copies are well-formed for an outside reader.
  EXPECT_EQ(testsupport::RunTool({"xmllint", "--noout", (folder_ / "work/deep/Menu/kdxMain-View.xml").string(),
                                  (folder_ / "work/deep/Menu/kdxMain-View.xml3d").string()})
                .exit_code,
            0);
}

TEST_F(Configuration, BrokenMenuTemplateFailsAndItsCopiesGo) {
  Write("Menu/kdxMain-A.xml", kTemplate);
  Write("Menu/kdxMain-B.xml", "<AFX_RIBBON><broken></AFX_RIBBON>");
  // No template in Menu matches this file or mine.xml. Both must outlive RemoveMenuSet, which
  // therefore may not simply empty the target folder.
  Write("work/Menu/kdxMain-Old.xml3d", "old 3D copy");
  Write("work/Menu/mine.xml", "<keep/>");
  Kdx_XML_ResourceWriter writer;
  writer.SetSourceFolder(Folder("Menu"));
  writer.SetTargetFolder(Folder("work/Menu"));
  EXPECT_FALSE(writer.WriteMenuSet());
  EXPECT_TRUE(fs::exists(folder_ / "work/Menu/kdxMain-B.xml"));  // copied before it failed to load
  EXPECT_TRUE(writer.RemoveMenuSet());
  EXPECT_FALSE(fs::exists(folder_ / "work/Menu/kdxMain-A.xml"));
  EXPECT_FALSE(fs::exists(folder_ / "work/Menu/kdxMain-B.xml"));
  EXPECT_TRUE(fs::exists(folder_ / "work/Menu/kdxMain-Old.xml3d"));
  EXPECT_TRUE(fs::exists(folder_ / "work/Menu/mine.xml"));
}

TEST_F(Configuration, ShippedMenuDescriptionsConfigure) {
  Kdx_XML_ResourceWriter writer;
  writer.SetSourceFolder(platform::text::U16(OFFICE_RESOURCES "/Menu/"));
  writer.SetTargetFolder(Folder("Menu"));
  ASSERT_TRUE(writer.WriteMenuSet());
  EXPECT_TRUE(fs::exists(folder_ / "Menu/kdxMain-Frame.xml"));
  EXPECT_TRUE(fs::exists(folder_ / "Menu/kdxMain-Frame.xml3d"));
  // Markers on the root or right below it survive copying, so this also requires that the shipped
  // Survey template has none there.
  EXPECT_EQ(Read(folder_ / "Menu/kdxMain-Survey.xml").find("ModuleEx"), std::string::npos);
}

// The copies are written again at every start: a start spends no disk sync on them, and the
// configured product file (a user's setting) is still written durably.
TEST_F(Configuration, MenuCopiesAreNotSyncedButSavedDocumentsAre) {
  // Used here only for its log of file operations; no fault is set up.
  testsupport::FaultFileSystem logged;
  platform::files::ScopedFileSystem seam(logged);
  Kdx_XML_ResourceWriter writer;
  writer.SetSourceFolder(platform::text::U16(OFFICE_RESOURCES "/Menu/"));
  writer.SetTargetFolder(Folder("Menu"));
  ASSERT_TRUE(writer.WriteMenuSet());
  ASSERT_TRUE(fs::exists(folder_ / "Menu/kdxMain-Frame.xml3d"));
  // Searching backwards from position 0 can match only at the start, so this asks whether the line
  // begins with "sync".
  for (const std::string& line : logged.Log()) EXPECT_NE(line.rfind("sync", 0), 0u) << line;

  // Emptied so that a sync found below can come only from loading and saving the document.
  logged.ClearLog();
  UDOM_S document;
  ASSERT_TRUE(document.Load(Folder("Menu").append(u"kdxMain-Frame.xml").c_str()));
  ASSERT_TRUE(document.Save(Folder().append(u"kept.xml").c_str()));
  const std::vector<std::string> log = logged.Log();
  EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& line) { return line.rfind("sync", 0) == 0; }))
      << "a saved document is synced";
}

TEST_F(Configuration, CustomiseValues) {
  fs::create_directories(folder_ / "data");
  Write("customise.xml",
        "<Anything>\n"
        "  <Initialise><Colour value=\"  red \"/><Blank value=\"   \"/><NoValue/>\n"
        "    <DataFolder value=\"data\"/><TempFolder value=\"/no/such/folder\"/></Initialise>\n"
        "  <initialise><Colour value=\"blue\"/></initialise>\n"
        "  <Other><Size value=\"3\"/></Other>\n"
        "</Anything>");
  // The stale entry must vanish, as loading replaces the map. The section name matches in either
  // case and a later value wins, so Colour ends as "blue". Blank and missing values are dropped,
  // DataFolder stays because "data" exists, TempFolder goes because its folder does not, and Size
  // lies outside the section.
  CustomiseValues values{{u"stale", u"1"}};
  LoadCustomiseFile(Folder(), values);
  EXPECT_EQ(values, (CustomiseValues{{u"Colour", u"blue"}, {u"DataFolder", u"data"}}));
  fs::remove(folder_ / "customise.xml");
  // A missing file also empties the map, so old values never outlive the file they came from.
  LoadCustomiseFile(Folder(), values);
  EXPECT_TRUE(values.empty());
}

}  // namespace
}  // namespace office
