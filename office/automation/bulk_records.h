// The entries of bulk lists that clients send back to back in one string: survey points and site
// information. Layouts as in records.h (little-endian, sizes and offsets checked here).
#pragma once

#include <cstddef>
#include <cstdint>

#include "records.h"

namespace office::automation {

struct CExchangePointListEntry {
  std::int32_t reserved1;
  char16_t name[64];
  char16_t code[256];
  std::uint8_t reserved2[4];
  double x;
  double y;
  double height;
};
static_assert(sizeof(CExchangePointListEntry) == 672 && offsetof(CExchangePointListEntry, name) == 4 &&
              offsetof(CExchangePointListEntry, code) == 132 && offsetof(CExchangePointListEntry, x) == 648 &&
              offsetof(CExchangePointListEntry, height) == 664);

struct CExchangeSiteInformation {
  std::int32_t value1;
  std::int32_t value2;
  std::int32_t value3;
  char16_t text1[64];
  std::uint8_t reserved1[68];
  double number1;
  double number2;
  double number3;
  char16_t text2[64];
  char16_t text3[64];
  double number4;
  char16_t text4[64];
  char16_t text5[64];
  char16_t job[64];
  std::uint8_t reserved2[1920];
};
static_assert(sizeof(CExchangeSiteInformation) == 2800 && offsetof(CExchangeSiteInformation, text1) == 12 &&
              offsetof(CExchangeSiteInformation, number1) == 208 && offsetof(CExchangeSiteInformation, text2) == 232 &&
              offsetof(CExchangeSiteInformation, number4) == 488 && offsetof(CExchangeSiteInformation, text4) == 496 &&
              offsetof(CExchangeSiteInformation, job) == 752);

}  // namespace office::automation
