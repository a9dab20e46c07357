// Records of text lines: fields separated by commas.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kdx {

// Splits the line at every comma into `fields` (replaced), keeping each field as written (no
// trimming; an empty line gives one empty field). Answers the number of fields.
int ParseRecord(std::u16string_view line, std::vector<std::u16string>& fields);

}  // namespace kdx
