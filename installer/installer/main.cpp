// The installer program.
#include <string>
#include <vector>

#include "InstallerApp.h"
#include "process.h"

int main(int argc, char** argv) {
  std::vector<std::u16string> arguments;
  for (int i = 1; i < argc; ++i) {
    const CQvsStringW text(argv[i], 65001u);
    arguments.emplace_back(text.View());
  }
  platform::process::ExitProcess(static_cast<uint32_t>(installer::RunInstaller(arguments)));
}
