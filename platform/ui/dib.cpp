/*
 * Allocates zeroed pixel memory for a header it accepts, and finds picture rows in it whichever
 * way they are stored.
 */
#include "dib.h"

#include <new>

namespace platform::ui {

std::unique_ptr<DibSection> DibSection::Create(const BitmapInfoHeader& header) {
  if (header.width <= 0 || header.height == 0 || header.compression != kBiRgb ||
      (header.bitCount != 24 && header.bitCount != 32))
    return nullptr;
  // Widened before negating, because the lowest 32-bit height has no positive 32-bit counterpart.
  std::int64_t rows = header.height < 0 ? -static_cast<std::int64_t>(header.height) : header.height;
  std::size_t bytes = DibRowStride(header.width, header.bitCount) * static_cast<std::size_t>(rows);
  std::unique_ptr<std::uint8_t[]> bits(new (std::nothrow) std::uint8_t[bytes]());
  if (!bits) return nullptr;
  return std::unique_ptr<DibSection>(new DibSection(header, std::move(bits)));
}

const std::uint8_t* DibSection::TopDownRow(int y) const {
  // With 10 bottom-up rows, y = 0 gives memory row 9; y must lie within the height.
  int row = IsBottomUp() ? Height() - 1 - y : y;
  return bits_.get() + Stride() * static_cast<std::size_t>(row);
}

}  // namespace platform::ui
