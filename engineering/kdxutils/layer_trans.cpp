/*
 * Stores and reloads a table of fixed-size layer entries as raw records, with a check on the
 * record size before any entry is trusted to fit the struct.
 */
#include "layer_trans.h"

#include "flr_file.h"

namespace kdx {

bool WriteLayerTransTable(platform::storage::Storage& storage, const std::u16string& name,
                          const std::vector<std::u16string>& header, const std::vector<ULayerTransEntry>& entries) {
  UFLRFile file;
  if (!file.Create(storage, name, sizeof(ULayerTransEntry)) || !file.WriteHeader(header)) return false;
  for (const ULayerTransEntry& entry : entries)
    if (!file.Append(&entry)) return false;
  file.Close();
  return true;
}

bool ReadLayerTransTable(platform::storage::Storage& storage, const std::u16string& name,
                         std::vector<std::u16string>& header, std::vector<ULayerTransEntry>& entries) {
  UFLRFile file;
  if (!file.Open(storage, name) || file.GetRecordSize() != sizeof(ULayerTransEntry)) return false;
  // Records go into a local vector first, so a failed read leaves the caller's header and entries
  // as they were.
  std::vector<ULayerTransEntry> read(file.GetCount());
  for (std::uint32_t i = 0; i < file.GetCount(); ++i)
    if (!file.Read(i, &read[i])) return false;
  header = file.GetHeader();
  entries = std::move(read);
  return true;
}

}  // namespace kdx
