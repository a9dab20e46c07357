// Feeds arbitrary bytes to the zip reader as an archive: listing, lookup and extraction must
// never crash, and nothing may be written outside the extraction folder.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "unzipper.h"
#include "utf.h"

namespace fs = std::filesystem;

namespace {

struct Sandbox {
  fs::path root;
  Sandbox() {
    const char* tmp = std::getenv("TMPDIR");
    root = fs::path(tmp && *tmp ? tmp : "/tmp") / ("unzip_fuzz." + std::to_string(getpid()));
    fs::create_directories(Out());
  }
  // Three levels down, so that names climbing out with ".." would land where the check looks.
  fs::path Out() const { return root / "a" / "b" / "c" / "out"; }
  ~Sandbox() { fs::remove_all(root); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Sandbox sandbox;
  const fs::path archive = sandbox.root / "in.zip";
  std::ofstream(archive, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

  jobfile::CUnzipper unzipper;
  if (unzipper.OpenArchive(platform::text::U16(archive.string()))) {
    jobfile::ZipEntryInfo info;
    const uint32_t count = unzipper.GetEntryCount();
    for (uint32_t i = 0; i < count && i < 64; ++i) {
      if (!unzipper.ReadEntryInfoAt(i, info)) break;
      unzipper.SelectEntryByName(info.name, true);
    }
    unzipper.SelectFirstEntry(u"txt");
    unzipper.ExtractAllInto(platform::text::U16(sandbox.Out().string()));
    unzipper.ExtractAllInto(platform::text::U16(sandbox.Out().string()), true);
  }
  // Everything written must stay inside the extraction folder; anything else is a finding.
  const fs::path levels[] = {sandbox.root, sandbox.root / "a", sandbox.root / "a" / "b",
                             sandbox.root / "a" / "b" / "c"};
  const char* expected[] = {"a", "b", "c", "out"};
  for (int i = 0; i < 4; ++i) {
    for (const auto& e : fs::directory_iterator(levels[i])) {
      const std::string name = e.path().filename().string();
      if (name != expected[i] && !(i == 0 && name == "in.zip")) std::abort();
    }
  }
  fs::remove_all(sandbox.Out());
  fs::create_directories(sandbox.Out());
  return 0;
}
