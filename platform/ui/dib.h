// Device-independent bitmaps: a header as Windows describes one and its pixel memory.
//
// A DIB with a positive height is bottom-up: the first row in memory is the bottom row of the
// picture. Rows are padded to a multiple of 4 bytes. 24-bit pixels are stored blue, green,
// red; 32-bit pixels blue, green, red, alpha. Toolkit-free; dc.h turns a DIB into a bitmap.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform::ui {

inline constexpr std::uint32_t kBiRgb = 0;  // uncompressed

struct BitmapInfoHeader {
  std::uint32_t size = 40;
  std::int32_t width = 0;
  std::int32_t height = 0;  // positive: bottom-up
  std::uint16_t planes = 1;
  std::uint16_t bitCount = 24;
  std::uint32_t compression = kBiRgb;
  std::uint32_t sizeImage = 0;
  std::int32_t xPelsPerMeter = 0;
  std::int32_t yPelsPerMeter = 0;
  std::uint32_t clrUsed = 0;
  std::uint32_t clrImportant = 0;
};

// Bytes per row of a DIB: width x bits rounded up to whole 32-bit words.
constexpr std::size_t DibRowStride(std::int64_t width, int bitCount = 24) {
  return width <= 0 ? 0 : static_cast<std::size_t>(((width * bitCount + 31) / 32) * 4);
}

// A DIB section: the header and pixel memory of its image size, owned together.
class DibSection {
 public:
  // Allocates the pixels (zeroed) for an uncompressed 24- or 32-bit header with positive
  // sizes; null when the header is unusable or the memory cannot be had.
  static std::unique_ptr<DibSection> Create(const BitmapInfoHeader& header);

  const BitmapInfoHeader& Header() const { return header_; }
  int Width() const { return header_.width; }
  int Height() const { return header_.height < 0 ? -header_.height : header_.height; }
  bool IsBottomUp() const { return header_.height > 0; }
  std::size_t Stride() const { return DibRowStride(header_.width, header_.bitCount); }
  std::uint8_t* Bits() { return bits_.get(); }
  const std::uint8_t* Bits() const { return bits_.get(); }

  // The first byte of the picture's row y counted from the top, whatever the row order.
  const std::uint8_t* TopDownRow(int y) const;

 private:
  DibSection(const BitmapInfoHeader& header, std::unique_ptr<std::uint8_t[]> bits)
      : header_(header), bits_(std::move(bits)) {}
  BitmapInfoHeader header_;
  std::unique_ptr<std::uint8_t[]> bits_;
};

}  // namespace platform::ui
