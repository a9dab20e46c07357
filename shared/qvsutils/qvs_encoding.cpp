/*
 * Finds byte-order marks in one ordered table and converts text between UTF-16 and bytes in UTF-8
 * or Windows-1252. Mark detection, the guess of a file's encoding and the reverse lookup read the
 * same table. The size queries and the converters both run Decode or Encode into a temporary
 * string; a query reports its size, a converter hands it to Deliver, which checks the room and
 * copies. A caller can therefore ask for the count, allocate that much and convert with the same
 * arguments. No state is kept between calls.
 */
#include "qvs_encoding.h"

#include <cstring>
#include <string>
#include <string_view>

#include "utf.h"

namespace {

// Only the first `length` bytes take part in a comparison or copy, so the zero filling of a
// shorter mark is never mistaken for part of it.
struct BomRow {
  int32_t encoding;
  int32_t length;
  unsigned char bytes[4];
};
static_assert(sizeof(BomRow) == 12);

// Matching order: the four-byte UTF-32LE mark comes before the UTF-16LE mark it begins with.
constexpr BomRow kBomTable[9] = {
    {EncodingUtf32LE, 4, {0xFF, 0xFE, 0x00, 0x00}},
    {EncodingUtf16LE, 2, {0xFF, 0xFE}},
    {EncodingUtf8, 3, {0xEF, 0xBB, 0xBF}},
    {EncodingUtf7, 3, {0x2B, 0x2F, 0x76}},
    {EncodingUtf16BE, 2, {0xFE, 0xFF}},
    {EncodingUtf32BE, 4, {0x00, 0x00, 0xFE, 0xFF}},
    {EncodingBocu1, 3, {0xFB, 0xEE, 0x28}},
    {EncodingScsu, 3, {0x0E, 0xFE, 0xFF}},
    {EncodingUtfEbcdic, 4, {0xDD, 0x73, 0x66, 0x73}},
};

// Windows-1252 bytes 0x80..0x9F. The five bytes that the code page leaves undefined map to the
// C1 control of the same value, as Windows maps them.
constexpr char16_t k1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Must be checked before Decode or Encode, which treat every code page other than UTF-8 as
// Windows-1252.
bool IsSupported(unsigned int codePage) {
  return codePage == kQvsCodePageAnsi || codePage == kQvsCodePageWindows1252 ||
         codePage == kQvsCodePageUtf8;
}

char16_t Windows1252ToUnit(unsigned char b) {
  return (b >= 0x80 && b <= 0x9F) ? k1252High[b - 0x80] : static_cast<char16_t>(b);
}

// The Windows-1252 byte of a code point, or '?' when the code page lacks it.
char CodePointTo1252(char32_t cp) {
  // These two ranges have the same value in both encodings. 0x80..0x9F must go through the table
  // instead: U+20AC sits at index 0 and gives 0x80, while U+0085 is not in the table and gives
  // '?'.
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
  for (int i = 0; i < 32; ++i) {
    if (k1252High[i] == cp) return static_cast<char>(0x80 + i);
  }
  return '?';
}

std::u16string Decode(const char* bytes, size_t n, unsigned int codePage) {
  if (codePage == kQvsCodePageUtf8) return platform::text::Utf8ToUtf16(std::string_view(bytes, n));
  std::u16string out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) out += Windows1252ToUnit(static_cast<unsigned char>(bytes[i]));
  return out;
}

std::string Encode(const char16_t* text, size_t n, unsigned int codePage) {
  if (codePage == kQvsCodePageUtf8) return platform::text::Utf16ToUtf8(std::u16string_view(text, n));
  std::string out;
  out.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    char32_t cp = text[i];
    // The test of i + 1 against n keeps the look-ahead inside the text. A lone surrogate keeps its
    // own value, which the table lacks, so it becomes one '?' as well.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      ++i;  // a surrogate pair is one character, and one '?'
      cp = 0x10000;
    }
    out += CodePointTo1252(cp);
  }
  return out;
}

// Copies a conversion result into a caller's buffer with the rules of the two converters.
template <typename C>
int Deliver(const std::basic_string<C>& result, C* out, int outSize) {
  if (result.size() > static_cast<size_t>(outSize)) return 0;  // too small: nothing counts
  std::memcpy(out, result.data(), result.size() * sizeof(C));
  int written = static_cast<int>(result.size());
  // One final NUL is copied but not counted, whether it came from a negative count or was part of
  // the caller's explicit range.
  if (written > 0 && out[written - 1] == 0) --written;
  return written;
}

}  // namespace

