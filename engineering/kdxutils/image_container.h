// Pictures of a job and the preview bitmap.
//
// UImageContainer keeps a job's pictures by name. They are saved into a separate compound file
// beside the job file, its path with the extension ".kdxi" (GetImageContainerFileName), one
// stream per picture.
//
// SaveBitmapToStorage writes a bitmap as a stream holding a Windows bitmap file (BMP, 32 bits
// per pixel, top-down rows); LoadBitmapFromStorage reads it back.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "storage.h"

namespace kdx {

class UImageContainer {
 public:
  explicit UImageContainer(int flags = 0) : flags_(flags) {}
  int GetFlags() const { return flags_; }

  // The image container file that belongs beside a job file.
  static std::u16string GetImageContainerFileName(const std::u16string& jobPath);

  void AddImage(const std::u16string& name, std::string bytes) { images_[name] = std::move(bytes); }
  bool GetImage(const std::u16string& name, std::string& bytes) const;
  int GetCount() const { return static_cast<int>(images_.size()); }
  // Takes the pictures of another container (not its file).
  void CopyPictures(const UImageContainer& other) { images_ = other.images_; }

  // Writes the pictures into the container file beside `jobPath` (replacing it; committed
  // transacted, so a failed save leaves the old file). Without pictures no file is written and
  // an old one is removed. `archive` and `newPath` are accepted as the job's save passes them.
  // False when the file could not be written.
  bool SaveContainer(const std::u16string& jobPath, bool archive = false, bool newPath = false);
  // Reads the pictures from the container file beside `jobPath`; false when it is missing or
  // unreadable (the pictures are then unchanged).
  bool OpenContainer(const std::u16string& jobPath);
  // The storage of the separate file last saved or opened (open for reading, sharing with
  // everyone), or null.
  platform::storage::StoragePtr GetSepFileLPStorage() const { return file_; }

 private:
  int flags_;
  std::map<std::u16string, std::string> images_;
  platform::storage::StoragePtr file_;
};

// A bitmap in memory: rows from the top, pixels 0xAARRGGBB.
struct UBitmap {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  bool operator==(const UBitmap&) const = default;
};

bool SaveBitmapToStorage(platform::storage::Storage& storage, const std::u16string& name, const UBitmap& bitmap, int flags = 0);
bool LoadBitmapFromStorage(platform::storage::Storage& storage, const std::u16string& name, UBitmap& bitmap);

}  // namespace kdx
