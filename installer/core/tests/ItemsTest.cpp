/*
 * Checks the in-memory package model and its text forms: the feature tree, the content and
 * registry trees, the XML attribute readers and writers, the installer configuration, language
 * names and path helpers. Readers are driven through WithAttributes, which parses a single tag and
 * passes on its attributes, and writers through WriteDoc, which returns the finished document as
 * bytes. Round-trip tests feed such bytes back into a loader or an XmlReader and compare the
 * fields. The tests build their own objects and share no state, so they can run in any order.
 */
#include <gtest/gtest.h>

#include "FeatureRecordsXml.h"
#include "FolderNode.h"
#include "InstallerConfiguration.h"
#include "LanguageNames.h"
#include "PackageDescription.h"
#include "PackageItem.h"
#include "PathHelpers.h"
#include "RegistryModelXml.h"
#include "TestText.h"
#include "testsupport.h"

namespace {

Ref<Feature> MakeFeature(const char* name) {
  auto f = std::make_shared<Feature>();
  f->SetName(W(name));
  return f;
}

// Parses one start tag and hands its attributes to `read`.
template <typename Fn>
bool WithAttributes(const std::string& tag, Fn read) {
  // Two results are kept apart here. OnStartElement returns true even when the callback fails, so
  // parsing goes on and a refused attribute reaches the caller only through `result`, which stays
  // false if no start tag is seen.
  struct Handler : XmlElementHandler {
    Fn fn;
    bool result = false;
    explicit Handler(Fn f) : fn(f) {}
    bool OnStartElement(const XmlTextRange&, const XmlAttributeList& a, const CQvsStringW&) override {
      result = fn(a);
      return true;
    }
    bool OnEndElement(const XmlTextRange&) override { return true; }
  } handler(read);
  XmlReader reader;
  reader.SetInput(tag.data(), tag.size());
  // An EXPECT is needed because the ASSERT macros return without a value and do not compile in a
  // function that returns bool.
  EXPECT_TRUE(reader.Parse(handler)) << tag;
  return handler.result;
}

// Writes with `write` inside a root element, checks the document with xmllint and returns it.
template <typename Fn>
std::vector<uint8_t> WriteDoc(Fn write) {
  std::vector<uint8_t> bytes;
  VectorByteStream stream(bytes);
  XmlWriter writer(stream, true);
  // The root element lets a callback write several sibling elements, as the script, association
  // and environment writers do, since an XML document may have only one outermost element.
  writer.StartElement("root");
  write(writer);
  writer.EndElement("root");
  // Flush has to come before `bytes` is read, or output still held by the writer could be missing
  // from the check and from the result.
  EXPECT_TRUE(writer.Flush());
  // Without xmllint on the machine this step is skipped and the test rests on its own text
  // comparisons.
  if (testsupport::HaveTool("xmllint")) {
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "doc.xml", std::string(bytes.begin(), bytes.end()));
    testsupport::SaveArtifact(dir / "doc.xml");
    const auto r = testsupport::RunTool({"xmllint", "--noout", (dir / "doc.xml").string()});
    EXPECT_EQ(r.exit_code, 0) << r.output;
  }
  return bytes;
}

TEST(FeatureTest, NamesChildrenAndPaths) {
  auto root = MakeFeature("Feature");
  auto tools = MakeFeature("Tools");
  EXPECT_TRUE(root->AddChild(tools));
  // A rename that differs only in case reports success but keeps the old spelling, so the plain
  // name is still "Tools" and the paths below do not change.
  EXPECT_TRUE(tools->SetName(W("tools")));
  EXPECT_EQ(N(tools->GetPlainName()), "Tools");
  auto viewer = MakeFeature("Viewer");
  EXPECT_TRUE(tools->AddChild(viewer));
  // Sibling names are compared without case. "viewer" therefore clashes with "Viewer" on
  // insertion, and "VIEWER" clashes again below when another child is renamed.
  EXPECT_FALSE(tools->AddChild(MakeFeature("viewer")));
  auto other = MakeFeature("Other");
  tools->AddChild(other);
  EXPECT_FALSE(other->SetName(W("VIEWER")));
  EXPECT_FALSE(other->SetName(W("")));
  EXPECT_EQ(N(viewer->GetName()), "Feature/Tools/Viewer");
  tools->SetVersion(W("1.2"));
  tools->SetDigest(W("ABC"));
  // With true the archive name starts from the full feature path with each slash turned into an
  // underscore, so Feature/Tools gives Feature_Tools; with false only the plain name is used.
  // Version and digest follow in both forms.
  EXPECT_EQ(N(GetPayloadArchiveName(*tools, true)), "Feature_Tools_1.2_ABC.lzma");
  EXPECT_EQ(N(GetPayloadArchiveName(*tools, false)), "Tools_1.2_ABC.lzma");
  Redistributable vcrt;
  vcrt.SetName(W("VCRT"));
  vcrt.SetVersion(W("1.2"));
  vcrt.SetDigest(W("ABC"));
  EXPECT_EQ(N(GetPayloadArchiveName(vcrt, true)), "ExtraData_Redist_VCRT_1.2_ABC.lzma");
  // A new redistributable starts with 48, which is 16 + 32, the mask that the configuration test
  // writes as "Win32,Win64".
  EXPECT_EQ(vcrt.GetPlatforms(), 48);
  EXPECT_TRUE(root->FindChild(W("TOOLS")));
  // Removal goes by object identity. `viewer` still holds a reference afterwards, so the second
  // call passes a valid pointer and fails only because the node is no longer a child.
  EXPECT_TRUE(tools->RemoveChild(viewer.get()));
  EXPECT_FALSE(tools->RemoveChild(viewer.get()));
  // Component features behave as a sorted set: adding b, a, b leaves two entries with "a" first.
  EXPECT_TRUE(tools->AddComponentFeature(W("b")));
  tools->AddComponentFeature(W("a"));
  tools->AddComponentFeature(W("b"));
  EXPECT_EQ(tools->GetComponentFeatureCount(), 2);
  EXPECT_EQ(N(tools->GetComponentFeature(0)), "a");
  EXPECT_FALSE(tools->AddShortcut(std::make_shared<Shortcut>()));
}

