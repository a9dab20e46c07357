// Text encodings: byte-order marks, the guess of a text file's encoding, and conversion between
// UTF-16 and byte code pages.
//
// Code pages are numbered as on Windows. Supported: 0 (the ANSI code page, which is
// Windows-1252 here), 1252 and 65001 (UTF-8). Conversions behave as the Windows ones with
// flags 0: invalid UTF-8 becomes U+FFFD, a character the target code page lacks becomes '?'.
#pragma once

#include <cstdint>

// Byte-order-mark codes.
enum EQvsTextEncoding {
  EncodingNone = 0,
  EncodingUtf8 = 1,
  EncodingUtf16BE = 2,
  EncodingUtf16LE = 3,
  EncodingUtf32BE = 4,
  EncodingUtf32LE = 5,
  EncodingScsu = 6,
  EncodingUtf7 = 7,
  EncodingUtfEbcdic = 8,
  EncodingBocu1 = 9,
};

// Kinds of text file that the readers accept.
enum EQvsTextFileKind {
  TextUnsupported = 0,
  TextAnsi = 1,  // 8-bit text in the ANSI code page
  TextUtf16LE = 2,
  TextUtf8 = 3,
};

inline constexpr unsigned int kQvsCodePageAnsi = 0;
inline constexpr unsigned int kQvsCodePageWindows1252 = 1252;
inline constexpr unsigned int kQvsCodePageUtf8 = 65001;

// The EQvsTextEncoding of the mark at the start of the bytes; 0 when there is none or `bytes`
// is null. Stores the mark's length (3 for UTF-7) in *markLength when a mark was found and
// markLength is not null.
int QvsDetectBom(const void* bytes, uint32_t size, int* markLength);

// The EQvsTextFileKind of a file's first bytes; *markLength as for QvsDetectBom.
int QvsGuessTextEncoding(const void* bytes, uint32_t size, int* markLength);

// Copies the mark bytes of encoding code 1..9 into buffer (room for 4 bytes) and stores their
// count in *length; false for 0 or an unknown code.
bool QvsGetBomBytes(int encoding, unsigned char* buffer, int* length);

// UTF-16 units needed for `byteCount` bytes (-1: the NUL-terminated text with its NUL);
// 0 when byteCount is 0 or the code page is not supported.
int QvsGetWideCharCount(const char* bytes, int byteCount, unsigned int codePage);

// Converts bytes into `out` (room for outSize units). Returns the units written, less one when
// the last one is a NUL; 0 when the result does not fit, the code page is not supported or an
// argument is invalid.
int QvsMultiByteToWide(char16_t* out, int outSize, const char* bytes, int byteCount,
                       unsigned int codePage);

// Bytes needed for `count` UTF-16 units (-1: NUL-terminated, with its NUL); 0 when count is 0.
int QvsGetMultiByteCount(const char16_t* text, int count, unsigned int codePage);

// Converts UTF-16 units into `out` (room for outSize bytes); results as QvsMultiByteToWide.
int QvsWideToMultiByte(char* out, int outSize, const char16_t* text, int count,
                       unsigned int codePage);

// Length of a NUL-terminated text; 0 for null.
int QvsStrLenW(const char16_t* text);
int QvsStrLenA(const char* text);
