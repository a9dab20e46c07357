// The settings file reader: any file content gives a store whose every id can be read through
// every value family, and whose written file reads back with the same values.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "settings_store.h"
#include "utf.h"

namespace {

std::string Folder() {
  static const std::string folder = [] {
    char name[] = "/tmp/hal-settings-fuzz-XXXXXX";
    const char* made = mkdtemp(name);
    if (!made) std::abort();
    return std::string(made);
  }();
  return folder;
}

qvs_text::CQvsStringW W(const std::string& s) { return qvs_text::CQvsStringW(platform::text::U16(s).c_str()); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = Folder() + "/Halcyra_Field.ini";
  const std::string copy = Folder() + "/copy.ini";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  SettingsStore store(W(path));
  const int ids[] = {1, 2, 1000, 2026, 2032, 2051, 2061};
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
  unlink(copy.c_str());
  if (rename(path.c_str(), copy.c_str()) != 0) return 0;
  SettingsStore moved(W(copy));
  if (!moved.Save()) return 0;  // a value the ini format cannot hold is refused, not mangled
  SettingsStore again(W(copy));
  for (int id : ids) {
    qvs_text::CQvsStringW a, b;
    const bool hasA = moved.TryGetString(id, a);
    const bool hasB = again.TryGetString(id, b);
    if (hasA != hasB || !(a == b)) std::abort();
  }
  return 0;
}
