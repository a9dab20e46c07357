// Any byte string decodes without fault, and re-encoding valid input gives the input back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "utf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace platform::text;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::u16string wide = Utf8ToUtf16(bytes);
  if (!IsValidUtf16(wide)) abort();
  const std::string back = Utf16ToUtf8(wide);
  if (!IsValidUtf8(back)) abort();
  if (IsValidUtf8(bytes) && back != bytes) abort();
  // The same bytes read as UTF-16 units must survive a round trip when valid.
  std::u16string units(size / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i) units[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
  if (IsValidUtf16(units) && Utf8ToUtf16(Utf16ToUtf8(units)) != units) abort();
  return 0;
}
