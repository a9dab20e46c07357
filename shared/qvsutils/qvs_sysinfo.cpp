/*
 * Hands out the platform id from a function-local constant, 11.
 */
#include "qvs_sysinfo.h"

int GetQvsPlatformId() {
  static const int id = 11;
  return id;
}
