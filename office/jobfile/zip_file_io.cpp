// The file-access callbacks of the job archive on platform::files (declared in zip_adapt.h).
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "atomic_file.h"
#include "file_system.h"
#include "files.h"
#include "paths.h"
#include "qvs_fs_path.h"
#include "qvs_log.h"
#include "zip_adapt.h"

namespace jobfile {

using platform::paths::ToPosixPath;
namespace {

namespace files = platform::files;

// minizip reads an archive's headers a few bytes at a time: an archive opened for reading is read
// through a buffer of this size, so that each header costs no system call of its own.
constexpr size_t kReadBuffer = 64 * 1024;

struct ArchiveStream {
  std::string path;
  files::File reader;          // an archive opened for reading
  files::AtomicFileWriter writer;  // an archive being written (its sibling)
  files::File* file = nullptr;
  bool writing = false;
  bool wrote = false;
  const char* failed_step = nullptr;
  platform::WinError error = platform::kErrorSuccess;
  // Reading: the position minizip sees, and the bytes buffered from `buffered_at` on.
  uint64_t position = 0;
  uint64_t buffered_at = 0;
  std::vector<char> buffer;

  void Fail(const char* step, platform::WinError code) {
    if (failed_step == nullptr) {
      failed_step = step;
      error = code;
    }
  }
};

void LogFailure(const std::string& path, const char* step, platform::WinError error) {
  QvsLogPrintfA("zip archive %s: %s failed (error %u); the archive is left as it was", path.c_str(), step,
                static_cast<unsigned>(error));
}

ArchiveStream* StreamOf(voidpf stream) { return static_cast<ArchiveStream*>(stream); }

voidpf Open(voidpf /*opaque*/, const void* filename, int mode) {
  if (filename == nullptr || mode == 0) return nullptr;
  auto stream = std::make_unique<ArchiveStream>();
  stream->path = ToPosixPath(static_cast<const char16_t*>(filename));
  if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) == ZLIB_FILEFUNC_MODE_READ) {
    files::OpenResult opened = files::OpenFile(stream->path, files::kGenericRead, files::kShareAll,
                                               files::Disposition::kOpenExisting);
    if (!opened) return nullptr;
    stream->reader = std::move(opened.file);
    stream->file = &stream->reader;
    return stream.release();
  }
  if (!(mode & (ZLIB_FILEFUNC_MODE_EXISTING | ZLIB_FILEFUNC_MODE_CREATE))) return nullptr;
  files::OpenResult old;
  if (mode & ZLIB_FILEFUNC_MODE_EXISTING) {
    old = files::OpenFile(stream->path, files::kGenericRead, files::kShareAll, files::Disposition::kOpenExisting);
    if (!old) return nullptr;
  }
  if (const platform::WinError error = stream->writer.Create(stream->path)) {
    LogFailure(stream->path, stream->writer.FailedStep(), error);
    return nullptr;
  }
  if (old.file.IsValid()) {
    // The old entries are carried over byte for byte; minizip then adds to the copy.
    if (const platform::WinError error = stream->writer.AppendFrom(old.file)) {
      LogFailure(stream->path, stream->writer.FailedStep(), error);
      return nullptr;
    }
    stream->writer.Sibling().Seek(0, files::SeekOrigin::kBegin);
  }
  stream->file = &stream->writer.Sibling();
  stream->writing = true;
  return stream.release();
}

// Reads at `offset` into `out` until `size` bytes or the end of the file; false on an error.
bool ReadFully(ArchiveStream* s, uint64_t offset, char* out, size_t size, size_t* got) {
  *got = 0;
  while (*got < size) {
    const ssize_t n = files::ActiveFileSystem().ReadAt(s->reader.NativeDescriptor(), out + *got, size - *got,
                                                       static_cast<off_t>(offset + *got));
    if (n < 0) {
      s->Fail("read", platform::WinErrorFromErrno(static_cast<int>(-n)));
      return false;
    }
    if (n == 0) break;
    *got += static_cast<size_t>(n);
  }
  return true;
}