TEST(FeatureTest, LocaleChoiceAndClone) {
  auto langs = MakeFeature("Languages");
  auto en = MakeFeature("en");
  // The low ten bits of a locale id are the language and the bits above are the sublanguage. 1033
  // is 1 * 1024 + 9, and 2057 is 2 * 1024 + 9, so a request for 2057 finds the English child
  // although the ids differ.
  en->SetLocaleId(1033);
  auto es = MakeFeature("es");
  es->SetLocaleId(2058);
  langs->AddChild(en);
  langs->AddChild(es);
  EXPECT_EQ(langs->FindBestChildForLocale(2057), en);
  EXPECT_EQ(langs->FindBestChildForLocale(1034), es);  // same language, sublanguage 2
  auto neutral = MakeFeature("neutral");
  langs->AddChild(neutral);
  // 1031 has language 7, which no child has. The choice falls back to the English child and not to
  // the one without a locale; a feature with no children gives null.
  EXPECT_EQ(langs->FindBestChildForLocale(1031), en);
  EXPECT_FALSE(MakeFeature("x")->FindBestChildForLocale(1031));

  en->AddEnvironmentVar(std::make_shared<EnvironmentVar>());
  en->GetRegistryModel()->GetRoot(1)->AddChild(std::make_shared<RegistryKeyNode>(W("K")));
  en->SetTotalFiles(9);
  // Cloning with true brings the children along as new objects. The environment variable is a
  // separate copy, so editing it in the clone leaves the source alone.
  const Ref<Feature> copy = langs->Clone(true);
  ASSERT_EQ(copy->GetChildCount(), 3);
  EXPECT_EQ(copy->GetChild(0)->GetLocaleId(), 1033);
  EXPECT_TRUE(copy->GetChild(0)->HasRegistryEntries());
  EXPECT_EQ(copy->GetChild(0)->GetTotalFiles(), 0);  // not copied
  EXPECT_NE(copy->GetChild(0)->GetEnvironmentVar(0), en->GetEnvironmentVar(0));
  // The source has no files or folders yet, so this content can only come from the copied
  // environment variable or registry key.
  EXPECT_TRUE(copy->GetChild(0)->HasContent());
  // The clone's own content tree and redistributable names start empty.
  en->AddRedistName(W("vcrt"));
  en->GetRootFolder(0)->AddChild(std::make_shared<FolderNode>(W("bin")));
  const Ref<Feature> bare = en->Clone(false);
  EXPECT_EQ(bare->GetRedistCount(), 0);
  EXPECT_EQ(bare->GetRootFolderCount(), Feature().GetRootFolderCount());
  EXPECT_EQ(bare->GetRootFolder(0)->GetChildCount(), 0);
  EXPECT_EQ(en->GetRootFolder(0)->GetChildCount(), 1);
  EXPECT_EQ(N(bare->GetPlainName()), "en");
}

