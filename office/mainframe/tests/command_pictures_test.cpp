// The pictures of the program's own ribbons: every command of a panel is told apart by its
// picture, the named ones come from the installed icon theme, and a disabled button is greyed.
#include <gtest/gtest.h>
#include <wx/image.h>

#include <filesystem>
#include <string>
#include <vector>

#include "command_pictures.h"
#include "ribbon_description.h"
#include "theme_pictures.h"
#include "ui_test_support.h"
#include "utf.h"

namespace office {
namespace {

// The pixels of a picture, colour and transparency, for comparing two pictures.
std::vector<unsigned char> Pixels(const wxBitmap& picture) {
  const wxImage image = picture.ConvertToImage();
  const size_t count = static_cast<size_t>(image.GetWidth()) * static_cast<size_t>(image.GetHeight());
  std::vector<unsigned char> pixels(image.GetData(), image.GetData() + count * 3);
  if (image.HasAlpha()) pixels.insert(pixels.end(), image.GetAlpha(), image.GetAlpha() + count);
  return pixels;
}

// The groups of buttons the ribbon shows side by side: the main button's menu and every panel.
std::vector<std::pair<std::string, std::vector<RibbonElement>>> Panels(const RibbonDescription& description) {
  std::vector<std::pair<std::string, std::vector<RibbonElement>>> panels{{"main", description.mainItems}};
  for (const RibbonCategory& category : description.categories)
    for (const RibbonPanel& panel : category.panels)
      panels.emplace_back(platform::text::U8(category.name + u"/" + panel.name), panel.elements);
  return panels;
}

TEST(CommandPictures, NoTwoCommandsOfARibbonPanelShowTheSamePicture) {
  for (const char* file : {"kdxMain-Frame.xml", "kdxMain-Survey.xml"}) {
    const std::filesystem::path path = std::filesystem::path(OFFICE_RESOURCES) / "Menu" / file;
    std::string error;
    const auto description = ReadRibbonDescription(platform::text::U16(path.string()), &error);
    ASSERT_TRUE(description) << file << ": " << error;
    for (const auto& [name, elements] : Panels(*description)) {
      ASSERT_FALSE(elements.empty()) << file << " " << name;
      for (int size : {32, 16}) {
        std::vector<std::pair<unsigned, std::vector<unsigned char>>> seen;
        for (const RibbonElement& element : elements) {
          const std::u16string label = RibbonLabel(element.text);
          const wxBitmap picture = CommandPicture(element.id, label, size);
          ASSERT_TRUE(picture.IsOk()) << file << " " << name << " " << element.id;
          EXPECT_EQ(picture.GetSize(), wxSize(size, size)) << element.id;
          const std::vector<unsigned char> pixels = Pixels(picture);
          for (const auto& [other, otherPixels] : seen)
            if (other != element.id) {
              EXPECT_NE(pixels, otherPixels) << file << " " << name << ": " << element.id << " and " << other
                                             << " look alike at " << size;
            }
          seen.emplace_back(element.id, pixels);
          // Disabled: the same picture greyed, not another one and not the same.
          const wxBitmap greyed = platform::ui::DisabledPicture(picture);
          EXPECT_EQ(greyed.GetSize(), picture.GetSize());
          EXPECT_NE(Pixels(greyed), pixels) << element.id;
        }
      }
    }
  }
}

TEST(CommandPictures, NamedCommandsShowTheThemesPictureAndTheRestOurOwn) {
  // A command with an icon name shows exactly the theme's picture: the theme has every name.
  for (unsigned command : {57601u, 56001u, 56105u, 33905u, 57670u}) {
    const std::string_view name = CommandIconName(command);
    ASSERT_FALSE(name.empty()) << command;
    const wxBitmap themed = platform::ui::ThemePicture(name, 32);
    ASSERT_TRUE(themed.IsOk()) << name << " is missing from the icon theme";
    EXPECT_EQ(Pixels(CommandPicture(command, u"any", 32)), Pixels(themed)) << command;
  }
  // Without a name: our own picture, drawn once and handed out again.
  EXPECT_TRUE(CommandIconName(56053).empty());
  const wxBitmap own = CommandPicture(56053, u"Program Setup Wizard", 32);
  EXPECT_EQ(Pixels(own), Pixels(platform::ui::DrawnPicture(u"Program Setup Wizard", 56053, 32)));
  EXPECT_TRUE(own.IsSameAs(CommandPicture(56053, u"Program Setup Wizard", 32)));
  // A name the theme does not have falls back to our own picture.
  EXPECT_FALSE(platform::ui::ThemePicture("no-such-icon-of-any-theme", 32).IsOk());
  EXPECT_EQ(Pixels(platform::ui::PictureFor("no-such-icon-of-any-theme", u"Log In", 7, 32)),
            Pixels(platform::ui::DrawnPicture(u"Log In", 7, 32)));
}

}  // namespace
}  // namespace office
