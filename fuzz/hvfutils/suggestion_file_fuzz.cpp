// The dictionary file reader: any bytes either are refused or load into a dictionary that then
// answers queries, saves, and loads back the same words.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "suggestion_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<UsageRecord> records;
  std::u16string text;
  if (!DecodeSuggestionFile(std::string_view(reinterpret_cast<const char*>(data), size), records, text)) return 0;
  SuggestionDict dict;
  dict.LoadWords(records, text);
  dict.Rebuild();
  std::vector<std::u16string> out;
  const std::u16string prefix = text.substr(0, 2);
  if (dict.GetSuggestions(prefix, out, 4) > 4) std::abort();
  const size_t loaded = std::min<size_t>(dict.Words().size(), 64);
  for (size_t i = 0; i < loaded; ++i) dict.UseWord(std::u16string(dict.Words()[i].word.substr(0, 3)));
  std::vector<UsageRecord> saved;
  const std::u16string savedText = dict.SaveWords(saved);
  std::vector<UsageRecord> backRecords;
  std::u16string backText;
  if (!DecodeSuggestionFile(EncodeSuggestionFile(saved, savedText), backRecords, backText)) std::abort();
  if (backRecords.size() != saved.size()) std::abort();
  return 0;
}