TEST(ContentTreeTest, ContentItemsAndFolders) {
  Feature f;
  EXPECT_EQ(f.GetRootFolderCount(), 1);
  EXPECT_EQ(N(f.GetRootFolder(0)->GetName()), "<TARGETDIR>");
  EXPECT_FALSE(f.HasContent());
  f.GetRootFolder(0)->AddChild(std::make_shared<FolderNode>(W("empty")));
  EXPECT_FALSE(f.HasContent());  // an empty folder below the target folder is no content
  f.GetRootFolder(0)->AddChild(std::make_shared<FileNode>(W("a.txt")));
  EXPECT_TRUE(f.HasContent());
  // The file has to go first, or it would make the next check true by itself. An added root folder
  // counts as content even when empty, unlike an empty folder below the target folder.
  f.GetRootFolder(0)->RemoveAllChildren();
  f.AddRootFolder(std::make_shared<FolderNode>(W("<APPDATA>")));
  EXPECT_TRUE(f.HasContent());
  EXPECT_THROW(f.GetRootFolder(5), std::out_of_range);
  EXPECT_TRUE(f.AddRedistName(W("VC")));
  // Adding a known name again is a success that changes nothing, so the count stays 1; an empty
  // name is a failure.
  EXPECT_TRUE(f.AddRedistName(W("VC")));
  EXPECT_FALSE(f.AddRedistName(W("")));
  EXPECT_EQ(f.GetRedistCount(), 1);
  EXPECT_THROW(f.GetRedistName(1), std::out_of_range);

  FolderNode folder(W("top"));
  for (const char* name : {"b.txt", "B", "a.txt", "a"}) {
    Ref<ContentNode> node;
    // In this loop a dot in the name decides that the node is a file.
    if (std::string(name).find('.') != std::string::npos) node = std::make_shared<FileNode>(W(name));
    else node = std::make_shared<FolderNode>(W(name));
    folder.AddChild(node);
  }
  folder.Sort();
  std::vector<std::string> order;
  for (int i = 0; i < folder.GetChildCount(); ++i) order.push_back(N(folder.GetChild(i)->GetName()));
  // Folders come before files, and within each group case is ignored. Plain byte order would put
  // "B" before "a".
  EXPECT_EQ(order, (std::vector<std::string>{"a", "B", "a.txt", "b.txt"}));
  FileNode file(W("f"));
  EXPECT_EQ(file.GetChildCount(), 0);
  // std::out_of_range derives from std::logic_error, so this check would accept either of them.
  EXPECT_THROW(file.GetChild(0), std::logic_error);

  auto withLink = std::make_shared<FolderNode>(W("d"));
  // The flag switches the link on or off: true creates it and returns it, false removes it and
  // returns null. FindDynamicFileLink only looks.
  DynamicFileLink* link = withLink->GetDynamicFileLink(true);
  link->sourceFolder = W("src");
  link->selfRegister = true;
  link->filterExclude = W("*.pdb");
  const auto clone = std::static_pointer_cast<FolderNode>(withLink->Clone());
  ASSERT_TRUE(clone->FindDynamicFileLink());
  EXPECT_EQ(N(clone->FindDynamicFileLink()->filterExclude), "*.pdb");
  EXPECT_TRUE(clone->FindDynamicFileLink()->selfRegister);
  EXPECT_FALSE(withLink->GetDynamicFileLink(false));
  EXPECT_FALSE(withLink->FindDynamicFileLink());
}

TEST(ContentTreeTest, ItemPathsAndSplitting) {
  Feature f;
  Ref<FileNode> file;
  // The missing folders bin and x are created on the way, and the new file comes back through the
  // last argument. Backslashes are accepted, while SplitPath below joins the rest with forward
  // slashes.
  ASSERT_TRUE(AddPathToContent(f, W("<TARGETDIR>\\bin\\x\\tool.exe"), W("tool.exe"), &file));
  ASSERT_TRUE(file);
  CQvsStringW top, rest;
  file->GetParent()->SplitPath(&top, &rest);
  EXPECT_EQ(N(top), "<TARGETDIR>");
  EXPECT_EQ(N(rest), "bin/x");
  EXPECT_EQ(f.CountFiles(), 1);
  // A bare file name and a path with a parent reference are both refused, so neither adds a file.
  EXPECT_FALSE(AddPathToContent(f, W("tool.exe"), W("tool.exe"), &file));
  EXPECT_FALSE(AddPathToContent(f, W("<TARGETDIR>/../etc/passwd"), W("passwd"), &file));
  CQvsStringW root, folder, last;
  SplitItemPath(W("<TARGETDIR>\\bin\\tool.exe"), &root, &folder, &last);
  EXPECT_EQ(N(root) + "|" + N(folder) + "|" + N(last), "<TARGETDIR>|bin|tool.exe");
  // An empty path still yields the target folder as its root, with folder and last part empty. A
  // file directly below a root leaves only the folder part empty.
  SplitItemPath(W(""), &root, &folder, &last);
  EXPECT_EQ(N(root) + "|" + N(folder) + "|" + N(last), "<TARGETDIR>||");
  SplitItemPath(W("<APPDATA>/a.ini"), &root, &folder, &last);
  EXPECT_EQ(N(root) + "|" + N(folder) + "|" + N(last), "<APPDATA>||a.ini");
}

