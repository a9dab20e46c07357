// The layer translation table of a job: how the job's layers are named in the drawings it
// exchanges with CAD programs. It is the record file "LayerTransLookUpTable" (flr_file.h) of the
// survey data's container; its header holds the default layer's name and a format text, and each
// record is one ULayerTransEntry.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "storage.h"

namespace kdx {

// One record: the job's layer, the drawing's layer, the drawing layer's colour (0 by layer) and
// flags (0 none). Names are NUL-terminated UTF-16 in fixed fields; an empty entry is the default.
struct ULayerTransEntry {
  char16_t m_szJobLayer[64] = {};
  char16_t m_szDrawingLayer[64] = {};
  std::uint32_t m_nColour = 0;
  std::uint32_t m_nFlags = 0;
};
static_assert(sizeof(ULayerTransEntry) == 264);

// Writes a new table named `name` into `storage`: the header strings, then the entries. False on
// failure (the stream may then be partly written).
bool WriteLayerTransTable(platform::storage::Storage& storage, const std::u16string& name,
                          const std::vector<std::u16string>& header, const std::vector<ULayerTransEntry>& entries);
// Reads the table back; false when it is missing or not a table of such entries.
bool ReadLayerTransTable(platform::storage::Storage& storage, const std::u16string& name,
                         std::vector<std::u16string>& header, std::vector<ULayerTransEntry>& entries);

}  // namespace kdx
