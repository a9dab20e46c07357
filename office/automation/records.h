// The exchange records: fixed byte layouts that clients send and receive in string buffers.
// Little-endian, natural alignment; every size and the offset of every field after a gap is
// checked at compile time. Text fields are arrays of UTF-16 code units (text_field.h).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

namespace office::automation {

// The records are copied as raw bytes with no swapping, so a big-endian build has to fail here.
static_assert(std::endian::native == std::endian::little, "records travel in host byte order");

// Gaps that the compiler would insert are spelled out as reserved bytes, here and in the records
// below, so that each byte of the layout has a name. Moving, resizing or inserting a field breaks
// clients that rely on these offsets.
struct UExPoint {
  std::int32_t id;
  char16_t name[64];
  char16_t code[32];
  char16_t note[64];
  // The id and three texts end at 4 + 128 + 64 + 128 = 324; these 4 bytes bring x to 328, a
  // multiple of 8.
  std::uint8_t reserved1[4];
  double x;
  double y;
  double height;
  std::uint32_t colour;
  char16_t layer[64];
  char16_t symbol[64];
  std::uint16_t point_mark;
  std::uint8_t reserved2[2];
  // Length in UTF-16 units of the extended data of kind 2, which the record itself does not carry.
  std::int32_t long_data_length;
  // Bit 0x20 tells whether height is meaningful; without it, height is ignored on the way in.
  std::uint32_t flags;
};
static_assert(sizeof(UExPoint) == 624 && offsetof(UExPoint, x) == 328 && offsetof(UExPoint, colour) == 352 &&
              offsetof(UExPoint, point_mark) == 612 && offsetof(UExPoint, flags) == 620);

// The ends are given as point names, not coordinates, so the points must be known to the document.
struct UExLine {
  std::int32_t id;
  char16_t start[64];
  char16_t end[64];
  char16_t note[64];
  std::uint32_t colour;
  // No padding is needed before it: 4 + 3 * 128 + 4 = 392 is already a multiple of 8.
  double thickness;
  char16_t layer[64];
  char16_t line_style[64];
  std::int32_t long_data_length;
  std::uint32_t flags;
};
static_assert(sizeof(UExLine) == 664 && offsetof(UExLine, thickness) == 392 && offsetof(UExLine, flags) == 660);

struct UExArc {
  std::int32_t id;
  char16_t start[64];
  char16_t end[64];
  char16_t centre[64];
  char16_t note[64];
  std::uint32_t colour;
  double thickness;
  char16_t layer[64];
  char16_t line_style[64];
  std::int32_t long_data_length;
  std::uint32_t flags;
  std::int32_t arc_form;
  // Fills the record from 796 to 800, since the doubles make its size a multiple of 8.
  std::uint8_t reserved[4];
};
static_assert(sizeof(UExArc) == 800 && offsetof(UExArc, thickness) == 520 && offsetof(UExArc, arc_form) == 792);

struct UExCircle {
  std::int32_t id;
  char16_t centre[64];
  std::uint8_t reserved1[4];
  double radius;
  char16_t note[64];
  std::uint32_t colour;
  // The colour ends at 276, so 4 bytes are needed to put thickness at 280.
  std::uint8_t reserved2[4];
  double thickness;
  char16_t layer[64];
  char16_t line_style[64];
  std::int32_t long_data_length;
  std::uint32_t flags;
};
static_assert(sizeof(UExCircle) == 552 && offsetof(UExCircle, radius) == 136 &&
              offsetof(UExCircle, thickness) == 280 && offsetof(UExCircle, flags) == 548);

struct UExText {
  std::int32_t id;
  std::uint32_t flags;
  double x;
  double y;
  // Text records have 32 units for the layer, where the point and linework records have 64.
  char16_t layer[32];
  char16_t font[32];
  char16_t text_style[32];
  float height;
  // In radians. It is single precision, and looking up an existing text compares it exactly with
  // the stored angle.
  float rotation;
  std::uint32_t colour;
  // Signed here but stored unsigned; entries 1 and 2 also help to identify an existing text.
  std::int16_t attribute[3];
  // The attributes end at 234, and these 14 bytes put mark at 248.
  std::uint8_t reserved1[14];
  std::uint8_t mark;
  std::uint8_t reserved2[7];
};
static_assert(sizeof(UExText) == 256 && offsetof(UExText, height) == 216 && offsetof(UExText, attribute) == 228 &&
              offsetof(UExText, mark) == 248);

struct UExAnnotationText {
  std::int32_t line;
  char16_t text[32];
  // Moves first from 68 to 72.
  std::uint8_t reserved[4];
  double first;
  double second;
};
static_assert(sizeof(UExAnnotationText) == 88 && offsetof(UExAnnotationText, first) == 72);

struct UExLinkedText {
  std::int32_t text;
  std::int32_t object;
  char16_t text_style[32];
  char16_t layer[32];
  std::int32_t colour;
  // Moves x_offset from 140 to 144.
  std::uint8_t reserved1[4];
  double x_offset;
  double y_offset;
  std::int32_t text_length;
  std::uint8_t reserved2[4];
};
static_assert(sizeof(UExLinkedText) == 168 && offsetof(UExLinkedText, x_offset) == 144 &&
              offsetof(UExLinkedText, text_length) == 160);

struct UExPolyline {
  std::int32_t id;
  std::uint32_t colour;
  double thickness;
  char16_t layer[64];
  char16_t line_style[64];
  std::int32_t vertex_count;
  std::uint8_t reserved1[4];
  // One height for the whole polyline, which is why UExPolylineVertex has no z.
  double height;
  std::uint8_t reserved2[8];
};
static_assert(sizeof(UExPolyline) == 296 && offsetof(UExPolyline, vertex_count) == 272 &&
              offsetof(UExPolyline, height) == 280);

struct UExPolylineVertex {
  double x;
  double y;
  double bulge;
};
static_assert(sizeof(UExPolylineVertex) == 24);

// Without a double its alignment is 4, so a size of 332 is allowed although it is not a multiple
// of 8.
struct UExLayer {
  char16_t name[32];
  std::uint32_t colour;
  std::uint32_t point_mark;
  // Whole units, unlike the double of the linework records; values above 655 are refused because
  // the layer stores hundredths in 16 bits.
  std::uint32_t thickness;
  char16_t symbol[64];
  char16_t line_style[64];
};
static_assert(sizeof(UExLayer) == 332 && offsetof(UExLayer, symbol) == 76 && offsetof(UExLayer, line_style) == 204);

struct UExString {
  std::int32_t id;
  // Sixteen units, of which at most 15 are written when a figure is read out.
  char16_t name[16];
  char16_t note[64];
  std::uint32_t colour;
  double thickness;
  char16_t layer[64];
  char16_t line_style[64];
  std::int32_t long_data_length;
  std::uint32_t flags;
  std::int32_t vertex_count;
  std::uint8_t reserved[4];
};
static_assert(sizeof(UExString) == 448 && offsetof(UExString, thickness) == 168 &&
              offsetof(UExString, vertex_count) == 440);

// Shares its layout with UExPolygon up to offset 416, where the two part: four data texts here,
// the sub-type there.
struct UExLot {
  std::int32_t id;
  char16_t name[16];
  char16_t note[48];
  std::int32_t hatch_style;
  std::int32_t fill_density;
  std::uint8_t reserved1[8];
  std::uint32_t colour;
  double thickness;
  char16_t layer[64];
  char16_t line_style[64];
  char16_t data[4][64];  // extended data of kinds 3 to 6
  std::int32_t long_data_length;
  std::uint32_t flags;
  std::int32_t vertex_count;
  std::uint8_t reserved2[4];
};
static_assert(sizeof(UExLot) == 944 && offsetof(UExLot, colour) == 148 && offsetof(UExLot, thickness) == 152 &&
              offsetof(UExLot, data) == 416 && offsetof(UExLot, vertex_count) == 936);

struct UExPolygon {
  std::int32_t id;
  char16_t name[16];
  char16_t note[48];
  // 0 leaves the fill alone; other values are the hatch style plus one.
  std::int32_t hatch;
  // The complement to 100 of the stored density: 30 here is a density of 70.
  std::int32_t fill_value;
  std::uint8_t reserved1[8];
  std::uint32_t colour;
  double thickness;
  char16_t layer[64];
  char16_t line_style[64];
  char16_t sub_type[16];
  std::int32_t long_data_length;
  std::uint32_t flags;
  std::int32_t vertex_count;
  std::uint8_t reserved2[4];
};
static_assert(sizeof(UExPolygon) == 464 && offsetof(UExPolygon, colour) == 148 &&
              offsetof(UExPolygon, sub_type) == 416 && offsetof(UExPolygon, vertex_count) == 456);

// A figure's vertices travel beside its record, one entry each; 32 bytes of name put bulge on a
// multiple of 8 without padding.
struct UExStringVertexName {
  char16_t point[16];
  double bulge;
};
static_assert(sizeof(UExStringVertexName) == 40);

// The window of enumerations and zooming: x1, y1, x2, y2 (kdx::UWRect's member order).
struct UExWindow {
  // Corners are not put in order by the layout, which holds four plain doubles.
  double x1;
  double y1;
  double x2;
  double y2;
};
static_assert(sizeof(UExWindow) == 32);

// Records whose defaults are not all zero.
UExAnnotationText DefaultAnnotationText();
// Sets a text style, a layer and colour 1; all other fields are zero.
UExLinkedText DefaultLinkedText();

}  // namespace office::automation
