// The program's own resources give every view template a tab icon: each icon's SVG file is
// well-formed for an outside reader (xmllint) and draws at the tab's size.
#include <gtest/gtest.h>
#include <wx/image.h>

#include <filesystem>
#include <string>
#include <vector>

#include "mdi_tabs.h"
#include "resources.h"
#include "testsupport.h"
#include "theme_pictures.h"
#include "ui_test_support.h"

namespace office {
namespace {

// The view templates of the engineering libraries take the ids from 27300 to 27327.
constexpr std::uint32_t kFirstViewTemplate = 27300, kLastViewTemplate = 27327;

TEST(TemplateIcons, EveryViewTemplateHasATabIcon) {
  const std::filesystem::path resources = OFFICE_RESOURCES;
  auto& store = platform::ui::ResourceStore::Global();
  ASSERT_EQ(store.LoadFile(resources / "HalcyraOffice.res.xml"), platform::kErrorSuccess);
  std::vector<std::string> files;
  for (std::uint32_t id = kFirstViewTemplate; id <= kLastViewTemplate; ++id) {
    const std::filesystem::path* file = store.FindImage(u"HalcyraOffice", platform::ui::ResourceType::kIcon, id);
    ASSERT_NE(file, nullptr) << id;
    files.push_back(file->string());
    const wxBitmap icon = platform::framework::LoadTabIcon(u"HalcyraOffice", id);
    ASSERT_TRUE(icon.IsOk()) << id;
    EXPECT_EQ(icon.GetSize(), wxSize(16, 16)) << id;
  }
  ASSERT_TRUE(testsupport::HaveTool("xmllint"));
  std::vector<std::string> command{"xmllint", "--noout"};
  command.insert(command.end(), files.begin(), files.end());
  const testsupport::ToolResult lint = testsupport::RunTool(command);
  EXPECT_EQ(lint.exit_code, 0) << lint.output;
}

// The pixels of a picture, colour and transparency.
std::vector<unsigned char> Pixels(const wxBitmap& picture) {
  const wxImage image = picture.ConvertToImage();
  const size_t count = static_cast<size_t>(image.GetWidth()) * static_cast<size_t>(image.GetHeight());
  std::vector<unsigned char> pixels(image.GetData(), image.GetData() + count * 3);
  if (image.HasAlpha()) pixels.insert(pixels.end(), image.GetAlpha(), image.GetAlpha() + count);
  return pixels;
}

TEST(TemplateIcons, ATabWhoseIconNamesAThemePictureShowsTheThemesAndTheOthersTheirOwn) {
  auto& store = platform::ui::ResourceStore::Global();
  ASSERT_EQ(store.LoadFile(std::filesystem::path(OFFICE_RESOURCES) / "HalcyraOffice.res.xml"), platform::kErrorSuccess);
  // The drawing's tab: the theme's drawing picture, not the drawing's own file.
  const std::string* drawing = store.FindIconThemeName(u"HalcyraOffice", 27302);
  ASSERT_NE(drawing, nullptr);
  const wxBitmap themed = platform::ui::ThemePicture(*drawing, 16);
  ASSERT_TRUE(themed.IsOk()) << *drawing << " is missing from the icon theme";
  EXPECT_EQ(Pixels(platform::framework::LoadTabIcon(u"HalcyraOffice", 27302)), Pixels(themed));
  // The survey's tab names none: its own picture.
  EXPECT_EQ(store.FindIconThemeName(u"HalcyraOffice", 27300), nullptr);
  const wxBitmap own = platform::framework::LoadTabIcon(u"HalcyraOffice", 27300);
  ASSERT_TRUE(own.IsOk());
  EXPECT_NE(Pixels(own), Pixels(themed));
}

}  // namespace
}  // namespace office
