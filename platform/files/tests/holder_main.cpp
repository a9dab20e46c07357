// A second process for the share-mode tests. Reads commands, one a line, from standard input:
//   open <access> <share> <disposition> <flags> <path>   opens the file (closing one held before)
//   close                                                closes it
// and answers each with a line "<error> <already_existed>". Ends at end of input.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>

#include "files.h"

int main() {
  using namespace platform::files;
  File held;
  std::string line;
  while (std::getline(std::cin, line)) {
    std::istringstream in(line);
    std::string command;
    in >> command;
    if (command == "open") {
      uint32_t access = 0, share = 0, disposition = 0, flags = 0;
      in >> access >> share >> disposition >> flags;
      std::string path;
      std::getline(in >> std::ws, path);
      held = File();
      OpenResult opened = OpenFile(std::string_view(path), access, share, static_cast<Disposition>(disposition), flags);
      held = std::move(opened.file);
      std::printf("%u %d\n", opened.error, opened.already_existed ? 1 : 0);
    } else if (command == "close") {
      std::printf("%u 0\n", held.IsValid() ? held.Close() : 0u);
    } else {
      std::printf("%u 0\n", platform::kErrorInvalidFunction);
    }
    std::fflush(stdout);
  }
  return 0;
}
