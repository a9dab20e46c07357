// The zip benchmark's driver: packs or unpacks with our zip classes as a whole process, so that
// it is timed exactly as the outside tool is.
// Usage: bench_zip_driver pack <archive> <base folder> <folder below base>
//        bench_zip_driver unpack <archive> <target folder>
#include <cstdio>
#include <cstring>

#include "unzipper.h"
#include "utf.h"
#include "zipper.h"

int main(int argc, char** argv) {
  using platform::text::U16;
  if (argc == 5 && std::strcmp(argv[1], "pack") == 0) {
    jobfile::CZipper zipper(U16(argv[2]).c_str(), U16(argv[3]).c_str());
    return zipper.AddFolder(U16(argv[4]).c_str()) && zipper.CloseArchive() ? 0 : 1;
  }
  if (argc == 4 && std::strcmp(argv[1], "unpack") == 0) {
    jobfile::CUnzipper unzipper(U16(argv[2]).c_str());
    return unzipper.ExtractAllInto(U16(argv[3])) ? 0 : 1;
  }
  std::fprintf(stderr, "usage: %s pack <archive> <base> <folder> | unpack <archive> <target>\n", argv[0]);
  return 2;
}
