// Any bytes parse as a translation file without fault, and every entry found is found again by
// its key. Loaded as the process-wide table, the file then translates texts: Xlate gives the
// entry's value for a key it holds, and formatting through a translation never fails.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include "fuzz_folder.h"
#include "qvs_xlate.h"
#include "qvs_xlate_table.h"
#include "utf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  CQvsXlateTable table;
  const bool loaded = table.LoadFromBytes(bytes, false);
  if (loaded != (table.GetEntryCount() > 0)) abort();
  // Look up the first units of the input as a key, and the key of whatever that finds.
  std::u16string key;
  for (size_t i = 0; i + 1 < size && key.size() < 8; i += 2) key += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
  const QvsXlateEntry* e = table.Find(key);
  if (e != nullptr) {
    const std::u16string_view found(e->key, e->keyLength);
    if (found.size() != key.size() || table.Find(found) == nullptr) abort();
    if (e->keyLength == 0 || e->valueLength == 0) abort();
  }

  static const std::string path = fuzzsupport::FuzzFolder("xlate-fuzz") + "/table.txt";
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), static_cast<std::streamsize>(size));
  if (LoadTranslateFile(qvs_text::CQvsStringW(platform::text::U16(path).c_str())) != loaded) abort();
  // A key with a NUL cannot be passed as a text, and one with a line break is looked up in its
  // written form ("\r", "\n").
  const bool plainKey = e != nullptr && std::u16string_view(e->key, e->keyLength).find_first_of(u"\0\r\n", 0, 3) ==
                                            std::u16string_view::npos;
  if (plainKey) {
    const std::u16string text(e->key, e->keyLength);
    const qvs_text::CQvsStringW translated = Xlate(text.c_str());
    const std::u16string_view value(e->value, e->valueLength);
    if (value.find(u'\\') == std::u16string_view::npos && value.find(u'\0') == std::u16string_view::npos &&
        translated.View() != value) {
      abort();
    }
    XlateFormat(text.c_str(), u"first", u"second");
  }
  const std::u16string texts[] = {key.substr(0, key.find(u'\0')), u"Open@@menu", u"Line one\r\nline two {1}"};
  for (const std::u16string& text : texts) {
    Xlate(text.c_str());
    XlateFormat(text.c_str(), u"value");
  }
  UnloadTranslateFile();
  return 0;
}