TEST(RegistryModelTest, KeysValuesAndRoundTrip) {
  RegistryModel model;
  auto software = std::make_shared<RegistryKeyNode>(W("SOFTWARE"));
  model.GetRoot(2)->AddChild(software);
  auto vendor = std::make_shared<RegistryKeyNode>(W("Vendor"), kRegKeyPersistent);
  // The markup characters in this value make the round trip depend on escaping in the writer and
  // unescaping in the reader.
  vendor->SetDefaultValue(W("def <&>"));
  software->AddChild(vendor);
  vendor->AddChild(std::make_shared<RegistryValueNode>(W("Path"), kRegFormatExpand, W("%ProgramFiles%\\X")));
  vendor->AddChild(std::make_shared<RegistryValueNode>(W("Count"), kRegFormatDword, W("-1")));
  auto locked = std::make_shared<RegistryKeyNode>(W("Locked"), kRegKeySystemReadOnly);
  vendor->AddChild(locked);
  // A key with the system read-only flag takes no values but still takes subkeys.
  EXPECT_FALSE(locked->AddChild(std::make_shared<RegistryValueNode>(W("v"), 0, W(""))));
  EXPECT_TRUE(locked->AddChild(std::make_shared<RegistryKeyNode>(W("sub"))));
  EXPECT_FALSE(model.FindKey(2, W("SOFTWARE\\Vendor\\Tool")));
  EXPECT_EQ(N(model.FindKey(2, W("SOFTWARE\\Vendor\\Locked"))->GetFullPath()), "SOFTWARE\\Vendor\\Locked");
  EXPECT_FALSE(model.FindKey(2, W("")));
  EXPECT_FALSE(model.FindKey(2, W("SOFTWARE\\\\Vendor")));  // an empty part names no key
  EXPECT_FALSE(model.FindKey(2, W("SOFTWARE\\Vendor\\")));
  // Root 3 depends on the flag: true maps it to HKEY_LOCAL_MACHINE, false to HKEY_CURRENT_USER. In
  // XML it is the element HKEY_USER_DEP.
  EXPECT_EQ(RegistryRootToHkey(3, true), 0x80000002u);
  EXPECT_EQ(RegistryRootToHkey(3, false), 0x80000001u);
  EXPECT_EQ(HkeyToRegistryRoot(0x80000003u), 5);

  const auto doc = WriteDoc([&](XmlWriter& w) { WriteRegistryModelXml(w, model); });
  const std::string text(doc.begin(), doc.end());
  EXPECT_NE(text.find("<HKEY_LOCAL_MACHINE>"), std::string::npos);
  // Only root 2 has children, and roots without any are left out of the document.
  EXPECT_EQ(text.find("HKEY_CURRENT_USER"), std::string::npos);
  RegistryModel back;
  ASSERT_TRUE(back.LoadXml(doc));
  const Ref<RegistryKeyNode> v = back.FindKey(2, W("SOFTWARE\\Vendor"));
  ASSERT_TRUE(v);
  EXPECT_EQ(v->GetFlag(), kRegKeyPersistent);
  EXPECT_EQ(N(v->GetDefaultValue()->GetData()), "def <&>");
  const auto count = std::static_pointer_cast<RegistryValueNode>(v->FindChild(W("Count"), 1));
  // The data text "-1" is taken as a 32-bit pattern, so it reads as 2^32 - 1 = 4294967295.
  EXPECT_EQ(count->GetNumericData(), 4294967295u);
  EXPECT_EQ(std::static_pointer_cast<RegistryValueNode>(v->FindChild(W("Path"), 1))->GetFormat(), kRegFormatExpand);
  EXPECT_EQ(back.FindKey(2, W("SOFTWARE\\Vendor\\Locked"))->GetFlag(), kRegKeySystemReadOnly);
  RegistryModel copy;
  // The copy takes the whole tree, including the subkey below the read-only key.
  copy.CopyFrom(back);
  EXPECT_TRUE(copy.FindKey(2, W("SOFTWARE\\Vendor\\Locked\\sub")));
}

