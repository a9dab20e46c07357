// What the stand-in upgraders do to a job archive for real, so that the job opens afterwards.
#pragma once

#include <cstdint>
#include <string>

namespace kdx::detail {

// Rewrites the job archive at `archive` (through a sibling renamed over it): its job entry (the
// first ending in ".kdx11", ".kdx6", ".kdxd" or ".kdxx") becomes "<title>.kdx11" with its
// "Version" stream set to `version`; every other entry is copied as it is. False (the archive
// untouched) when it has no job entry or cannot be read or written.
bool RewriteArchiveJobEntry(const std::u16string& archive, uint32_t version);

}  // namespace kdx::detail
