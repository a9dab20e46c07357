// The installer's command line of any text: parsed without reading outside it, every token read
// in turn ends, and a line that parses once parses again to the same options.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "InstallerOptions.h"
#include "utf.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string text = platform::text::U16(std::string_view(reinterpret_cast<const char*>(data), size));
  const CQvsStringW line(text.c_str(), static_cast<int>(text.size()));
  int position = 0;
  CQvsStringW token;
  int tokens = 0;
  while (instlogic::NextCommandLineToken(line, &position, &token)) {
    if (++tokens > line.GetLength() + 1) std::abort();  // every token moves on
  }
  instlogic::InstallerOptions first, second;
  CQvsStringW firstPath, secondPath;
  const bool parsed = instlogic::ParseCommandLine(line, &first, &firstPath);
  if (parsed != instlogic::ParseCommandLine(line, &second, &secondPath) || !(firstPath == secondPath) ||
      first.updateMode != second.updateMode || !(first.configPath == second.configPath))
    std::abort();
  return 0;
}