TEST(RegistryModelTest, ReaderRulesAndNumericData) {
  const auto load = [](const std::string& body) {
    RegistryModel m;
    return m.LoadXml(Bytes("<Registry>" + body + "</Registry>"));
  };
  // LoadXml refuses all three bodies: a value with an extra attribute, a root key inside another
  // root key, and a key outside any root key. The lambda uses a new model per call, so one body
  // cannot affect the next.
  EXPECT_FALSE(load("<HKEY_CURRENT_USER><Value Name=\"a\" Format=\"String\" Data=\"\" X=\"1\"/></HKEY_CURRENT_USER>"));
  EXPECT_FALSE(load("<HKEY_CURRENT_USER><HKEY_LOCAL_MACHINE></HKEY_LOCAL_MACHINE></HKEY_CURRENT_USER>"));
  EXPECT_FALSE(load("<Key Name=\"a\" Flag=\"Automatic\"></Key>"));
  RegistryModel m;
  // A root key may also be the outermost element, without Registry around it. In this spelling
  // "expand" gives the DWORD format, not kRegFormatExpand.
  ASSERT_TRUE(m.LoadXml(Bytes("<HKEY_USER_DEP><Value Name=\"a\" Format=\"DWORD\" Data=\"1\"/>"
                              "<Value Name=\"b\" Format=\"expand\" Data=\"2\"/></HKEY_USER_DEP>")));
  EXPECT_EQ(std::static_pointer_cast<RegistryValueNode>(m.GetRoot(3)->GetChild(0))->GetFormat(), kRegFormatDword);
  EXPECT_EQ(std::static_pointer_cast<RegistryValueNode>(m.GetRoot(3)->GetChild(1))->GetFormat(), kRegFormatDword);
  EXPECT_FALSE(m.LoadXml({}));
  for (const char* bad : {"", "12a", " 1", "4294967296", "0x10"}) {
    RegistryValueNode v(W("n"), kRegFormatDword, W(bad));
    // The 7 shows that a failed conversion overwrites the output with 0. Blanks, trailing letters
    // and hex are refused, and so is 4294967296, one more than 32 bits can hold; a leading plus
    // sign is fine.
    uint32_t out = 7;
    EXPECT_FALSE(v.TryGetNumericData(&out)) << bad;
    EXPECT_EQ(out, 0u);
  }
  RegistryValueNode plus(W("n"), kRegFormatDword, W("+42"));
  EXPECT_EQ(plus.GetNumericData(), 42u);
}

TEST(FeatureRecordsXmlTest, PackageItemAndFeatureAttributes) {
  Feature f;
  EXPECT_TRUE(WithAttributes("<F Name=\"A\" FullInst=\"no\" Platforms=\"Win32\" ReqSpace=\"5000000000\" Presel=\"Unattended only\" "
                             "Mode=\"Not visible\" InstallAs=\"ADMIN\" LocaleId=\"1031\" TotalFiles=\"3\"/>",
                             [&](const XmlAttributeList& a) { return ReadFeatureAttributes(a, f); }));
  EXPECT_FALSE(f.IsFullInst());
  EXPECT_EQ(f.GetPlatforms(), 16);
  // 5000000000 is above 4294967295, so the size must be kept in 64 bits from parsing to the
  // getter.
  EXPECT_EQ(f.GetRequiredSpace(), 5000000000u);
  EXPECT_EQ(f.GetPreselection(), 1);
  EXPECT_EQ(f.GetVisibilityMode(), 2);
  EXPECT_TRUE(f.IsInstallAsAdmin());
  EXPECT_EQ(f.GetLocaleId(), 1031);
  Feature g;
  // An unreadable FullInst does not fail the tag and the value stays true. A missing Platforms
  // gives -1, all bits set, whereas an empty Name fails the whole read.
  EXPECT_TRUE(WithAttributes("<F Name=\"B\" FullInst=\"nope\"/>", [&](const XmlAttributeList& a) { return ReadFeatureAttributes(a, g); }));
  EXPECT_TRUE(g.IsFullInst());
  EXPECT_EQ(g.GetPlatforms(), -1);
  Feature h;
  EXPECT_FALSE(WithAttributes("<F Name=\"\"/>", [&](const XmlAttributeList& a) { return ReadFeatureAttributes(a, h); }));

  // A compressed size of 0 suppresses both the size and the url attribute. With 10 below, the url
  // appears, its backslashes turned into slashes.
  f.SetCompressedSize(0);
  auto doc = WriteDoc([&](XmlWriter& w) {
    w.StartElement("Feature");
    WriteFeatureAttributes(w, f, W("http:\\\\x\\y"), false);
    w.EndElement("Feature");
  });
  std::string text(doc.begin(), doc.end());
  EXPECT_EQ(text.find("compressed-size"), std::string::npos);
  EXPECT_EQ(text.find("url"), std::string::npos);
  EXPECT_NE(text.find("InstallAs=\"admin\""), std::string::npos);
  f.SetCompressedSize(10);
  doc = WriteDoc([&](XmlWriter& w) {
    w.StartElement("Feature");
    WriteFeatureAttributes(w, f, W("http:\\\\x\\y"), false);
    w.EndElement("Feature");
  });
  text.assign(doc.begin(), doc.end());
  EXPECT_NE(text.find("url=\"http://x/y\""), std::string::npos);
  EXPECT_NE(text.find("Platforms=\"Win32\""), std::string::npos);
}

