// The settings file reader: any file content gives a store whose every id can be read through
// every value family, and whose written file reads back with the same values.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_folder.h"
#include "settings_store.h"
#include "utf.h"

namespace {

const std::string& Folder() { return fuzzsupport::FuzzFolder("settings-fuzz"); }

qvs_text::CQvsStringW W(const std::string& s) { return qvs_text::CQvsStringW(platform::text::U16(s).c_str()); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = Folder() + "/Halcyra_Field.ini";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  SettingsStore store(W(path));
  // Ids with keys in four sections (an id without a key only records a failed check).
  const int ids[] = {1, 2, 2026, 2032, 2051, 2061};
  for (int id : ids) {
    int i;
    uint32_t u;
    int64_t l;
    double d;
    qvs_text::CQvsStringW s;
    store.TryGetInt(id, i);
    store.TryGetUInt(id, u);
    store.TryGetInt64(id, l);
    store.TryGetDouble(id, d);
    store.TryGetString(id, s);
  }
  // What the store writes, a second store reads back unchanged.
  store.SetInt(2026, 1, false);
  if (!store.Save()) return 0;  // a value the ini format cannot hold is refused, not mangled
  SettingsStore again(W(path));
  for (int id : ids) {
    qvs_text::CQvsStringW a, b;
    const bool hasA = store.TryGetString(id, a);
    const bool hasB = again.TryGetString(id, b);
    if (hasA != hasB || !(a == b)) std::abort();
  }
  return 0;
}