int QvsDetectBom(const void* bytes, uint32_t size, int* markLength) {
  if (bytes == nullptr) return EncodingNone;
  const auto* b = static_cast<const unsigned char*>(bytes);
  for (const BomRow& row : kBomTable) {
    if (static_cast<uint32_t>(row.length) > size) continue;
    if (std::memcmp(b, row.bytes, row.length) != 0) continue;
    if (row.encoding == EncodingUtf7) {
      // The first three bytes are also plain ASCII text, "+/v", so the fourth must confirm the
      // mark. It is not counted in the length because it also holds the first bits of the text
      // that follows.
      if (size < 4) continue;
      const unsigned char fourth = b[3];
      if (fourth != '8' && fourth != '9' && fourth != '+' && fourth != '/') continue;
    }
    if (markLength != nullptr) *markLength = row.length;
    return row.encoding;
  }
  return EncodingNone;
}

// A mark of an unsupported encoding still stores its length, so the return value decides whether
// *markLength is of use. Without a mark *markLength is left untouched and the caller must have set
// it.
int QvsGuessTextEncoding(const void* bytes, uint32_t size, int* markLength) {
  if (bytes == nullptr || size < 2) return TextUnsupported;
  switch (QvsDetectBom(bytes, size, markLength)) {
    case EncodingNone:
      break;
    case EncodingUtf8:
      return TextUtf8;
    case EncodingUtf16LE:
      return TextUtf16LE;
    default:
      return TextUnsupported;
  }
  const auto* b = static_cast<const unsigned char*>(bytes);
  if (size < 9) return TextAnsi;
  // Without a mark, the first four units must all have a zero high byte and at least one nonzero
  // low byte. "A", 0, "B", 0, "C", 0, "D", 0 and one more byte is taken as UTF-16LE; eight zero
  // bytes count as ANSI.
  if (b[1] != 0 || b[3] != 0 || b[5] != 0 || b[7] != 0) return TextAnsi;
  if (b[0] != 0 || b[2] != 0 || b[4] != 0 || b[6] != 0) return TextUtf16LE;
  return TextAnsi;
}

bool QvsGetBomBytes(int encoding, unsigned char* buffer, int* length) {
  for (const BomRow& row : kBomTable) {
    if (row.encoding != encoding || encoding == EncodingNone) continue;
    if (buffer != nullptr) std::memcpy(buffer, row.bytes, row.length);
    if (length != nullptr) *length = row.length;
    return true;
  }
  return false;
}

// Does the whole conversion and discards the text, so the count matches what QvsMultiByteToWide
// needs.
int QvsGetWideCharCount(const char* bytes, int byteCount, unsigned int codePage) {
  if (byteCount == 0 || bytes == nullptr || !IsSupported(codePage)) return 0;
  const size_t n = byteCount < 0 ? std::strlen(bytes) + 1 : static_cast<size_t>(byteCount);
  return static_cast<int>(Decode(bytes, n, codePage).size());
}

int QvsMultiByteToWide(char16_t* out, int outSize, const char* bytes, int byteCount,
                       unsigned int codePage) {
  if (out == nullptr || outSize <= 0 || bytes == nullptr || byteCount == 0 || !IsSupported(codePage))
    return 0;
  // Any negative count includes the NUL: "abc" with -1 needs room for 4 units, and the converter
  // then returns 3.
  const size_t n = byteCount < 0 ? std::strlen(bytes) + 1 : static_cast<size_t>(byteCount);
  return Deliver(Decode(bytes, n, codePage), out, outSize);
}

int QvsGetMultiByteCount(const char16_t* text, int count, unsigned int codePage) {
  if (count == 0 || text == nullptr || !IsSupported(codePage)) return 0;
  const size_t n = count < 0 ? static_cast<size_t>(QvsStrLenW(text)) + 1 : static_cast<size_t>(count);
  return static_cast<int>(Encode(text, n, codePage).size());
}

int QvsWideToMultiByte(char* out, int outSize, const char16_t* text, int count,
                       unsigned int codePage) {
  if (out == nullptr || outSize <= 0 || text == nullptr || count == 0 || !IsSupported(codePage))
    return 0;
  const size_t n = count < 0 ? static_cast<size_t>(QvsStrLenW(text)) + 1 : static_cast<size_t>(count);
  return Deliver(Encode(text, n, codePage), out, outSize);
}

int QvsStrLenW(const char16_t* text) {
  if (text == nullptr) return 0;
  return static_cast<int>(std::char_traits<char16_t>::length(text));
}

int QvsStrLenA(const char* text) {
  if (text == nullptr) return 0;
  return static_cast<int>(std::strlen(text));
}
