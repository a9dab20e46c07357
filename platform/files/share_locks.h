// Share modes between holders of a file, published with open-file-description (OFD) locks.
// Private to platform::files.
#pragma once

#include <cstdint>

#include "win_error.h"

namespace platform::files::internal {

// The three rights that share modes govern; the bits are those of FILE_SHARE_READ/WRITE/DELETE.
inline constexpr uint32_t kRightRead = 1;
inline constexpr uint32_t kRightWrite = 2;
inline constexpr uint32_t kRightDelete = 4;
inline constexpr uint32_t kAllRights = 7;

// Checks the rights `uses` (what the new holder will do) and `shares` (what it lets others do)
// against every other holder of the file behind `fd`, with Windows' rule, and on success publishes
// `publishes` (normally equal to `uses`) and the rights it does not share for as long as the open
// file description lives. Returns kErrorSharingViolation on a conflict, with nothing published.
// With `uses` zero (attribute-only access) the holder takes no part in sharing at all.
WinError ClaimShare(int fd, uint32_t uses, uint32_t publishes, uint32_t shares);

}  // namespace platform::files::internal
