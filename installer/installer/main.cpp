// The installer program.
#include <string>
#include <vector>

#include "InstallerApp.h"
#include "process.h"

#if defined(__SANITIZE_ADDRESS__)
// fontconfig keeps its caches until the process ends: the leak check of a sanitizer build would
// report them at the end of every run that showed the wizard, and turn its exit code into 1.
extern "C" __attribute__((used, visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
#endif

int main(int argc, char** argv) {
  std::vector<std::u16string> arguments;
  for (int i = 1; i < argc; ++i) {
    const CQvsStringW text(argv[i], 65001u);
    arguments.emplace_back(text.View());
  }
  platform::process::ExitProcess(static_cast<uint32_t>(installer::RunInstaller(arguments)));
}
