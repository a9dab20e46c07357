/*
 * Stores a job's pictures in a compound file of their own and turns bitmaps into BMP streams and
 * back. SaveContainer writes numbered picture streams and an index that pairs each with its
 * picture's name; OpenContainer reads the index first and follows it to the streams. Both leave
 * the container open for reading in file_, except that a save without pictures deletes the file
 * and leaves file_ null.
 */
#include "image_container.h"

#include <unistd.h>

#include <cerrno>

#include "kdx_files.h"
#include "paths.h"
#include "internal/storage_io.h"
#include "utf.h"

namespace kdx {

namespace stg = platform::storage;

namespace {

// Stream names are at most 31 units; pictures are stored as "Image<n>" with their names in an
// index stream.
constexpr char16_t kIndexStream[] = u"ImageIndex";

void Put(std::string& out, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

uint32_t Get(const std::string& in, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(in[at + i])) << (8 * i);
  return v;
}

}  // namespace

std::u16string UImageContainer::GetImageContainerFileName(const std::u16string& jobPath) {
  return ChangeFileExtension(jobPath, u".kdxi");
}

bool UImageContainer::GetImage(const std::u16string& name, std::string& bytes) const {
  auto it = images_.find(name);
  if (it == images_.end()) return false;
  bytes = it->second;
  return true;
}

bool UImageContainer::SaveContainer(const std::u16string& jobPath, bool, bool) {
  std::u16string path = GetImageContainerFileName(jobPath);
  // Gives up this object's hold on the old container before the file is deleted or replaced; file_
  // is set again only by the reopening at the end.
  file_.reset();
  if (images_.empty()) {
    std::string file = platform::paths::ToPosixPath(path);
    // A file that was not there counts as removed.
    return ::unlink(file.c_str()) == 0 || errno == ENOENT;
  }
  stg::StoragePtr root;
  std::u16string posix = platform::text::U16(platform::paths::ToPosixPath(path));
  if (stg::Failed(stg::StgCreateDocfile(posix.c_str(),
                                        stg::STGM_CREATE | stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE | stg::STGM_TRANSACTED,
                                        &root)))
    return false;
  detail::TextRecord index{u"Images", {}};
  int n = 0;
  for (const auto& [name, bytes] : images_) {
    // The numbers follow the map's name order, so adding a picture can renumber others at the next
    // save. Only the index ties a stream to its picture.
    std::u16string stream = u"Image" + platform::text::U16(std::to_string(n++));
    if (!detail::WriteStream(*root, stream, bytes)) return false;
    index.values.emplace_back(stream, name);
  }
  if (!detail::WriteStream(*root, kIndexStream, detail::FormatRecords({index})) || stg::Failed(root->Commit(0)))
    return false;
  // The exclusive writer has to be released before the same file is opened for reading.
  root.reset();
  // Kept open for reading only, so that the job's save can copy the file.
  return stg::Succeeded(stg::StgOpenStorage(posix.c_str(), stg::STGM_READ | stg::STGM_SHARE_DENY_NONE, &file_));
}

bool UImageContainer::OpenContainer(const std::u16string& jobPath) {
  std::u16string posix = platform::text::U16(platform::paths::ToPosixPath(GetImageContainerFileName(jobPath)));
  stg::StoragePtr root;
  if (stg::Failed(stg::StgOpenStorage(posix.c_str(), stg::STGM_READ | stg::STGM_SHARE_DENY_NONE, &root))) return false;
  std::string text;
  std::vector<detail::TextRecord> records;
  if (!detail::ReadStream(*root, kIndexStream, text) || !detail::ParseRecords(text, records) || records.size() != 1)
    return false;
  // Collected apart from the members, so that a stream that cannot be read leaves images_ and
  // file_ unchanged.
  std::map<std::u16string, std::string> images;
  for (const auto& [stream, name] : records[0].values) {
    if (!detail::ReadStream(*root, stream, images[name])) return false;
  }
  images_ = std::move(images);
  file_ = root;
  return true;
}

bool SaveBitmapToStorage(stg::Storage& storage, const std::u16string& name, const UBitmap& bitmap, int) {
  // The header's sizes are taken from the pixel count, so it must agree with width times height.
  if (bitmap.width <= 0 || bitmap.height <= 0 ||
      bitmap.pixels.size() != static_cast<size_t>(bitmap.width) * static_cast<size_t>(bitmap.height))
    return false;
  const uint32_t imageBytes = static_cast<uint32_t>(bitmap.pixels.size() * 4);
  std::string out = "BM";
  // The file header takes 14 bytes and the info header 40, so the pixels start at 54. A 2 by 2
  // bitmap has 16 bytes of pixels and a file size of 70.
  Put(out, 14 + 40 + imageBytes, 4);
  Put(out, 0, 4);
  Put(out, 14 + 40, 4);
  Put(out, 40, 4);  // BITMAPINFOHEADER
  Put(out, static_cast<uint32_t>(bitmap.width), 4);
  Put(out, static_cast<uint32_t>(-bitmap.height), 4);  // top-down
  Put(out, 1, 2);
  Put(out, 32, 2);
  Put(out, 0, 4);  // BI_RGB
  Put(out, imageBytes, 4);
  Put(out, 2835, 4);
  Put(out, 2835, 4);
  Put(out, 0, 4);
  Put(out, 0, 4);
  for (uint32_t pixel : bitmap.pixels) Put(out, pixel, 4);  // B, G, R, A in the file
  return detail::WriteStream(storage, name, out);
}

bool LoadBitmapFromStorage(stg::Storage& storage, const std::u16string& name, UBitmap& bitmap) {
  std::string in;
  if (!detail::ReadStream(storage, name, in) || in.size() < 54 || in[0] != 'B' || in[1] != 'M') return false;
  uint32_t offset = Get(in, 10, 4);
  int32_t width = static_cast<int32_t>(Get(in, 18, 4));
  int32_t height = static_cast<int32_t>(Get(in, 22, 4));
  // Accepts only the form written above: 32 bits, uncompressed, negative height. INT32_MIN is
  // refused because its negation does not fit an int.
  if (Get(in, 28, 2) != 32 || Get(in, 30, 4) != 0 || width <= 0 || height >= 0 || height == INT32_MIN) return false;
  uint64_t count = static_cast<uint64_t>(width) * static_cast<uint64_t>(-height);
  // Dividing the bytes left avoids an overflow in count * 4, and the check comes before the pixels
  // are allocated. For the 2 by 2 bitmap, (70 - 54) / 4 gives the 4 pixels needed.
  if (offset > in.size() || (in.size() - offset) / 4 < count) return false;
  UBitmap result{width, -height, {}};
  result.pixels.resize(count);
  for (uint64_t i = 0; i < count; ++i) result.pixels[i] = Get(in, offset + i * 4, 4);
  bitmap = std::move(result);
  return true;
}

}  // namespace kdx
