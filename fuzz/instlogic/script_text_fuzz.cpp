// Any bytes given to the script loader's decoder are either refused or become well-formed
// UTF-8 that encodes exactly the text the bytes held.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ScriptText.h"
#include "utf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::optional<std::string> text = instlogic::DecodeScriptBytes(bytes);
  if (!text) return 0;
  if (!platform::text::IsValidUtf8(*text)) std::abort();
  const bool little = bytes.starts_with("\xFF\xFE");
  if (little || bytes.starts_with("\xFE\xFF")) {
    // Re-encoding the text gives back the bytes after the mark.
    std::string again;
    for (char16_t c : platform::text::Utf8ToUtf16(*text)) {
      const char lo = static_cast<char>(c & 0xFF), hi = static_cast<char>(c >> 8);
      again += little ? std::string{lo, hi} : std::string{hi, lo};
    }
    if (again != bytes.substr(2)) std::abort();
  } else {
    const std::string_view body = bytes.starts_with("\xEF\xBB\xBF") ? bytes.substr(3) : bytes;
    if (*text != body) std::abort();
  }
  return 0;
}
