// Whether a font has a glyph for every character of a text: the font file is found through
// fontconfig and its "cmap" table (Windows Unicode BMP or Symbol encoding, format 4) is read with
// a bounds-checked parser.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "InstTypes.h"

class HalAccess;

// Coverage by one TrueType/OpenType font file held in memory (a collection: its first font).
// False for anything that is no such font or has no usable cmap.
bool FontCoversText(const uint8_t* font, size_t size, const CQvsStringW& text);
// The file of the font fontconfig chooses for a face name; empty when none.
CQvsStringW FindFontFile(const CQvsStringW& faceName);
// Coverage by the font of a face name (read from its file).
bool FaceCoversText(const CQvsStringW& faceName, const CQvsStringW& text);
// True when the dialog font covers the text or, failing that, one of the fallback faces linked
// to it in the machine's registry (FontLink\SystemLink, read once per process for the first face
// that needed it).
bool CanRenderTextWithFallbackFonts(HalAccess& hal, const CQvsStringW& faceName, const CQvsStringW& text);
