// File helpers of the job: working names, backups and the safe replacement of a job file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace jobfile {

// A free working name in `folder` for `source`: folder + title + "_" + prefix + n (n from 1 to
// 999) + the source's extension when it is a job file extension. A name is free when nothing
// has it or its file can be deleted (it is deleted then). With `copy`, the free space is checked
// first (EnsureRoomFor) and the source is copied there. False when the folder is empty, the user
// gave up on the space, no name is free or the copy fails.
bool CopyToUniqueFile(std::u16string_view source, std::u16string_view folder, std::u16string& output,
                      std::u16string_view prefix, bool copy);

// Makes sure the file system of `folder` has room for a copy of `source`: while the bytes the
// user may still write there are not more than the source's size, asks "There is not enough
// space on ..." with the buttons "Retry" and "Cancel" and no caption (through the installed
// two-button question, else the message-box service) and looks again after Retry. False when the
// user cancelled; true when there is room, or when the free space or the source's size cannot be
// learnt (the copy itself then tells).
bool EnsureRoomFor(std::u16string_view source, std::u16string_view folder);

// The program's question with two buttons of its own: message, caption, first and second button
// text; answers IDOK (1) for the first button and IDCANCEL (2) otherwise.
using TwoButtonQuestion = std::function<int(const std::u16string& message, const std::u16string& caption,
                                            const std::u16string& first, const std::u16string& second)>;
// Installs the question EnsureRoomFor asks with (an empty one removes it). Set and asked on the
// user-interface thread.
void SetTwoButtonQuestion(TwoButtonQuestion question);

// When the file system of one of `folders` has no more room than `bytes` for this user, the
// sentence that tells so: "The disk is full: {N} Mbytes are needed on {mount point}, {M} Mbytes
// are free." (N rounded up). "" when each has room or its free space cannot be learnt.
std::u16string DiskFullSentence(const std::vector<std::u16string>& folders, std::uint64_t bytes);

// Removes what killed writers left beside the job files `jobs` (the recent files at start-up):
// stale temporary siblings in their folders (platform::files::RemoveStaleSiblings) and the
// compaction copy "<job>.$$$" that nobody holds. Returns how many files were removed.
int RemoveStaleFilesBesideJobs(const std::vector<std::u16string>& jobs);

// folder of the job + "BACKUP/" + file name + ".bak".
std::u16string GetBackupFilePath(std::u16string_view job);

// Puts `replacement` in place of `target` so that a reader always sees the old file or the whole
// new one: the new content goes to a sibling of the target that is then renamed over it. With a
// non-empty `backup`, the old target is first copied there and the copy compared with it; a
// backup that fails or differs stops the replacement. The source stays. False on any failure,
// with the target as it was.
bool ReplaceFileSafely(std::u16string_view replacement, std::u16string_view target, std::u16string_view backup);

// Copies a file that its owner holds open for writing (the working copy of an open job) to
// `target`, written as a sibling and renamed over it. False on failure, the target unchanged.
// Without `durable` the copy is not forced to the disk (the rename stays atomic): for private
// scratch copies that a crash may lose at no cost because their source stays.
bool SnapshotFile(std::u16string_view source, std::u16string_view target, bool durable = true);

}  // namespace jobfile
