// Switches that let tests run the fallbacks taken on kernels without pidfd or inotify.
// Private to platform/process; never used outside tests.
#pragma once

namespace platform::process::internal {

// Process handles started or opened after this call do without a pidfd (true) or use one.
void DisablePidFdForTesting(bool disabled);

// Event waits started after this call do without inotify (true) or use it.
void DisableInotifyForTesting(bool disabled);

}  // namespace platform::process::internal
