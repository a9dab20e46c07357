/*
 * Decides whether a font can show a text by looking its characters up in the font's own character
 * map. A face name is turned into a file through fontconfig, the file is loaded whole, its "cmap"
 * table is located, and the lookup runs on that table alone. Offsets come from the font data
 * itself, so reads go through a view that knows its size, and a failed read ends the check with
 * false.
 */
#include "FontCoverage.h"

#include <fontconfig/fontconfig.h>

#include <fstream>
#include <iterator>

#include "utf.h"

namespace {

// Big-endian reads that answer false instead of reading past the end.
struct Bytes {
  // The view borrows the memory; the caller keeps the font bytes alive while it is used.
  const uint8_t* data;
  size_t size;
  bool U16(size_t at, uint16_t* v) const {
    // Testing the position first keeps the subtraction from wrapping, and at + 2 is never
    // computed, which could overflow. With size 10 and position 9 only 1 byte is left, so the read
    // fails.
    if (at > size || size - at < 2) return false;
    *v = static_cast<uint16_t>(data[at] << 8 | data[at + 1]);
    return true;
  }
  bool U32(size_t at, uint32_t* v) const {
    if (at > size || size - at < 4) return false;
    *v = static_cast<uint32_t>(data[at]) << 24 | static_cast<uint32_t>(data[at + 1]) << 16 |
         static_cast<uint32_t>(data[at + 2]) << 8 | data[at + 3];
    return true;
  }
};

// Offset and length of the "cmap" table of the font at `fontOffset`.
bool FindCmap(const Bytes& file, size_t fontOffset, size_t* offset, size_t* length) {
  uint16_t tables = 0;
  if (!file.U16(fontOffset + 4, &tables)) return false;
  for (uint16_t i = 0; i < tables; ++i) {
    // Table records of 16 bytes follow a 12-byte header, so the second one starts at 28. The
    // checksum at record + 4 is not read.
    const size_t record = fontOffset + 12 + 16u * i;
    uint32_t tag = 0, at = 0, len = 0;
    if (!file.U32(record, &tag) || !file.U32(record + 8, &at) || !file.U32(record + 12, &len)) return false;
    if (tag == 0x636D6170) {  // 'cmap'
      // Table offsets count from the start of the file, even for a font inside a collection, so
      // fontOffset is not added. The check guarantees that the slice handed to CmapCoversText lies
      // inside the file.
      if (at > file.size || file.size - at < len) return false;
      *offset = at;
      *length = len;
      return true;
    }
  }
  return false;
}

bool CmapCoversText(const Bytes& cmap, const CQvsStringW& text) {
  uint16_t records = 0;
  if (!cmap.U16(2, &records)) return false;
  uint32_t subtable = 0;
  bool found = false;
  for (uint16_t i = 0; i < records; ++i) {
    uint16_t platform = 0, encoding = 0;
    uint32_t at = 0;
    const size_t record = 4 + 8u * i;
    if (!cmap.U16(record, &platform) || !cmap.U16(record + 2, &encoding) || !cmap.U32(record + 4, &at)) return false;
    // The loop does not stop at a match, so the last suitable record wins.
    if (platform == 3 && (encoding == 1 || encoding == 0)) {
      subtable = at;
      found = true;
    }
  }
  if (!found) return false;
  uint16_t format = 0, length = 0, segCountX2 = 0;
  if (!cmap.U16(subtable, &format) || format != 4 || !cmap.U16(subtable + 2, &length) ||
      !cmap.U16(subtable + 6, &segCountX2)) {
    return false;
  }
  if (subtable > cmap.size || cmap.size - subtable < length) return false;
  const Bytes sub{cmap.data + subtable, length};
  const size_t segments = segCountX2 / 2;
  const size_t endCodes = 14;
  // The extra 2 skips a padding word after the end codes. With 3 segments the start codes begin at
  // 22, the deltas at 28 and the range offsets at 34.
  const size_t startCodes = endCodes + 2 * segments + 2;
  const size_t idDeltas = startCodes + 2 * segments;
  const size_t idRangeOffsets = idDeltas + 2 * segments;
  for (char16_t c : text.View()) {
    if (segCountX2 <= 1) return false;
    size_t seg = 0;
    uint16_t end = 0;
    for (; seg < segments; ++seg) {
      if (!sub.U16(endCodes + 2 * seg, &end)) return false;
      // End codes ascend, so the first one not below c marks the only segment that can hold it; if
      // c lies before that segment's start, it falls in a gap and is not covered.
      if (end >= c) break;
    }
    if (seg == segments) return false;
    uint16_t start = 0, delta = 0, rangeOffset = 0;
    if (!sub.U16(startCodes + 2 * seg, &start) || !sub.U16(idDeltas + 2 * seg, &delta) ||
        !sub.U16(idRangeOffsets + 2 * seg, &rangeOffset) || c < start) {
      return false;
    }
    uint16_t glyph = 0;
    if (rangeOffset == 0) {
      // The sum wraps at 65536 by design: 65 with delta 65504 gives glyph 33.
      glyph = static_cast<uint16_t>(c + delta);
    } else {
      // The range offset counts bytes from its own slot. With the slot at 36, a range offset of 4
      // and c two past the start, the glyph is read at 44.
      const size_t at = idRangeOffsets + 2 * seg + rangeOffset + 2 * static_cast<size_t>(c - start);
      if (!sub.U16(at, &glyph)) return false;
      // Glyph 0 means missing, so it must stay 0; adding the delta would make it look present.
      if (glyph != 0) glyph = static_cast<uint16_t>(glyph + delta);
    }
    if (glyph == 0) return false;
  }
  return true;
}

bool ReadWholeFile(const CQvsStringW& path, std::vector<uint8_t>* bytes) {
  std::ifstream in(platform::text::Utf16ToUtf8(path.View()), std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !bytes->empty();
}

}  // namespace

bool FontCoversText(const uint8_t* font, size_t size, const CQvsStringW& text) {
  const Bytes file{font, size};
  uint32_t tag = 0;
  if (!file.U32(0, &tag)) return false;
  size_t fontOffset = 0;
  if (tag == 0x74746366) {  // 'ttcf': a collection, take its first font
    uint32_t first = 0;
    if (!file.U32(12, &first)) return false;
    fontOffset = first;
  }
  size_t offset = 0, length = 0;
  if (!FindCmap(file, fontOffset, &offset, &length)) return false;
  return CmapCoversText(Bytes{font + offset, length}, text);
}

CQvsStringW FindFontFile(const CQvsStringW& faceName) {
  if (!FcInit()) return CQvsStringW();
  const std::string face = platform::text::Utf16ToUtf8(faceName.View());
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(face.c_str()));
  if (!pattern) return CQvsStringW();
  // fontconfig expects both substitutions before a match. The match is the closest font, so a face
  // that is not installed can still yield another font's file.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  CQvsStringW path;
  FcChar8* file = nullptr;
  // The file string belongs to the match, so it is copied into path before the pattern is
  // destroyed.
  if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file) {
    path = CQvsStringW(std::u16string_view(platform::text::Utf8ToUtf16(reinterpret_cast<const char*>(file))));
  }
  if (match) FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  return path;
}

bool FaceCoversText(const CQvsStringW& faceName, const CQvsStringW& text) {
  std::vector<uint8_t> font;
  const CQvsStringW file = FindFontFile(faceName);
  return !file.IsEmpty() && ReadWholeFile(file, &font) && FontCoversText(font.data(), font.size(), text);
}

