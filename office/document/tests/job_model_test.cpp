// The model of a new job: the storage names, the container index and the table-name texts.
#include <gtest/gtest.h>

#include "job_test_util.h"
#include "kdrx_doc.h"
#include "table_names.h"
#include "utf.h"

namespace office::testing {
namespace {

class JobModelTest : public JobTestBase {};

TEST_F(JobModelTest, NewJobHoldsEveryNamedEntryAndTheContainerIndex) {
  auto* doc = new KdrxDoc;
  EXPECT_EQ(doc->GetVersion(), 0x80002u);
  for (std::size_t i = 0; i < kContainerIndexSize; ++i) EXPECT_EQ(doc->GetContainer(i), nullptr);
  ASSERT_TRUE(doc->OnNewDocument());
  for (const StorageEntry& entry : kJobStorageEntries) {
    ASSERT_NE(doc->GetEntry(entry.number), nullptr) << platform::text::U8(entry.name);
    EXPECT_EQ(doc->GetEntry(entry.number)->GetStorageName(), entry.name);
  }
  EXPECT_EQ(doc->GetEntry(48)->GetParent(), doc->GetEntry(42));
  EXPECT_EQ(doc->GetEntry(31)->GetStorageName(), u"SelectByString");
  EXPECT_EQ(doc->GetEntry(32)->GetStorageName(), u"SelectByPolyline");
  EXPECT_EQ(doc->GetContainer(0), doc->GetTextTable());
  EXPECT_EQ(doc->GetContainer(16), nullptr);
  EXPECT_EQ(doc->GetContainer(17), doc->GetEntry(1));
  EXPECT_EQ(doc->GetContainer(37), doc);
  EXPECT_EQ(doc->GetContainer(38), nullptr);
  EXPECT_FALSE(doc->IsModified());
  doc->OnCloseDocument();
}

TEST(TableNamesTest, TextsAndClipCodes) {
  EXPECT_EQ(table_names::roads::kXSectSelecChainages, u"XSectSelecChainages");
  EXPECT_EQ(table_names::drainage::kIlsaxNetworkSettings, u"IlsaxNetworkSettings");
  EXPECT_EQ(table_names::roads::kCL, u"CL");
  EXPECT_DOUBLE_EQ(table_names::kCos7p2Degrees, 0.9921147013144779);
  EXPECT_DOUBLE_EQ(table_names::kTan1p8Degrees, 0.03142626604335115);
  const struct { float x, y; int code; } cases[] = {{-1, 20, 1}, {-1, -1, 9}, {5, -1, 8}, {0, 0, 0}, {10, 10, 0}, {11, 20, 2}, {5, 11, 4}};
  for (const auto& c : cases) EXPECT_EQ(table_names::ClipCode(c.x, c.y, 10, 10), c.code) << c.x << "," << c.y;
}

}  // namespace
}  // namespace office::testing
