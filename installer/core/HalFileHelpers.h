// File helpers that work through a system-operations object, so that the same function serves
// the computer the installer runs on and the installation target.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "ByteStream.h"
#include "HalAccess.h"
#include "InstTypes.h"

// The installer's Adler-32 of `length` bytes from `offset` of an open file: 0x00010000 for
// handle -1; 0 when a read delivers nothing (so also for a zero-length range).
uint32_t ComputeFileRangeAdler32(HalAccess& hal, HalHandle handle, uint64_t offset, uint64_t length);

// Copies a file between two system-operations objects (the same object copies by itself). The
// target is written under a temporary name in its folder and renamed over the target once
// complete, so a failed copy leaves no partial target.
bool CopyFileAcrossHal(HalAccess& sourceHal, const CQvsStringW& source, HalAccess& targetHal, const CQvsStringW& target);
// Creates the file and writes the bytes; true when all were written.
bool WriteBytesToFile(HalAccess& hal, const std::vector<uint8_t>& bytes, const CQvsStringW& path);
// Reads a whole file; false for an empty file, a short read or a file of 4 GiB or more.
bool ReadFileToBytes(HalAccess& hal, std::vector<uint8_t>* bytes, const CQvsStringW& path);
// Whether a test file can be created in the folder (it is removed again).
bool CanWriteToFolder(HalAccess& hal, const CQvsStringW& folder);
// True when the path is a folder itself, not a symbolic link to one (nor a file).
bool IsRealFolder(HalAccess& hal, const CQvsStringW& path);
// Creates the folder and every missing folder above it; true when it then exists as a folder.
bool CreateDirectoryRecursive(HalAccess& hal, const CQvsStringW& path);
// Total size of the files below a folder; 0 unless the path is a folder.
uint64_t ComputeFolderSize(HalAccess& hal, const CQvsStringW& path);
// The longest drive root of the system that starts the path (separators unified to "\"); on a
// device the root "\" becomes the device's storage folder name. Empty when none matches.
CQvsStringW GetDriveRootOfPath(HalAccess& hal, const CQvsStringW& path, bool device);
// The first of "Internal Storage", "Internal Memory", "Main Storage" (translated) not in the list.
CQvsStringW GetDeviceStorageFolderName(const CQvsStringArray& drives);
// The program files folder on the drive of `root`.
CQvsStringW GetProgramFilesOnDrive(HalAccess& hal, const CQvsStringW& root);

// Told about a tree deletion as it goes.
class TreeDeletionProgress {
 public:
  virtual ~TreeDeletionProgress() = default;
  virtual void OnTotal(uint64_t files) = 0;
  virtual void OnFile(const CQvsStringW& path, uint64_t count) = 0;
  virtual void OnEnd() = 0;
};

// Deletes a file, or a folder with everything below it. The tree is walked through folder handles
// (HalAccess::OpenFolderForWalk): each level is entered from its parent, so a folder swapped for a
// link meanwhile is never entered, and a link is removed, never followed (a link named as the
// path goes by itself). A drive or file-system root, a top-level folder and the home, system and
// special folders are refused before anything inside them is touched. False when anything could
// not be deleted.
bool DeleteTree(HalAccess& hal, const CQvsStringW& path, TreeDeletionProgress* progress);
// Empties the folders, keeping files with one of the keep extensions and folders named like a
// kept file's title. Walks as DeleteTree does and refuses the same folders, and a link named as a
// folder to empty, before anything is touched; false when anything failed.
bool WipeFolders(HalAccess& hal, const CQvsStringArray& folders, const CQvsStringArray& keep,
                 TreeDeletionProgress* progress);
// Bytes that WipeFolders would delete below the folder; 0 unless it is a folder.
uint64_t CountFolderTreeForDeletion(HalAccess& hal, const CQvsStringW& folder, const CQvsStringArray& keep,
                                    const std::atomic<bool>* cancel);

// Whether a Windows executable is built for a 64-bit machine (x64 or IA-64), or an ELF object is
// of the 64-bit class; false when the file is no readable executable image.
bool GetImageIs64Bit(const CQvsStringW& path, bool* is64Bit);
// Reads a 32-bit little-endian character count and that many UTF-16 characters; a count of 0
// leaves the text unchanged.
bool ReadLengthPrefixedString(ByteStream& reader, CQvsStringW* text);
