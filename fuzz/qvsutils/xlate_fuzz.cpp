// Any bytes parse as a translation file without fault, and every entry found is found again by
// its key.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "qvs_xlate_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CQvsXlateTable table;
  const bool loaded = table.LoadFromBytes(std::string_view(reinterpret_cast<const char*>(data), size), false);
  if (loaded != (table.GetEntryCount() > 0)) abort();
  // Look up the first units of the input as a key, and the key of whatever that finds.
  std::u16string key;
  for (size_t i = 0; i + 1 < size && key.size() < 8; i += 2) key += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
  if (const QvsXlateEntry* e = table.Find(key)) {
    const std::u16string_view found(e->key, e->keyLength);
    if (found.size() != key.size() || table.Find(found) == nullptr) abort();
    if (e->keyLength == 0 || e->valueLength == 0) abort();
  }
  return 0;
}