uLong BufferedRead(ArchiveStream* s, char* out, size_t size) {
  size_t done = 0;
  while (done < size) {
    const uint64_t at = s->position;
    if (at >= s->buffered_at && at < s->buffered_at + s->buffer.size()) {
      const size_t offset = static_cast<size_t>(at - s->buffered_at);
      const size_t n = std::min(size - done, s->buffer.size() - offset);
      std::memcpy(out + done, s->buffer.data() + offset, n);
      done += n;
      s->position += n;
      continue;
    }
    size_t got = 0;
    if (size - done >= kReadBuffer) {
      // A large read goes straight to the caller.
      if (!ReadFully(s, at, out + done, size - done, &got)) break;
      done += got;
      s->position += got;
      break;
    }
    s->buffer.resize(kReadBuffer);
    const bool read = ReadFully(s, at, s->buffer.data(), kReadBuffer, &got);
    s->buffer.resize(read ? got : 0);
    s->buffered_at = at;
    if (!read || got == 0) break;
  }
  return static_cast<uLong>(done);
}

uLong Read(voidpf /*opaque*/, voidpf stream, void* buffer, uLong size) {
  ArchiveStream* s = StreamOf(stream);
  if (!s->writing) return BufferedRead(s, static_cast<char*>(buffer), size);
  size_t got = 0;
  if (const platform::WinError error = s->file->Read(buffer, size, &got)) s->Fail("read", error);
  return static_cast<uLong>(got);
}

uLong Write(voidpf /*opaque*/, voidpf stream, const void* data, uLong size) {
  ArchiveStream* s = StreamOf(stream);
  size_t written = 0;
  if (!s->writing) {
    s->Fail("write", platform::kErrorAccessDenied);
    return 0;
  }
  if (const platform::WinError error = s->file->Write(data, size, &written)) s->Fail("write", error);
  s->wrote = true;
  return static_cast<uLong>(written);
}

ZPOS64_T Tell(voidpf /*opaque*/, voidpf stream) {
  ArchiveStream* s = StreamOf(stream);
  return s->writing ? s->file->Position() : s->position;
}

long Seek(voidpf /*opaque*/, voidpf stream, ZPOS64_T offset, int origin) {
  ArchiveStream* s = StreamOf(stream);
  if (!s->writing) {
    // minizip passes negative distances as large unsigned values.
    int64_t base = 0;
    if (origin == ZLIB_FILEFUNC_SEEK_CUR) {
      base = static_cast<int64_t>(s->position);
    } else if (origin == ZLIB_FILEFUNC_SEEK_END) {
      uint64_t size = 0;
      if (s->reader.GetSize(&size) != platform::kErrorSuccess) return -1;
      base = static_cast<int64_t>(size);
    } else if (origin != ZLIB_FILEFUNC_SEEK_SET) {
      return -1;
    }
    const int64_t target = base + static_cast<int64_t>(offset);
    if (target < 0) return -1;
    s->position = static_cast<uint64_t>(target);
    return 0;
  }
  files::SeekOrigin how;
  switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: how = files::SeekOrigin::kBegin; break;
    case ZLIB_FILEFUNC_SEEK_CUR: how = files::SeekOrigin::kCurrent; break;
    case ZLIB_FILEFUNC_SEEK_END: how = files::SeekOrigin::kEnd; break;
    default: return -1;
  }
  // minizip passes negative distances from the end as large unsigned values.
  return s->file->Seek(static_cast<int64_t>(offset), how) == platform::kErrorSuccess ? 0 : -1;
}

int Close(voidpf /*opaque*/, voidpf stream) {
  std::unique_ptr<ArchiveStream> s(StreamOf(stream));
  if (!s->writing) return s->reader.Close() == platform::kErrorSuccess ? 0 : -1;
  if (s->failed_step != nullptr) {
    LogFailure(s->path, s->failed_step, s->error);
    s->writer.Abandon();
    return -1;
  }
  if (!s->wrote) {
    s->writer.Abandon();
    return 0;
  }
  if (const platform::WinError error = s->writer.Commit()) {
    LogFailure(s->path, s->writer.FailedStep(), error);
    return -1;
  }
  return 0;
}

int Error(voidpf /*opaque*/, voidpf stream) { return StreamOf(stream)->failed_step != nullptr ? 1 : 0; }

}  // namespace

void fill_wide_filefunc64(zlib_filefunc64_def* def) {
  def->zopen64_file = Open;
  def->zread_file = Read;
  def->zwrite_file = Write;
  def->ztell64_file = Tell;
  def->zseek64_file = Seek;
  def->zclose_file = Close;
  def->zerror_file = Error;
  def->opaque = nullptr;
}

}  // namespace jobfile
