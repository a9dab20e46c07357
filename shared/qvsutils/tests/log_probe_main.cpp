// A program that logs through the process-wide log and exits, for the tests of what a whole run
// leaves in its log file. Usage: qvsutils_log_probe <folder>
#include <cstdio>

#include "qvs_log.h"
#include "utf.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  QvsSetLogFolder(qvs_text::CQvsStringW(platform::text::U16(argv[1]).c_str()));
  DbgChk("probe.cpp", 7, "");
  QvsLogPrintf(u"probe line %d", 1);
  std::printf("%s\n", platform::text::U8(QvsGetLogPath().View()).c_str());
  return 0;
}
