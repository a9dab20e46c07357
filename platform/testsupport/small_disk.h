// A small file system of a test's own (tmpfs), for the paths a full disk takes.
#pragma once

#include <cstddef>
#include <filesystem>

namespace testsupport {

// Mounts a tmpfs of `bytes` at the existing folder `at`, in a mount namespace private to the
// test process (made on first use, so nothing shows outside the process; the programs it starts
// see it). False where mounting is not allowed (no privileges); the caller then skips.
bool MountSmallDisk(const std::filesystem::path& at, std::size_t bytes);
// Detaches what MountSmallDisk mounted at `at`.
void UnmountSmallDisk(const std::filesystem::path& at);

// Fills the file system of `folder` with the file `filler` until `room` bytes stay free for the
// user; false when that cannot be done (less room than that already, or the write failed).
bool FillDiskLeaving(const std::filesystem::path& folder, const std::filesystem::path& filler, std::size_t room);

}  // namespace testsupport
