// The exchange records of roads: what a client sends to build a road and what the road queries
// write back. Layouts as in records.h: little-endian, sizes and offsets checked at compile time.
#pragma once

#include <cstddef>
#include <cstdint>

namespace office::automation {

// A name: the header of a vertical alignment part, a string set or a cross-section set, and each
// entry of a string set's names.
struct CExchangeRoadName {
  char16_t name[64];
};
static_assert(sizeof(CExchangeRoadName) == 128);

struct CExchangeRoadHalHeader {
  char16_t name[64];
  char16_t start_point[64];
  double start_x;
  double start_y;
};
static_assert(sizeof(CExchangeRoadHalHeader) == 272 && offsetof(CExchangeRoadHalHeader, start_x) == 256);

// One horizontal segment: type 1 straight, 3 arc, 4 transition. Radii are signed by the turning
// sense (negative turns clockwise); 0 where the segment is straight.
struct CExchangeRoadHalSegment {
  std::int32_t type;
  std::uint8_t reserved[4];
  double start_x;
  double start_y;
  double end_x;
  double end_y;
  double third_x;
  double third_y;
  double start_chainage;
  double end_chainage;
  double start_radius;
  double end_radius;
  double length;
};
static_assert(sizeof(CExchangeRoadHalSegment) == 96 && offsetof(CExchangeRoadHalSegment, start_x) == 8 &&
              offsetof(CExchangeRoadHalSegment, third_x) == 40 && offsetof(CExchangeRoadHalSegment, length) == 88);

// A vertical intersection point.
struct CExchangeRoadValSegment {
  double chainage;
  double level;
  double curve_length;
};
static_assert(sizeof(CExchangeRoadValSegment) == 24);

struct CExchangeRoadString {
  char16_t name[64];
  char16_t first_reference[64];
  char16_t second_reference[64];
};
static_assert(sizeof(CExchangeRoadString) == 384);

struct CExchangeRoadXSectionPoint {
  double offset;
  double level;
  char16_t label[64];
};
static_assert(sizeof(CExchangeRoadXSectionPoint) == 144);

// A road: five names that tie it to the pieces sent before it.
struct CExchangeRoad {
  char16_t name[5][64];
};
static_assert(sizeof(CExchangeRoad) == 640);

struct CExchangeRoadTemplateXSection {
  double chainage;
  char16_t first_name[64];
  char16_t second_name[64];
};
static_assert(sizeof(CExchangeRoadTemplateXSection) == 264 && offsetof(CExchangeRoadTemplateXSection, first_name) == 8);

// A queried cross section: its chainage, then its points.
inline constexpr std::size_t kXSectionHeaderBytes = 8;

}  // namespace office::automation