TEST(FeatureRecordsXmlTest, ScriptsAssociationsAndEnvironmentRoundTrip) {
  Feature f;
  auto script = std::make_shared<FeatureScript>();
  script->name = W("s");
  script->executionTime = 1;
  f.AddFeatureScript(script);
  auto assoc = std::make_shared<FileAssociation>();
  assoc->SetProgId(W("P"));
  auto ext = std::make_shared<FileExtension>();
  ext->SetName(W(".x"));
  ext->AddArguments(1, W("\"%1\""));
  ext->AddArguments(7, W("find"));
  // Action 0 is refused here; it is the number that reading Type="Open" gives further down.
  EXPECT_FALSE(ext->AddArguments(0, W("x")));
  assoc->AddExtension(ext);
  f.AddFileAssociation(assoc);
  auto cleared = std::make_shared<EnvironmentVar>();
  cleared->name = W("A");
  // This differs from the default of true, so it must be written out; if it were dropped, reading
  // would bring back true.
  cleared->repInUpgrade = false;
  cleared->wasPresent = 2;
  f.AddEnvironmentVar(cleared);
  auto plain = std::make_shared<EnvironmentVar>();
  plain->name = W("B");
  f.AddEnvironmentVar(plain);
  const auto doc = WriteDoc([&](XmlWriter& w) {
    WriteFeatureScriptsXml(w, f);
    WriteFileAssociationsXml(w, f);
    WriteEnvironmentVarsXml(w, f);
  });
  const std::string text(doc.begin(), doc.end());
  EXPECT_NE(text.find("ExecutionTime=\"onUninstall\""), std::string::npos);
  EXPECT_NE(text.find("ExpAssReset=\"RemoveAll\""), std::string::npos);
  EXPECT_NE(text.find("Type=\"find\""), std::string::npos);
  EXPECT_NE(text.find("RemoveOnUninst=\"No\""), std::string::npos);
  // AddMode and Placement are left out while they hold their defaults. The reader must then arrive
  // at the same numbers, 1 and 2, as checked below.
  EXPECT_EQ(text.find("AddMode"), std::string::npos);
  EXPECT_EQ(text.find("Placement"), std::string::npos);

  // Read the environment variables back: the cleared flag stays cleared.
  struct EnvReader : XmlElementHandler {
    std::vector<EnvironmentVar> vars;
    bool OnStartElement(const XmlTextRange& n, const XmlAttributeList& a, const CQvsStringW&) override {
      // The document also holds scripts and associations, so other elements are passed over. The
      // entry is added first and filled in place, which keeps the order of writing: A is vars[0],
      // B is vars[1].
      if (n.EqualsNoCase("EnvironmentVar")) {
        vars.emplace_back();
        ReadEnvironmentVarAttributes(a, vars.back());
      }
      return true;
    }
    bool OnEndElement(const XmlTextRange&) override { return true; }
  } reader;
  XmlReader xml;
  xml.SetInput(doc.data(), doc.size());
  ASSERT_TRUE(xml.Parse(reader));
  ASSERT_EQ(reader.vars.size(), 2u);
  EXPECT_FALSE(reader.vars[0].repInUpgrade);
  EXPECT_EQ(reader.vars[0].wasPresent, 2);
  EXPECT_TRUE(reader.vars[1].repInUpgrade);
  EXPECT_EQ(reader.vars[1].addMode, 1);
  EXPECT_EQ(reader.vars[1].placement, 2);
  EXPECT_EQ(reader.vars[1].wasPresent, 0);

  FileExtension e;
  WithAttributes("<E ExpAssReset=\"none\"/>", [&](const XmlAttributeList& a) { return ReadFileExtensionAttributes(a, e); });
  EXPECT_EQ(e.GetExpAssReset(), 1);
  int type = -1;
  CQvsStringW args;
  EXPECT_TRUE(WithAttributes("<A Type=\"Open\" Arguments=\"x\"/>",
                             [&](const XmlAttributeList& a) { return ReadFileActionAttributes(a, &type, &args); }));
  EXPECT_EQ(type, 0);
  Redistributable r;
  EXPECT_FALSE(WithAttributes("<R FullName=\"x\"/>", [&](const XmlAttributeList& a) { return ReadRedistributableAttributes(a, true, r); }));
  // The same object is read again after the failed attempt. Without a Platforms attribute it ends
  // at -1, not at the 48 of a new object.
  EXPECT_TRUE(WithAttributes("<R Name=\"VC\" FullName=\"Visual\"/>",
                             [&](const XmlAttributeList& a) { return ReadRedistributableAttributes(a, true, r); }));
  EXPECT_EQ(N(r.GetFullDisplayName()), "Visual");
  EXPECT_EQ(r.GetPlatforms(), -1);
}

