// The one place where the bytes of a script file become the text the Lua compiler takes.
//
// Script files come as UTF-16 with a byte-order mark (little- or big-endian) or as UTF-8 (with
// or without its mark). Anything else is refused rather than guessed at.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace instlogic {

// The script as UTF-8 without a leading byte-order mark, or nothing when the bytes are neither
// UTF-16 with a mark (even length, surrogates paired) nor well-formed UTF-8 without NUL bytes.
std::optional<std::string> DecodeScriptBytes(std::string_view bytes);

}  // namespace instlogic
