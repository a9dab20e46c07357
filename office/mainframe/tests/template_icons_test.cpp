// The program's own resources give every view template a tab icon: each icon's SVG file is
// well-formed for an outside reader (xmllint) and draws at the tab's size.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "mdi_tabs.h"
#include "resources.h"
#include "testsupport.h"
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

}  // namespace
}  // namespace office
