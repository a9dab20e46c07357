/*
 * Both functions work byte by byte and touch only ASCII characters, so multi-byte UTF-8 sequences
 * pass through unchanged.
 */
#include "DesktopEntryText.h"

namespace hal_desktop {

std::string EscapeValue(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\r') out += "\\r";
    else if (c == '\t') out += "\\t";
    else if (c == ' ' && i == 0) out += "\\s";
    else out += c;
  }
  return out;
}

std::string QuoteExecArgument(const std::string& arg) {
  std::string out = "\"";
  for (const char c : arg) {
    // The text 50% $x comes out as "50%% \$x", with the quotes included.
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    if (c == '%') out += '%';  // field codes start with "%"
    out += c;
  }
  return out + "\"";
}

}  // namespace hal_desktop
