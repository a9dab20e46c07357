// The file every export stand-in writes, so that an export can be checked.
//
// UTF-8 text, one record per line, fields separated by tabs:
//   HALCYRA-EXPORT <tab> <format> <tab> 1
//   layer <tab> <id> <tab> <name>
//   point <tab> <number> <tab> <x> <tab> <y> <tab> <z or "-">
//   line <tab> <start point number> <tab> <end point number>
//   polyline <tab> <kind id> <tab> <name> <tab> <vertex count>
//   text <tab> <x> <tab> <y> <tab> <text>
//   end <tab> <number of records above, header excluded>
// Layers, points, lines, strings and polygons, and texts are written in identifier order.
// Numbers use the "C" locale with 17 significant digits; tabs and line breaks in names become
// blanks.
#pragma once

#include <string>

namespace kdx {

class USurveyDoc;

// Writes the export file of `format` for the document's survey data; false when the document has
// no open database or the file could not be written (no partial file is left).
bool WriteExportFile(USurveyDoc& doc, const std::u16string& path, const std::u16string& format);

}  // namespace kdx
