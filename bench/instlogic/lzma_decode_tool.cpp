// Decodes one LZMA-alone file into another with the installer's entry decoder, the way the
// installer decodes an archive entry: through the system-operations object, into a file receiver.
#include <cstdio>

#include "ArchiveWriter.h"
#include "EntryDecoders.h"
#include "HalAccessLocal.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <input.lzma> <output>\n", argv[0]);
    return 2;
  }
  Ref<HalAccess> hal = std::make_shared<HalAccessWin32>();
  const CQvsStringW input(argv[1], 65001u);
  uint64_t size = 0;
  if (!hal->GetFileSize(input, &size)) return 1;
  const HalHandle in = hal->OpenFile(input);
  instlogic::FileEntrySink sink;
  if (in == kHalNoHandle || !sink.Create(hal, CQvsStringW(argv[2], 65001u))) return 1;
  const bool ok = instlogic::LzmaDecompressArchiveRange(*hal, in, size, sink);
  hal->CloseFile(in);
  return ok ? 0 : 1;
}