TEST(InstallerConfigurationTest, BinaryXmlAndBuildConfigurations) {
  InstallerConfiguration c;
  // Load recognises the form by itself: the same call takes these raw bytes and the XML texts
  // below.
  const std::vector<uint8_t> binary = {1, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0};
  ASSERT_TRUE(c.Load(binary));
  EXPECT_EQ(c.installerType, 1);
  EXPECT_EQ(c.installerPlatform, 1);
  EXPECT_EQ(c.targetPlatformMask, 4);
  EXPECT_FALSE(c.Load({}));
  EXPECT_FALSE(c.Load(Bytes("<InstallerConfiguration InstallerType=\"Full\" InstallerPlat=\"PC\"/>")));
  EXPECT_FALSE(c.Load(Bytes("<InstallerConfiguration InstallerType=\"Full\" InstallerPlat=\"PC\" TargetPlatMask=\"\"/>")));
  // Type names ignore case, an unknown platform text becomes 2, and "All" becomes -1. A missing or
  // empty mask, as in the two loads above, is an error.
  ASSERT_TRUE(c.Load(Bytes("<InstallerConfiguration InstallerType=\"web\" InstallerPlat=\"x\" TargetPlatMask=\"All\"/>")));
  EXPECT_EQ(c.targetPlatformMask, -1);
  EXPECT_EQ(c.installerPlatform, 2);

  InstallerConfiguration out;
  out.installerType = 2;
  // Platform 2 is written as an empty attribute, and the reader turns that back into 2, so the
  // round trip holds.
  out.installerPlatform = 2;
  out.targetPlatformMask = 48;
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(WriteInstallerConfiguration(out, &bytes));
  // The comparison is exact, so the byte order mark, the attribute order and the final line break
  // all belong to the format. Load has to accept the mark too.
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
            "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
            "<InstallerConfiguration InstallerType=\"Both\" InstallerPlat=\"\" TargetPlatMask=\"Win32,Win64\"/>\n");
  InstallerConfiguration back;
  ASSERT_TRUE(back.Load(bytes));
  EXPECT_EQ(back.installerType, 2);
  EXPECT_EQ(back.installerPlatform, 2);
  EXPECT_EQ(back.targetPlatformMask, 48);
  if (testsupport::HaveTool("xmllint")) {
    testsupport::TempDir dir;
    testsupport::WriteFile(dir / "InstallerInfo.xml", std::string(bytes.begin(), bytes.end()));
    EXPECT_EQ(testsupport::RunTool({"xmllint", "--noout", (dir / "InstallerInfo.xml").string()}).exit_code, 0);
  }
  InstallerInfo info;
  EXPECT_FALSE(WithAttributes("<B InstallerType=\"Full\" InstallerPlat=\"PC\" TargetPlatMask=\"All\" RedistInclMode=\"All\"/>",
                              [&](const XmlAttributeList& a) { return ReadBuildConfigurationAttributes(a, info); }));
}

TEST(LanguageNamesTest, TableLookupsAndCustomLanguage) {
  int lcid = 0;
  EXPECT_TRUE(LanguageIdFromFolderName(W("CUSTM"), &lcid));
  EXPECT_EQ(lcid, 972);
  EXPECT_TRUE(LanguageIdFromFolderName(W("DE-de"), &lcid));
  EXPECT_EQ(lcid, 1031);
  // A failed lookup resets the output, here from 1031 to 0, so an old id does not survive.
  EXPECT_FALSE(LanguageIdFromFolderName(W("xx"), &lcid));
  EXPECT_EQ(lcid, 0);
  CQvsStringW text;
  EXPECT_TRUE(GetLanguageName(972, &text));
  EXPECT_EQ(N(text), "Custom language");
  EXPECT_TRUE(GetLanguageName(1031, &text));
  EXPECT_EQ(N(text), "German");
  EXPECT_TRUE(GetLanguageNativeName(1034, &text));  // traditional Spanish uses the row of Spain
  // These two bytes are the UTF-8 form of the n with tilde. The hex escape ends at the "o" because
  // that is no hex digit; a letter from a to f would be taken into it.
  EXPECT_EQ(N(text), "Espa\xC3\xB1ol");
  EXPECT_TRUE(GetLanguageCode(972, &text));
  EXPECT_EQ(N(text), "custm");
  EXPECT_TRUE(GetLanguageCode(2057, &text));
  EXPECT_EQ(N(text), "en-GB");
  EXPECT_FALSE(GetLanguageName(9999, &text));
  // The first argument limits the length of code to try and the result is the length matched.
  // "EN-gb" matches without regard to case and the "_x" after it is ignored.
  EXPECT_EQ(LanguagePrefixMatch(5, W("EN-gb_x"), &lcid), 5);
  EXPECT_EQ(lcid, 2057);
  EXPECT_EQ(LanguagePrefixMatch(4, W("en-GB"), &lcid), 0);  // every code is longer than allowed
  EXPECT_EQ(lcid, 0);
  uint16_t locale = 0;
  // The star covers "help", the underscore stands for itself, and %5 has to match a known language
  // code, here the five characters "de-DE".
  EXPECT_TRUE(MatchLanguagePattern(W("help_de-DE"), W("*_%5"), &locale));
  EXPECT_EQ(locale, 1031);
  EXPECT_FALSE(MatchLanguagePattern(W("help_xx-XX"), W("*_%5"), &locale));
}

