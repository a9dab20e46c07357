// Window-text translation on real wx dialogs (built from a template) and menus.
#include <gtest/gtest.h>
#include <wx/dialog.h>
#include <wx/menu.h>

#include <map>

#include "dialog_builder.h"
#include "menu_builder.h"
#include "message_box.h"
#include "ui_test_support.h"
#include "wx_window.h"
#include "qvs_hooks.h"
#include "qvs_xlate.h"
#include "resources.h"
#include "testsupport.h"
#include "utf.h"
#include "xlate_wnd.h"

namespace {

using namespace platform::ui;

// Texts German was asked for, in call order. The list is shared by the tests here and German only
// appends to it, so a test that compares it has to clear it right before the call it checks.
std::vector<std::u16string> g_asked;

// Translator handed to the functions under test. A text missing from the table comes back
// unchanged, so an unexpected lookup would not show in the window text; g_asked is what reveals
// it.
qvs_text::CQvsStringW German(const char16_t* text) {
  static const std::map<std::u16string, std::u16string> table = {
      {u"Rename", u"Umbenennen"},     {u"Name", u"Name"},           {u"OK", u"OK"},
      {u"Cancel", u"Abbrechen"},      {u"IDI_QUESTION", u"FRAGE"},  {u"typed text", u"getippter Text"},
      {u"&File", u"&Datei"},          {u"&New\tCtrl+N", u"&Neu\tCtrl+N"},
      {u"&Open...", u"Ö&ffnen..."},   {u"&Recent", u"&Zuletzt"},    {u"Job 1", u"Auftrag 1"},
      {u"&About", u"&Info"}};
  // Recorded before the lookup, so texts without a translation are listed as well.
  g_asked.push_back(text);
  auto found = table.find(text);
  return qvs_text::CQvsStringW(found == table.end() ? text : found->second.c_str());
}

// Derives the vertical place from the id so that controls start at different heights: id 6 gives
// top 5 + 6 * 2 = 17 and bottom 15 + 12 = 27. The remainder keeps large ids within the same range.
ControlTemplate Control(int id, std::u16string cls, std::u16string text, std::uint32_t style) {
  return ControlTemplate{id, std::move(cls), Rect{5, 5 + id % 100 * 2, 80, 15 + id % 100 * 2}, std::move(text),
                         style | 0x10000000u, 0};
}

TEST(XlateWnd, TranslatesLabelsButNotUserTextOrPictures) {
  DialogTemplate tmpl;
  tmpl.caption = u"Rename";
  tmpl.rect = Rect{0, 0, 120, 80};
  tmpl.controls = {
      Control(1, u"button", u"OK", 0x1),          // labelled button
      Control(2, u"button", u"", 0x0),            // empty button
      Control(3, u"edit", u"typed text", 0x80),   // the user's text
      Control(4, u"static", u"Name", 0x0),        // label
      Control(5, u"static", u"IDI_QUESTION", 0x3),  // icon static: keeps its resource name
      Control(6, u"button", u"Cancel", 0x0),
  };
  wxDialog* dialog = DialogBuilder().Create(nullptr, tmpl);
  ASSERT_NE(dialog, nullptr);
  WindowHandle handle = HandleOf(dialog);
  // Creating the dialog and earlier tests must not count towards the comparison at the end, so the
  // list is emptied immediately before the translation.
  g_asked.clear();
  // The result counts children looked at, not texts changed: the empty button, the edit and the
  // icon are among the 6, while the title is not.
  EXPECT_EQ(XlateWndWith(handle, German), 6);  // every direct child counts
  EXPECT_EQ(GetWindowText(handle), u"Umbenennen");
  // "OK" translates to itself, so this line alone cannot tell a translated button from a skipped
  // one; the list of asked texts does.
  EXPECT_EQ(GetWindowText(GetDlgItem(handle, 1)), u"OK");
  EXPECT_EQ(GetWindowText(GetDlgItem(handle, 2)), u"");
  EXPECT_EQ(GetWindowText(GetDlgItem(handle, 3)), u"typed text");
  EXPECT_EQ(GetWindowText(GetDlgItem(handle, 4)), u"Name");
  EXPECT_EQ(GetWindowText(GetDlgItem(handle, 5)), u"IDI_QUESTION");
  EXPECT_EQ(GetWindowText(GetDlgItem(handle, 6)), u"Abbrechen");
  // Only the title and the translatable children were asked for.
  EXPECT_EQ(g_asked, (std::vector<std::u16string>{u"Rename", u"OK", u"Name", u"Cancel"}));

  dialog->Destroy();
}

// Counts title writes by overriding the virtual SetTitle. It has no constructor arguments because
// DialogBuilder::Build fills in an object that already exists.
class CountingDialog : public wxDialog {
 public:
  void SetTitle(const wxString& title) override {
    ++titleSets;
    wxDialog::SetTitle(title);
  }
  int titleSets = 0;
};

TEST(XlateWnd, TitleEqualToItsTranslationIsNotSetAgain) {
  DialogTemplate tmpl;
  tmpl.caption = u"Name";  // German for "Name" is "Name"
  tmpl.rect = Rect{0, 0, 50, 50};
  auto* dialog = new CountingDialog;
  ASSERT_TRUE(DialogBuilder().Build(dialog, nullptr, tmpl));
  // Taken after Build, so title writes made while building are left out of the comparison.
  int before = dialog->titleSets;
  XlateWndWith(HandleOf(dialog), German);
  EXPECT_EQ(dialog->titleSets, before);
  dialog->SetTitle("Rename");
  XlateWndWith(HandleOf(dialog), German);
  // Two more writes: the test's own SetTitle("Rename") and the one that replaces it with
  // "Umbenennen". The earlier pass over "Name" added none.
  EXPECT_EQ(dialog->titleSets, before + 2);
  EXPECT_EQ(GetWindowText(HandleOf(dialog)), u"Umbenennen");
  dialog->Destroy();
}

TEST(XlateWnd, NullWindowAndMenu) {
  // A null window gives -1, which keeps it apart from a count of children. A null menu gives 0,
  // the same result the menu bar test expects from a complete translation.
  EXPECT_EQ(XlateWndWith(WindowHandle::kNull, German), -1);
  EXPECT_EQ(XlateMenuWith(nullptr, German), 0);
}

TEST(XlateWnd, MenusKeepIdsSeparatorsAndSubmenus) {
  MenuTemplate tmpl;
  // Nested under "File" below, so the translation has to descend two levels to reach "Job 1".
  // Popups carry id 0; the commands have the ids that are checked afterwards.
  MenuItemTemplate recent{0, u"&Recent", kMfPopup, {{57616, u"Job 1", 0, {}}}};
  MenuItemTemplate file{0, u"&File", kMfPopup,
                        {{57600, u"&New\tCtrl+N", 0, {}}, {0, u"", kMfSeparator, {}}, {57601, u"&Open...", kMfGrayed, {}}, recent}};
  tmpl.items = {file, {57664, u"&About", 0, {}}};
  wxMenuBar* bar = CreateMenuBar(tmpl);
  EXPECT_EQ(XlateMenuBarWith(bar, German), 0);
  EXPECT_EQ(bar->GetMenuLabel(0), "&Datei");
  wxMenu* menu = bar->GetMenu(0);
  // The accelerator after the tab belongs to the looked-up text, so the table entry has to repeat
  // it for the shortcut to survive.
  EXPECT_EQ(menu->FindItemByPosition(0)->GetItemLabel(), "&Neu\tCtrl+N");
  // wx ids differ from the template's command ids, so the item's id is converted back before the
  // comparison. Translation may change the label but not this mapping.
  EXPECT_EQ(CommandIdFromWx(menu->FindItemByPosition(0)->GetId()), 57600);
  EXPECT_TRUE(menu->FindItemByPosition(1)->IsSeparator());
  EXPECT_EQ(menu->FindItemByPosition(2)->GetItemLabel(), wxString::FromUTF8("Ö&ffnen..."));
  // The grayed flag from the template has to outlast the change of label.
  EXPECT_FALSE(menu->FindItemByPosition(2)->IsEnabled());
  wxMenuItem* popup = menu->FindItemByPosition(3);
  EXPECT_EQ(popup->GetItemLabel(), "&Zuletzt");
  ASSERT_NE(popup->GetSubMenu(), nullptr);
  EXPECT_EQ(popup->GetSubMenu()->FindItemByPosition(0)->GetItemLabel(), "Auftrag 1");
  EXPECT_EQ(CommandIdFromWx(popup->GetSubMenu()->FindItemByPosition(0)->GetId()), 57616);
  // "About" is a plain command at the top level of the template. In the bar it is found as the
  // first item of a menu of its own at index 1.
  EXPECT_EQ(bar->GetMenu(1)->FindItemByPosition(0)->GetItemLabel(), "&Info");
  // The bar was never attached to a frame, so no window owns it and the test deletes it.
  delete bar;
}

TEST(XlateWnd, QvsMessageBoxOverParentOrActiveWindow) {
  auto scripted = std::make_shared<ScriptedMessageBoxService>();
  ScopedMessageBoxService installed(scripted);
  wxDialog* owner = new wxDialog(nullptr, wxID_ANY, "owner");
  // Each answer is queued before the call that consumes it, since QvsMessageBox returns only once
  // it has a result.
  scripted->QueueAnswer(kIdYes);
  EXPECT_EQ(QvsMessageBox(HandleOf(owner), u"Replace?", u"Frage", kMbYesNo), kIdYes);
  scripted->QueueAnswer(kIdOk);
  EXPECT_EQ(QvsMessageBox(WindowHandle::kNull, u"Done", u"Info", kMbOk), kIdOk);
  ASSERT_EQ(scripted->Boxes().size(), 2u);
  EXPECT_EQ(scripted->Boxes()[0].owner, HandleOf(owner));
  // A null parent is recorded as a null owner here; the owner dialog exists but was never shown,
  // so it is not picked up in its place.
  EXPECT_EQ(scripted->Boxes()[1].owner, WindowHandle::kNull);
  owner->Destroy();
}

}  // namespace

