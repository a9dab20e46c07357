/*
 * Pins shared table names, other shared strings and precomputed trigonometric constants to their
 * exact values, so that an accidental edit or a shifted table index fails here.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "shared_names.h"

namespace office {
namespace {

TEST(SharedNames, NamesAreWrittenExactly) {
  EXPECT_EQ(kSharedTableNames.front(), u"AcadLayerDefLookUpTable");
  EXPECT_EQ(kSharedTableNames[37], u"IlsaxNetworkSettings");  // not the "ILSAX" spelling
  EXPECT_EQ(kSharedTableNames[84], u"Surface2");
  EXPECT_EQ(kXSectSelecChainages, u"XSectSelecChainages");
  // The spaces at both ends belong to the name.
  EXPECT_EQ(kUpdateClientNames[4], u" override_live_update_url ");
}

TEST(SharedNames, TrigonometricConstantsMatchTheirAngles) {
  // These are 7.2 and 1.8 degrees; pi / 100 is a two-hundredth of a full turn.
  const double fiftieth = 2 * M_PI / 50, twoHundredth = M_PI / 100;
  EXPECT_DOUBLE_EQ(kCosFiftiethTurn, std::cos(fiftieth));
  EXPECT_DOUBLE_EQ(kTanFiftiethTurn, std::tan(fiftieth));
  EXPECT_DOUBLE_EQ(kCosTwoHundredthTurn, std::cos(twoHundredth));
  EXPECT_DOUBLE_EQ(kTanTwoHundredthTurn, std::tan(twoHundredth));
}

}  // namespace
}  // namespace office
