#include "qvs_log.h"

#include <cstdio>

void DbgChk(const char* file, int line, const char* text) {
  std::fprintf(stderr, "DBGCHK %s %s @ %d\n", text ? text : "", file ? file : "", line);
  std::fflush(stderr);
}
