#include "ScriptText.h"

#include "utf.h"

namespace instlogic {
namespace {

std::optional<std::string> FromUtf16(std::string_view bytes, bool bigEndian) {
  if (bytes.size() % 2 != 0) return std::nullopt;
  std::u16string text;
  text.reserve(bytes.size() / 2);
  for (size_t i = 0; i < bytes.size(); i += 2) {
    const auto lo = static_cast<unsigned char>(bytes[bigEndian ? i + 1 : i]);
    const auto hi = static_cast<unsigned char>(bytes[bigEndian ? i : i + 1]);
    text.push_back(static_cast<char16_t>(lo | (hi << 8)));
  }
  if (!platform::text::IsValidUtf16(text)) return std::nullopt;
  // A second mark right after the first one is text, as any other U+FEFF after the start.
  return platform::text::Utf16ToUtf8(text);
}

}  // namespace

std::optional<std::string> DecodeScriptBytes(std::string_view bytes) {
  if (bytes.starts_with("\xFF\xFE")) return FromUtf16(bytes.substr(2), false);
  if (bytes.starts_with("\xFE\xFF")) return FromUtf16(bytes.substr(2), true);
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  // A NUL byte is no script text; it is what UTF-16 saved without its mark looks like.
  if (!platform::text::IsValidUtf8(bytes) || bytes.find('\0') != std::string_view::npos) return std::nullopt;
  return std::string(bytes);
}

}  // namespace instlogic
