// Starting another build of the installer in this one's place: the argument list that carries
// this run's options over, and the start of a downloaded build after its digest check.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "InstallerController.h"
#include "process.h"

namespace instlogic {

// The options of this run for the installer that takes over: "empty_installer <parent id in
// hexadecimal> <this program>" first (an id of 0 names no process to wait for), then the update mode, "formobile",
// "uninstall_mode", the update address, the configuration mode and path, "silent_mode",
// "check_for_updates", "dont_remove_orig_installer", "purge_shared_data",
// "show_message_for_debug", and "use_full_installer <archive>" when the archive is not this
// program. One argument each: nothing is joined into a command line.
std::vector<std::u16string> BuildSelfRelaunchArguments(const InstallerOptions& options, int64_t parentId,
                                                       const CQvsStringW& archivePath);

// Unpacks the LZMA-alone `packed` bytes, whose SHA-1 must be `digest`, into `path` (a new file,
// owner only, executable); false with nothing left behind otherwise.
bool UnpackDownloadedInstaller(HalAccess& hal, const std::vector<uint8_t>& packed, const CQvsStringW& digest,
                               const CQvsStringW& path, CQvsStringW* unpackedDigest);

// Opens the program at `path`, checks its bytes against `digest` on that descriptor (and, with
// `makeExecutable`, makes it executable for its owner through it), copies what it checked through
// that descriptor into a new folder of ours closed to others and starts the copy with `arguments`
// from an argument list, so what runs is what was checked. A file that another user owns or that
// group or others may write is refused. A mismatch logs `mismatchLine`; a start logs "Started the <what> <path>
// as process <pid>". False when the check or the start fails. `started` (may be null) receives
// the process, so that the caller can wait for it.
bool StartCheckedProgram(const CQvsStringW& path, const CQvsStringW& digest, const std::vector<std::u16string>& arguments,
                         bool makeExecutable, const CQvsStringW& mismatchLine, const char16_t* what,
                         platform::process::Process* started = nullptr);

// Starts the installer at `path` with `arguments` once its bytes still match `digest` (SHA-1 of
// the unpacked file), from an argument list; `started` (may be null) receives its process. False
// when the check or the start fails.
bool StartCheckedInstaller(const CQvsStringW& path, const CQvsStringW& digest, const std::vector<std::u16string>& arguments,
                           platform::process::Process* started = nullptr);

}  // namespace instlogic
