// Dialogs built from templates: placement in dialog units, control classes chosen per id and
// per class, notifications as WM_COMMAND, and a screenshot of a translated sample dialog.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/dialog.h>
#include <wx/image.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <map>

#include "dialog_builder.h"
#include "messages.h"
#include "resources.h"
#include "testsupport.h"
#include "ui_test_support.h"
#include "wx_window.h"

namespace platform::ui {
namespace {

using testing::PumpFor;
using testing::PumpUntil;
using namespace std::chrono_literals;

// Builds wxDialogs from one sample template and checks them both as wx windows and through
// Windows-style handles, styles and messages. The template is loaded on first use into a store
// that is never freed, so the returned reference stays valid for the whole run; tests that need a
// variation change a copy. A test creates the dialog without a parent, inspects or drives it, and
// calls Destroy on it at the end. Only one test enters a modal loop; the others work on the dialog
// as created.
const DialogTemplate& SampleDialog() {
  static ResourceStore* store = [] {
    auto* s = new ResourceStore;
    EXPECT_EQ(s->LoadFile(std::filesystem::path(HAL_TEST_DATA_DIR) / "tests/data/sample.res.xml"),
              kErrorSuccess);
    return s;
  }();
  const DialogTemplate* dialog = store->FindDialog(u"sample", 13638);
  EXPECT_NE(dialog, nullptr);
  return *dialog;
}

TEST(DialogUnits, MapLikeWindows) {
  // Half-way values round away from zero, as MulDiv does.
  EXPECT_EQ(MapDialogRect(Rect{40, 10, 190, 40}, {7, 16}), (Rect{70, 20, 333, 80}));
  EXPECT_EQ(MapDialogRect(Rect{0, 0, 1, 1}, {6, 12}), (Rect{0, 0, 2, 2}));
  // Negative values round by distance from zero as well: -3 * 13 / 8 = -4.875 becomes -5, while 5
  // * 13 / 8 = 8.125 becomes 8.
  EXPECT_EQ(MapDialogRect(Rect{-2, -3, 4, 5}, {6, 13}), (Rect{-3, -5, 6, 8}));
}

TEST(DialogBuilder, PlacesControlsInDialogUnitsOfTheDialogFont) {
  DialogBuilder builder;
  wxDialog* dialog = builder.Create(nullptr, SampleDialog());
  ASSERT_NE(dialog, nullptr);
  // Read after Create, since the units depend on the font of the dialog just built.
  DialogBaseUnits base = builder.LastBaseUnits();
  // The base units follow the font: a larger font gives larger units.
  int w = 0, h = 0;
  dialog->GetTextExtent("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", &w, &h);
  // Average width of the 52 letters, rounded half up in integers: a text width of 390 gives 390 /
  // 26 = 15, then (15 + 1) / 2 = 8.
  EXPECT_EQ(base.x, (w / 26 + 1) / 2);
  EXPECT_EQ(base.y, h);
  EXPECT_GT(base.x, 2);
  EXPECT_GT(base.y, 6);

  // The template's size describes the client area, so caption and borders come on top of it.
  Rect client = MapDialogRect(Rect{0, 0, 200, 110}, base);
  EXPECT_EQ(dialog->GetClientSize(), wxSize(client.right, client.bottom));
  WindowHandle handle = HandleOf(dialog);
  EXPECT_EQ(GetWindowClassName(handle), u"#32770");
  std::vector<WindowHandle> children = GetChildWindows(handle);
  ASSERT_EQ(children.size(), SampleDialog().controls.size());
  // Children are expected in template order, which lets one index serve both lists. The size check
  // above stops the test before an index could run past the shorter one.
  for (std::size_t i = 0; i < children.size(); ++i) {
    const ControlTemplate& c = SampleDialog().controls[i];
    SCOPED_TRACE(c.id);
    wxWindow* w = WindowFromHandle(children[i]);
    Rect want = MapDialogRect(c.rect, base);
    EXPECT_EQ(w->GetId(), c.id);
    EXPECT_EQ(w->GetPosition(), wxPoint(want.left, want.top));
    EXPECT_EQ(w->GetSize(), wxSize(want.Width(), want.Height()));
    EXPECT_EQ(GetWindowClassName(children[i]), c.className);
    EXPECT_EQ(GetWindowStyle(children[i]), c.style);
    EXPECT_EQ(GetWindowText(children[i]), c.text);
  }
  // Check boxes and push buttons share the class "button", so the wx type made here has to come
  // from the style bits.
  EXPECT_NE(dynamic_cast<wxCheckBox*>(WindowFromHandle(GetDlgItem(handle, 20079))), nullptr);
  EXPECT_NE(dynamic_cast<wxTextCtrl*>(WindowFromHandle(GetDlgItem(handle, 20085))), nullptr);
  EXPECT_EQ(dialog->GetDefaultItem(), WindowFromHandle(GetDlgItem(handle, 20005)));  // BS_DEFPUSHBUTTON
  dialog->Destroy();
}

// Adds no behaviour; it is a type of its own so that a dynamic_cast can tell a control made by the
// custom factory from a standard wxButton.
class KitButton : public wxButton {
 public:
  KitButton(wxWindow* parent, int id, const wxString& text) : wxButton(parent, id, text) {}
};

TEST(DialogBuilder, ControlClassChosenPerIdThenPerClass) {
  DialogBuilder builder;
  std::vector<int> madeById, madeByClass;
  Rect seenPixels;
  builder.SetControlFactory(20006, [&](wxWindow* parent, const ControlTemplate& c, const Rect& px) {
    madeById.push_back(c.id);
    seenPixels = px;
    return new KitButton(parent, c.id, "kit");
  });
  // The class name matches the template's "button" without regard to case. This factory records
  // the id and then hands over to the standard one, so the controls themselves stay ordinary.
  builder.SetClassFactory(u"BUTTON", [&](wxWindow* parent, const ControlTemplate& c, const Rect& px) {
    madeByClass.push_back(c.id);
    return CreateStandardControl(parent, c, px);
  });
  wxDialog* dialog = builder.Create(nullptr, SampleDialog());
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(madeById, (std::vector<int>{20006}));
  // Id 20006 is missing because its own factory was asked first. The rest follow in template
  // order.
  EXPECT_EQ(madeByClass, (std::vector<int>{20079, 20005, 20007}));
  wxWindow* kit = dialog->FindWindow(20006);
  EXPECT_NE(dynamic_cast<KitButton*>(kit), nullptr);
  // The factory gave its button no position, so the builder must have placed it after the factory
  // returned.
  EXPECT_EQ(kit->GetPosition(), wxPoint(seenPixels.left, seenPixels.top));
  dialog->Destroy();

  // A class nobody can make fails the whole dialog.
  DialogTemplate broken = SampleDialog();
  broken.controls.push_back({30000, u"NoSuchClass", {0, 0, 10, 10}, u"", 0x10000000, 0});
  EXPECT_EQ(DialogBuilder().Create(nullptr, broken), nullptr);
}

TEST(DialogBuilder, VisibilityAndNotificationsAsWmCommand) {
  DialogTemplate tmpl = SampleDialog();
  // Indexes 5 and 6 rely on the order of controls in the sample file; reordering it would change
  // other controls than those checked below.
  tmpl.controls[6].style &= ~0x10000000u;  // 20007 without WS_VISIBLE
  tmpl.controls[5].style |= 0x08000000u;   // 20006 WS_DISABLED
  wxDialog* dialog = DialogBuilder().Create(nullptr, tmpl);
  ASSERT_NE(dialog, nullptr);
  EXPECT_FALSE(dialog->FindWindow(20007)->IsShown());
  EXPECT_TRUE(dialog->FindWindow(20005)->IsShown());
  EXPECT_FALSE(dialog->FindWindow(20006)->IsEnabled());

  WindowHandle handle = HandleOf(dialog);
  std::vector<Message> commands;
  // Set only after Create, so notifications sent while the controls are being filled are not
  // counted. It records and returns false, which leaves the IDOK further down to the default
  // handling that ends the dialog.
  SetMessageHandler(handle, [&](Message& msg) {
    if (msg.id == kWmCommand) commands.push_back(msg);
    return false;
  });
  wxWindow* yes = dialog->FindWindow(20005);
  wxCommandEvent click(wxEVT_BUTTON, 20005);
  // The event is made by hand, so its sender must be set as well; lParam is expected to carry that
  // button's handle.
  click.SetEventObject(yes);
  yes->ProcessWindowEvent(click);
  // SetValue, unlike ChangeValue, raises wx's text event, and that is what turns into the edit
  // control's change notification.
  static_cast<wxTextCtrl*>(dialog->FindWindow(20085))->SetValue("changed");
  ASSERT_EQ(commands.size(), 2u);
  EXPECT_EQ(commands[0].wParam, MakeWParam(20005, kBnClicked));
  EXPECT_EQ(commands[0].lParam, ToLParam(HandleOf(yes)));
  EXPECT_EQ(commands[1].wParam, MakeWParam(20085, kEnChange));

  // An IDOK posted while the dialog runs modally ends it with IDOK.
  ASSERT_TRUE(PostMessage(handle, kWmCommand, MakeWParam(kIdOk, kBnClicked), 0));
  EXPECT_EQ(dialog->ShowModal(), kIdOk);
  dialog->Destroy();
}

TEST(DialogBuilder, TranslatedSampleDialogScreenshot) {
  wxDialog* dialog = DialogBuilder().Create(nullptr, SampleDialog());
  ASSERT_NE(dialog, nullptr);
  WindowHandle handle = HandleOf(dialog);
  const std::map<std::u16string, std::u16string> german = {
      {u"Warning!", u"Warnung!"},
      {u"Do you want to save the job?", u"Möchten Sie den Auftrag speichern?"},
      {u"Do not show this dialog again", u"Diesen Dialog nicht mehr anzeigen"},
      {u"Yes", u"Ja"},
      {u"No", u"Nein"}};
  // Looks up the window's whole current text; a text without an entry is left as it is.
  auto translate = [&](WindowHandle w) {
    auto found = german.find(GetWindowText(w));
    if (found != german.end()) SetWindowText(w, found->second);
  };
  // The caption is the dialog's own window text and the dialog is not among its children, so it
  // needs a call of its own.
  translate(handle);
  for (WindowHandle child : GetChildWindows(handle)) {
    // An edit field holds the user's data, not a label, so "Job 12" must come through unchanged.
    if (GetWindowClassName(child) != u"edit") translate(child);
  }
  EXPECT_EQ(GetWindowText(handle), u"Warnung!");
  EXPECT_EQ(GetWindowText(GetDlgItem(handle, 20005)), u"Ja");
  EXPECT_EQ(GetWindowText(GetDlgItem(handle, 20085)), u"Job 12");

  wxBitmap shot = testing::CaptureWindow(dialog);
  ASSERT_TRUE(shot.IsOk());
  testsupport::TempDir dir;
  auto file = dir / "sample_dialog_de.png";
  ASSERT_TRUE(testing::SavePng(shot, file.string()));
  // Reads the picture back from disk, so the checks below cover the written file and not just the
  // bitmap in memory.
  wxImage image(wxString::FromUTF8(file.string()), wxBITMAP_TYPE_PNG);
  ASSERT_TRUE(image.IsOk());
  // The shot covers the whole window with its frame, hence GetSize and not the client size.
  EXPECT_EQ(image.GetSize(), dialog->GetSize());
  EXPECT_TRUE(testing::HasVariedPixels(image));
  testsupport::SaveArtifact(file);
  dialog->Destroy();
}

}  // namespace
}  // namespace platform::ui
