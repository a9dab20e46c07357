/*
 * Cuts a line at its commas in one pass; quotes have no meaning here, so a comma between them
 * splits too.
 */
#include "record_text.h"

namespace kdx {

int ParseRecord(std::u16string_view line, std::vector<std::u16string>& fields) {
  fields.clear();
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = line.find(u',', start);
    // Text after the last comma counts as a field, even when empty.
    fields.emplace_back(line.substr(start, comma == std::u16string_view::npos ? std::u16string_view::npos : comma - start));
    if (comma == std::u16string_view::npos) break;
    start = comma + 1;
  }
  return static_cast<int>(fields.size());
}

}  // namespace kdx
