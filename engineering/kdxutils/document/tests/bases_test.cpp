// The framework bases without windows: the template's own settings, the ribbon builder reading
// the menu descriptions of the temporary folder, and the pane list and view answers when
// nothing runs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "kdx_win_app.h"
#include "recorder.h"
#include "testsupport.h"
#include "udoc_template.h"
#include "udocument.h"
#include "utf.h"
#include "uview.h"

namespace kdxutils {
namespace {

class PlainDoc : public UDocument {
  DECLARE_DYNCREATE(PlainDoc)
};
IMPLEMENT_DYNCREATE(PlainDoc, UDocument)

TEST(UDocTemplateTest, KeepsWhatItWasGiven) {
  UDocTemplate own(27166, RUNTIME_CLASS(PlainDoc), nullptr, nullptr, u"", 0, false);
  EXPECT_TRUE(own.IsKindOf(&fw::CMultiDocTemplate::class_info()));
  EXPECT_EQ(own.GetCreatorName(), u"");
  EXPECT_EQ(own.GetOption(), 0);
  EXPECT_FALSE(own.GetFlag());
  // A template without frame and view classes still makes its documents.
  std::unique_ptr<fw::CDocument> doc(own.CreateNewDocument());
  ASSERT_NE(doc, nullptr);
  EXPECT_TRUE(doc->IsKindOf(RUNTIME_CLASS(UDocument)));

  UDocTemplate library(3, RUNTIME_CLASS(PlainDoc), RUNTIME_CLASS(CViewPane), RUNTIME_CLASS(UView), u"Roads", 7, true);
  EXPECT_EQ(library.GetCreatorName(), u"Roads");
  EXPECT_EQ(library.GetOption(), 7);
  EXPECT_TRUE(library.GetFlag());
}

// Points TMPDIR at a folder of its own for the life of the object.
class ScopedTempDir {
 public:
  ScopedTempDir() {
    if (const char* old = std::getenv("TMPDIR")) saved_ = old;
    ::setenv("TMPDIR", dir_.path().c_str(), 1);
  }
  ~ScopedTempDir() {
    if (saved_) ::setenv("TMPDIR", saved_->c_str(), 1);
    else ::unsetenv("TMPDIR");
  }
  std::filesystem::path MenuFolder() const { return std::filesystem::path(platform::text::U8(RibbonDescriptionFolder())); }

 private:
  testsupport::TempDir dir_;
  std::optional<std::string> saved_;
};

TEST(UpdateRibbonBarTest, NeedsTheMenuDescriptions) {
  ScopedTempDir temp;
  auto& recorder = kdx::CallRecorder::Instance();
  recorder.Reset();
  // No folder "Menu", then a folder without descriptions: no ribbon, whatever is scripted.
  EXPECT_EQ(UpdateRibbonBar(nullptr, nullptr), 0);
  std::filesystem::create_directories(temp.MenuFolder());
  testsupport::WriteFile(temp.MenuFolder() / "readme.txt", "not a description");
  std::filesystem::create_directories(temp.MenuFolder() / "old.xml");
  recorder.Script("UpdateRibbonBar", 1);
  EXPECT_EQ(UpdateRibbonBar(nullptr, nullptr), 0);

  testsupport::WriteFile(temp.MenuFolder() / "kdxMain-Survey.xml", "<AFX_RIBBON/>");
  testsupport::WriteFile(temp.MenuFolder() / "kdxMain-Roads.XML", "<AFX_RIBBON/>");
  UView view;
  EXPECT_EQ(UpdateRibbonBar(nullptr, &view), 1);
  recorder.Script("UpdateRibbonBar", 0);
  EXPECT_EQ(UpdateRibbonBar(nullptr, nullptr), 0);

  auto calls = recorder.CallsOf("UpdateRibbonBar");
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].args, (std::vector<std::u16string>{u"null", u"null", u"0"}));
  EXPECT_EQ(calls[1].args[2], u"0");
  EXPECT_EQ(calls[2].args, (std::vector<std::u16string>{u"null", u"object", u"2"}));
  recorder.Reset();
}

TEST(ViewPaneTest, ClosedPanesLeaveEmptySlotsThatNewPanesTake) {
  ASSERT_TRUE(CViewPane::m_ViewPanes.empty());
  auto first = std::make_unique<CViewPane>();
  auto second = std::make_unique<CViewPane>();
  EXPECT_EQ(CViewPane::m_ViewPanes, (std::vector<CViewPane*>{first.get(), second.get()}));
  first.reset();
  EXPECT_EQ(CViewPane::m_ViewPanes, (std::vector<CViewPane*>{nullptr, second.get()}));
  auto third = std::make_unique<CViewPane>();
  EXPECT_EQ(CViewPane::m_ViewPanes, (std::vector<CViewPane*>{third.get(), second.get()}));
  // Without a main window nothing is active, and a pane without a view has no document.
  EXPECT_EQ(CViewPane::GetActiveViewPane(), nullptr);
  EXPECT_EQ(third->GetView(), nullptr);
  EXPECT_EQ(third->GetDocument(), nullptr);
  third.reset();
  second.reset();
  EXPECT_EQ(CViewPane::m_ViewPanes, (std::vector<CViewPane*>{nullptr, nullptr}));
  CViewPane::m_ViewPanes.clear();
}

TEST(UViewTest, IdleUntilACommandRunsAndNoDocumentAlone) {
  UView view;
  EXPECT_EQ(view.GetCurrCmdID(), 0u);
  view.SetCurrCmdID(32800);
  EXPECT_EQ(view.GetCurrCmdID(), 32800u);
  EXPECT_EQ(view.GetDocument(), nullptr);

  PlainDoc doc;
  EXPECT_EQ(doc.GetActiveOrFirstUView(), nullptr);
  EXPECT_EQ(doc.GetParent(), nullptr);
  UDocument::PumpWaitingMessages();  // no application: returns at once
}

}  // namespace
}  // namespace kdxutils
