// SHA-1 of a 500 MB file: ours (through bench_sha1_driver) against `openssl sha1` and the
// system's sha1sum, all as whole processes, in alternating pairs; prints the median of the paired
// time ratios (ours / theirs). Each comparison runs twice: as the processor is, and with its SHA
// instructions hidden from OpenSSL (which both ours and `openssl` run on) through OPENSSL_ia32cap.
// Usage: bench_sha1_compare [pairs]   (default 7)
#include <stdlib.h>

#include <cstdio>
#include <string>

#include "big_file.h"
#include "paired_compare.h"

int main(int argc, char** argv) {
  using benchsupport::RunProgram;
  const int pairs = benchsupport::PairsFromArgs(argc, argv, 7);
  const benchsupport::ScratchFolder folder("bench-sha1");
  const std::string file = (folder / "big.bin").string();
  if (!bench_instcore::WriteBigFile(file)) {
    std::fprintf(stderr, "cannot write %s\n", file.c_str());
    return 1;
  }
  const std::string driver = BENCH_SHA1_DRIVER;
  const benchsupport::Side ours{"bench_sha1_driver", [&] { return RunProgram({driver, file}) == 0; }, {}};
  const benchsupport::Side openssl{"openssl sha1", [&] { return RunProgram({"openssl", "sha1", file}) == 0; }, {}};
  const benchsupport::Side sha1sum{"sha1sum", [&] { return RunProgram({"sha1sum", file}) == 0; }, {}};
  benchsupport::PrintHeader();
  for (const bool hidden : {false, true}) {
    // Bit 29 of the second word of OpenSSL's capability vector is the SHA extension.
    if (hidden) ::setenv("OPENSSL_ia32cap", ":~0x20000000", 1);
    for (const benchsupport::Side* theirs : {&openssl, &sha1sum}) {
      benchsupport::PairedResult result;
      if (!benchsupport::ComparePaired(ours, *theirs, pairs, &result)) return 1;
      benchsupport::PrintPaired(hidden ? "SHA-1 of 500 MB, no SHA insns" : "SHA-1 of 500 MB", ours, *theirs, result,
                                static_cast<double>(bench_instcore::kBigFile) / (1 << 20));
    }
  }
  return 0;
}
