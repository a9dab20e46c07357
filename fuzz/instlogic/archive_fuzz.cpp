// Any file handed to the installer archive's reader is either refused or read without reading
// outside the file or allocating what its sizes claim; every entry is decoded into a bounded
// receiver and verified.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "ArchiveEntrySink.h"
#include "fuzz_folder.h"
#include "HalAccessLocal.h"
#include "ResourceArchive.h"

namespace {

// Takes at most 1 MiB of an entry, then refuses.
class BoundedSink : public instlogic::ArchiveEntrySink {
 public:
  void Begin(uint64_t) override { m_size = 0; }
  bool Write(uint32_t count, const uint8_t*) override {
    m_size += count;
    return m_size <= (1u << 20);
  }
  bool End() override { return true; }

 private:
  uint64_t m_size = 0;
};

const std::string& FilePath() {
  static const std::string path = fuzzsupport::FuzzFolder("archive-fuzz") + "/setup.hjires";
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FILE* f = std::fopen(FilePath().c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  static Ref<HalAccess> hal = std::make_shared<HalAccessWin32>();
  instlogic::ResourceArchive archive(hal);
  int code = 0;
  if (archive.Open(CQvsStringW(FilePath().c_str(), 65001u), &code)) {
    for (int i = 0; i < archive.GetEntryCount() && i < 64; ++i) {
      const CQvsStringW name = archive.GetEntry(i).name;
      BoundedSink sink;
      archive.ReadEntry(name, sink);
      archive.VerifyEntry(name, &code);
    }
  }
  return 0;
}