TEST(PathHelpersTest, TextAndPathHelpers) {
  // Separators on both sides shrink to the one already in the left part; if there is none, a
  // forward slash is added. An empty left part adds no separator.
  EXPECT_EQ(N(JoinPath(W("C:\\a\\"), W("\\b"))), "C:\\a\\b");
  EXPECT_EQ(N(JoinPath(W("C:\\a"), W("b"))), "C:\\a/b");
  EXPECT_EQ(N(JoinPath(W(""), W("b"))), "b");
  EXPECT_TRUE(PathHasExtension(W("setup.LZMA"), W(".lzma")));
  EXPECT_FALSE(PathHasExtension(W("lzma"), W("lzma")));
  EXPECT_EQ(FindTextNoCase(W("Hello World"), W("WORLD"), 0), 6);
  // The only match starts at 3, before the start position 4, so the result is -1.
  EXPECT_EQ(FindTextNoCase(W("Hello"), W("lo"), 4), -1);
  CQvsStringW rest;
  EXPECT_EQ(StripLeadingParentRefs(W("..\\../x/y"), &rest), 2);
  EXPECT_EQ(N(rest), "x/y");
  // The base counts as a folder: two steps up from /a/b/c give /a, then d is added. A path with a
  // drive letter ignores the base.
  EXPECT_EQ(N(ResolveRelativePath(W("/a/b/c"), W("../../d"))), "/a/d");
  EXPECT_EQ(N(ResolveRelativePath(W("/a"), W("C:x"))), "C:x");
  EXPECT_EQ(N(FormatByteSize(1023, 1, true)), "1023 bytes");
  EXPECT_EQ(N(FormatByteSize(1024, 1, true)), "1.0 kB");
  EXPECT_EQ(N(FormatByteSize(1048576, 2, false)), "1.00 MB");
  // Units step by 1024 and the second argument is the number of decimals, but 7 still gives two.
  // Below 1024 the count is shown whole.
  EXPECT_EQ(N(FormatByteSize(1073741824, 7, false)), "1.00 GB");
  // 5 * 2^32 is 20 * 2^30, hence 20 GB; the ull suffix keeps the shift in 64 bits.
  EXPECT_EQ(N(FormatByteSize(5ull << 32, 0, false)), "20 GB");
  const uint8_t smile[] = {0xF0, 0x9F, 0x98, 0x80};
  CQvsStringW out;
  ASSERT_TRUE(DecodeUtf8(smile, smile + 4, &out));
  // Length counts UTF-16 units, so one character outside the basic plane gives a surrogate pair:
  // 0x10000 + 0x3D * 0x400 + 0x200 = 0x1F600. The ASSERT stops the test before GetAt could read
  // past a shorter text.
  ASSERT_EQ(out.GetLength(), 2);
  EXPECT_EQ(out.GetAt(0), 0xD83D);
  EXPECT_EQ(out.GetAt(1), 0xDE00);
  // The lead byte announces three bytes and only two are there, so decoding fails.
  const uint8_t cut[] = {0xE2, 0x82};
  EXPECT_FALSE(DecodeUtf8(cut, cut + 2, &out));
  // A component is a single name, so separators, a colon, control characters and the dot names are
  // refused. IsSafeRelativePath allows separators, but not parent references or a leading slash.
  for (const char* bad : {"", ".", "..", "a/b", "a\\b", "C:", "a\x01"}) EXPECT_FALSE(IsSafePathComponent(W(bad))) << bad;
  EXPECT_TRUE(IsSafePathComponent(W("Halcyra Survey 4.1")));
  EXPECT_TRUE(IsSafeRelativePath(W("Vendor\\Product")));
  EXPECT_FALSE(IsSafeRelativePath(W("Vendor\\..\\..")));
  EXPECT_FALSE(IsSafeRelativePath(W("/abs")));
}

}  // namespace
