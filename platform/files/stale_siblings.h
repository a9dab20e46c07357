// Temporary siblings: the files written beside a target before they are renamed over it
// (AtomicFileWriter, CopyFile and every writer that replaces a file in one step). Their names
// say what they are and who made them: "." + target name + ".tmp-" + process id + "-" + random.
// A process killed while it writes leaves its sibling behind; such stale siblings are removed by
// the next writer in the folder and by the programs at start.
#pragma once

#include <string>
#include <string_view>

namespace platform::files {

// A fresh, unused-looking path for a temporary sibling of `target` made by this process: in the
// target's folder, "." + the name's first 200 bytes + ".tmp-<pid>-" + 8 random letters and
// digits. Nothing is created; the caller creates it exclusively and tries another on a clash.
std::string TemporarySiblingPath(std::string_view target);

// True for a name of the sibling form; `pid` receives the process id in it.
bool ParseTemporarySiblingName(std::string_view name, long* pid);

// Removes the stale temporary siblings in `folder`: regular files of the sibling form whose
// process has ended, or whose process id belongs now to a process that started after the sibling
// was last written. The siblings of writers still at work stay. Returns how many were removed.
int RemoveStaleSiblings(std::string_view folder);

// As RemoveStaleSiblings, but only on the first call for a folder in this process (the writers
// call it on every Create; a folder is read once, not once per file written in it).
void RemoveStaleSiblingsOnce(std::string_view folder);

}  // namespace platform::files
