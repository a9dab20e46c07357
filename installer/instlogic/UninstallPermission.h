// Whether this installer may remove a product that a newer installer installed: that installer's
// kept copy is asked, and its answer (1 to 3) is stored for the start page to read.
#pragma once

#include <cstdint>

#include "InstTypes.h"
#include "VersionNumber.h"

namespace instlogic {

// The version this installer writes into the installed-product log.
inline constexpr char16_t kInstallerFormatVersion[] = u"3.0";

// 1 when the log's writer is not newer than this installer. Otherwise the kept copy in the
// product data folder runs with "query_min_ver_for_uninst 3.0" (an argument list) for at most
// `waitMs`; its exit code 1, 2 or 3 is the answer, and 3 when it gives none in time.
int QueryUninstallPermission(const VersionNumber& writerVersion, const CQvsStringW& productDataFolder,
                             uint32_t waitMs = 8000);

}  // namespace instlogic
