// "InstalledLog.xml" of any content: refused, or read into the log without reading outside the
// input; what an accepted log writes, a second log reads back and writes again byte for byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "InstalledLog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  instlogic::InstalledLog log;
  if (!log.Load(std::vector<uint8_t>(data, data + size))) return 0;
  std::vector<uint8_t> written;
  log.WriteXml(&written);
  instlogic::InstalledLog again;
  if (!again.Load(written)) std::abort();
  std::vector<uint8_t> rewritten;
  again.WriteXml(&rewritten);
  if (rewritten != written) std::abort();
  return 0;
}
