// Packing a job archive on a worker thread, from private copies of the job's working files, so
// that the user-interface thread goes on while the archive is deflated and written (the recovery
// copy of the automatic save).
//
// The caller copies the files it wants packed (SnapshotFiles) while nothing changes them, then
// hands the copies over (StartBackgroundPack). The worker packs them into a sibling of the target,
// puts it in place whole (ReplaceFileSafely), removes the copies and reports the result through
// the caller's callback, on the worker thread.
#pragma once

#include <functional>
#include <string>

#include "job_archive.h"

namespace jobfile {

// Copies every source file of `content` into `folder` (made if missing) and points `content` at
// the copies; sources that do not exist are left out. False when a copy fails.
bool SnapshotFiles(JobArchiveContent& content, const std::u16string& folder);

// Packs `content` (whose files lie in `scratch`, removed afterwards with the folder) into
// `target` on a worker thread; `done` hears whether the archive is in place. False (and nothing
// started, the scratch folder removed) when a pack for the same target is still running or no
// thread could be started.
bool StartBackgroundPack(JobArchiveContent content, std::u16string target, std::u16string scratch,
                         std::function<void(bool written)> done);

// True while a pack for `target` runs.
bool IsBackgroundPackRunning(const std::u16string& target);
// Waits until every pack started has ended (the program's end).
void WaitForBackgroundPacks();

}  // namespace jobfile