namespace {

// The sample dialog of the window layer's tests, translated through Xlate from a translation
// file, on screen: the screenshot goes to TEST_ARTIFACTS_DIR when that is set.
TEST(XlateWnd, SampleDialogTranslatedThroughXlate) {
  testsupport::TempDir dir;
  std::u16string entries =
      u"\uFEFF[Warning!][Warnung!]\r\n[Do you want to save the job?][M\u00f6chten Sie den Auftrag speichern?]\r\n"
      u"[Do not show this dialog again][Diesen Dialog nicht mehr anzeigen]\r\n[Yes][Ja]\r\n[No][Nein]\r\n"
      u"[Job 12][Auftrag 12]\r\n";
  // Writes the text as UTF-16 with the low byte first. The leading U+FEFF becomes the bytes FF FE,
  // and U+00F6 becomes F6 00.
  std::string bytes;
  for (char16_t c : entries) {
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  testsupport::WriteFile(dir / "german.txt", bytes);
  ASSERT_TRUE(LoadTranslateFile(qvs_text::CQvsStringW(platform::text::U16((dir / "german.txt").string()).c_str())));

  ResourceStore store;
  // Asserted before the dialog lookup, whose result is dereferenced at once.
  ASSERT_EQ(store.LoadFile(std::filesystem::path(HAL_SOURCE_DIR) / "platform/ui/tests/data/sample.res.xml"), platform::kErrorSuccess);
  wxDialog* dialog = DialogBuilder().Create(nullptr, *store.FindDialog(u"sample", 13638));
  ASSERT_NE(dialog, nullptr);
  WindowHandle handle = HandleOf(dialog);
  EXPECT_EQ(XlateWnd(handle), 7);
  EXPECT_EQ(GetWindowText(handle), u"Warnung!");
  EXPECT_EQ(GetWindowText(GetDlgItem(handle, 20095)), u"M\u00f6chten Sie den Auftrag speichern?");
  EXPECT_EQ(GetWindowText(GetDlgItem(handle, 20079)), u"Diesen Dialog nicht mehr anzeigen");
  EXPECT_EQ(GetWindowText(GetDlgItem(handle, 20005)), u"Ja");
  // The file does hold an entry for "Job 12", so the unchanged text shows that the edit was passed
  // over and not merely left without a translation.
  EXPECT_EQ(GetWindowText(GetDlgItem(handle, 20085)), u"Job 12");  // the edit keeps the user's text
  EXPECT_EQ(GetWindowText(GetDlgItem(handle, 20092)), u"IDI_EXCLAMATION");

  // The bridge hands the library's own texts to Xlate too.
  EXPECT_EQ(std::u16string(GetQvsTextTranslator()->Translate(u"Yes").c_str()), u"Ja");

  // Captured while the dialog still exists; the picture is stored in the temporary directory first
  // and then handed on as an artifact.
  wxBitmap shot = platform::ui::testing::CaptureWindow(dialog);
  auto file = dir / "sample_dialog_xlate_de.png";
  ASSERT_TRUE(platform::ui::testing::SavePng(shot, file.string()));
  // A blank capture would still save as a valid PNG, so the pixels are checked too.
  EXPECT_TRUE(platform::ui::testing::HasVariedPixels(shot.ConvertToImage()));
  testsupport::SaveArtifact(file);
  dialog->Destroy();
  // The translations were loaded for the whole process, not for this dialog, and would otherwise
  // stay in force for later tests.
  UnloadTranslateFile();
}

}  // namespace
