// "InstalledLog.xml" of any content: refused, or read into the log without reading outside the
// input; what an accepted log writes reads back, and from the second writing on a log writes
// again byte for byte what it read.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "InstalledLog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  instlogic::InstalledLog log;
  if (!log.Load(std::vector<uint8_t>(data, data + size))) return 0;
  // The first reading of a written log may settle a value (a version text that does not parse,
  // an empty one included, reads as "3.0"); from then on a log reads back what it wrote.
  std::vector<uint8_t> first;
  log.WriteXml(&first);
  instlogic::InstalledLog again;
  if (!again.Load(first)) std::abort();
  std::vector<uint8_t> written;
  again.WriteXml(&written);
  instlogic::InstalledLog third;
  if (!third.Load(written)) std::abort();
  std::vector<uint8_t> rewritten;
  third.WriteXml(&rewritten);
  if (rewritten != written) std::abort();
  return 0;
}
