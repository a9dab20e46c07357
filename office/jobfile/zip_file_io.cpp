// The file-access callbacks of the job archive on platform::files (declared in zip_adapt.h).
#include <memory>
#include <string>

#include "atomic_file.h"
#include "files.h"
#include "qvs_log.h"
#include "zip_adapt.h"
#include "paths.h"
#include "qvs_fs_path.h"

namespace jobfile {

using platform::paths::ToPosixPath;
namespace {

namespace files = platform::files;

struct ArchiveStream {
  std::string path;
  files::File reader;          // an archive opened for reading
  files::AtomicFileWriter writer;  // an archive being written (its sibling)
  files::File* file = nullptr;
  bool writing = false;
  bool wrote = false;
  const char* failed_step = nullptr;
  platform::WinError error = platform::kErrorSuccess;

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

uLong Read(voidpf /*opaque*/, voidpf stream, void* buffer, uLong size) {
  ArchiveStream* s = StreamOf(stream);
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

ZPOS64_T Tell(voidpf /*opaque*/, voidpf stream) { return StreamOf(stream)->file->Position(); }

long Seek(voidpf /*opaque*/, voidpf stream, ZPOS64_T offset, int origin) {
  ArchiveStream* s = StreamOf(stream);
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
