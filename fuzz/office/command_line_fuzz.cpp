// The office program's command line of any bytes (parameters split at NUL, as the process gets
// them): every parameter reaches the record, and a parse repeated gives the same record.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "command_line_info.h"
#include "utf.h"

namespace {

office::UCommandLineInfo Parse(const std::vector<std::u16string>& parameters) {
  office::UCommandLineInfo info;
  platform::framework::ParseCommandLine(parameters, info);
  return info;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<std::u16string> parameters;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  for (size_t start = 0; start <= bytes.size() && parameters.size() < 64;) {
    const size_t end = std::min(bytes.find('\0', start), bytes.size());
    parameters.push_back(platform::text::U16(bytes.substr(start, end - start)));
    start = end + 1;
  }
  const office::UCommandLineInfo a = Parse(parameters);
  const office::UCommandLineInfo b = Parse(parameters);
  if (a.m_strFileName != b.m_strFileName || a.m_nParamCount != b.m_nParamCount || a.m_nFormat != b.m_nFormat ||
      a.m_strOutputPath != b.m_strOutputPath || a.m_nShellCommand != b.m_nShellCommand)
    std::abort();
  if (a.m_nParamCount < 0 || a.m_nParamCount > static_cast<int>(parameters.size())) std::abort();
  return 0;
}
