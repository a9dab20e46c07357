// Any stream handed to the payload writer is either refused or extracted into memory without
// reading outside its blocks, and no path it hands to its output can leave its root.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "PayloadWriter.h"

namespace {

// Keeps nothing; checks every path it is given.
class CheckingOutput : public instlogic::PayloadOutput {
 public:
  bool CreateFolder(const ContentNode&, const CQvsStringW& path) override { return Check(path); }
  bool CreateFile(const ContentNode&, const CQvsStringW& path) override { return Check(path); }
  bool Write(uint32_t count, const uint8_t*) override { return count < (1u << 24); }
  bool Close() override { return true; }

 private:
  static bool Check(const CQvsStringW& path) {
    // Below the root "/fuzz/root" with no part that climbs out.
    if (path.Left(11) != CQvsStringW(u"/fuzz/root/") && path != CQvsStringW(u"/fuzz/root")) std::abort();
    if (path.Find(u"/../") >= 0 || path.Find(u"/./") >= 0 || path.Find(u'\\') >= 0 || path.Find(u"//") >= 0) std::abort();
    return true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t block = 1 + data[0] % 64;
  instlogic::InstallTarget target([](const CQvsStringW& variable, CQvsStringW* folder) {
    if (variable.CompareNoCase(u"<TARGETDIR>") != 0) return false;
    *folder = u"/fuzz/root";
    return true;
  });
  CheckingOutput output;
  instlogic::PayloadWriter writer(&target, output, nullptr);
  writer.Begin(size - 1);
  for (size_t at = 1; at < size; at += block) {
    const size_t n = block < size - at ? block : size - at;
    if (!writer.Write(static_cast<uint32_t>(n), data + at)) break;
  }
  writer.End();
  return 0;
}
