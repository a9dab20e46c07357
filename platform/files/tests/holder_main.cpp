// A second process for the share-mode tests.
//   hal_files_holder <path> <access> <share> <disposition> [flags]
// Opens the file, prints "<error> <already_existed>" on a line, and when the open succeeded holds
// the file until its standard input reaches end of file.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "files.h"

int main(int argc, char** argv) {
  using namespace platform::files;
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s path access share disposition [flags]\n", argv[0]);
    return 2;
  }
  auto number = [](const char* text) { return static_cast<uint32_t>(std::strtoul(text, nullptr, 0)); };
  OpenResult opened = OpenFile(std::string_view(argv[1]), number(argv[2]), number(argv[3]),
                               static_cast<Disposition>(number(argv[4])), argc > 5 ? number(argv[5]) : 0);
  std::printf("%u %d\n", opened.error, opened.already_existed ? 1 : 0);
  std::fflush(stdout);
  if (opened) {
    char buffer[64];
    while (read(0, buffer, sizeof buffer) > 0) {
    }
  }
  return 0;
}
