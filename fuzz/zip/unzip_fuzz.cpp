// Feeds arbitrary bytes to the zip reader as an archive, read from memory through minizip's
// file-access callbacks: listing, lookup and extraction must never crash, and nothing may be
// written outside the extraction folder (a folder below the per-user temporary folder).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "fuzz_folder.h"
#include "unzipper.h"
#include "utf.h"

namespace fs = std::filesystem;

namespace {

// A read-only archive in memory: every open gives a new cursor over the same bytes.
struct MemoryArchive {
  const uint8_t* data = nullptr;
  uint64_t size = 0;
};

struct Cursor {
  const MemoryArchive* archive;
  uint64_t position = 0;
};

voidpf Open(voidpf opaque, const void* /*name*/, int mode) {
  if ((mode & ZLIB_FILEFUNC_MODE_READWRITEFILTER) != ZLIB_FILEFUNC_MODE_READ) return nullptr;
  return new Cursor{static_cast<const MemoryArchive*>(opaque)};
}

uLong Read(voidpf, voidpf stream, void* buffer, uLong size) {
  auto* cursor = static_cast<Cursor*>(stream);
  const uint64_t left = cursor->archive->size - std::min(cursor->position, cursor->archive->size);
  const uLong count = static_cast<uLong>(std::min<uint64_t>(size, left));
  if (count > 0) std::memcpy(buffer, cursor->archive->data + cursor->position, count);
  cursor->position += count;
  return count;
}

uLong Write(voidpf, voidpf, const void*, uLong) { return 0; }

ZPOS64_T Tell(voidpf, voidpf stream) { return static_cast<Cursor*>(stream)->position; }

long Seek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  auto* cursor = static_cast<Cursor*>(stream);
  uint64_t base = 0;
  switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET: base = 0; break;
    case ZLIB_FILEFUNC_SEEK_CUR: base = cursor->position; break;
    case ZLIB_FILEFUNC_SEEK_END: base = cursor->archive->size; break;
    default: return -1;
  }
  if (offset > UINT64_MAX - base) return -1;
  cursor->position = base + offset;
  return 0;
}

int Close(voidpf, voidpf stream) {
  delete static_cast<Cursor*>(stream);
  return 0;
}

int Error(voidpf, voidpf) { return 0; }

struct Sandbox {
  fs::path root;
  Sandbox() : root(fs::path(fuzzsupport::FuzzFolder("unzip-fuzz")) / "sandbox") { fs::create_directories(Out()); }
  // Three levels down, so that names climbing out with ".." would land where the check looks.
  fs::path Out() const { return root / "a" / "b" / "c" / "out"; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Sandbox sandbox;
  static const std::u16string out = platform::text::U16(sandbox.Out().string());
  MemoryArchive archive{data, size};
  zlib_filefunc64_def io{};
  io.zopen64_file = Open;
  io.zread_file = Read;
  io.zwrite_file = Write;
  io.ztell64_file = Tell;
  io.zseek64_file = Seek;
  io.zclose_file = Close;
  io.zerror_file = Error;
  io.opaque = &archive;

  jobfile::CUnzipper unzipper(nullptr, &io);
  if (unzipper.OpenArchive(u"/in-memory/archive.zip")) {
    jobfile::ZipEntryInfo info;
    const uint32_t count = unzipper.GetEntryCount();
    for (uint32_t i = 0; i < count && i < 64; ++i) {
      if (!unzipper.ReadEntryInfoAt(i, info)) break;
      unzipper.SelectEntryByName(info.name, true);
    }
    unzipper.SelectFirstEntry(u"txt");
    unzipper.ExtractAllInto(out);
    unzipper.ExtractAllInto(out, true);
  }
  // Everything written must stay inside the extraction folder; anything else is a finding.
  const fs::path levels[] = {sandbox.root, sandbox.root / "a", sandbox.root / "a" / "b",
                             sandbox.root / "a" / "b" / "c"};
  const char* expected[] = {"a", "b", "c", "out"};
  for (int i = 0; i < 4; ++i) {
    for (const auto& e : fs::directory_iterator(levels[i])) {
      if (e.path().filename() != expected[i]) std::abort();
    }
  }
  if (!fs::is_empty(sandbox.Out())) {
    fs::remove_all(sandbox.Out());
    fs::create_directories(sandbox.Out());
  }
  return 0;
}
