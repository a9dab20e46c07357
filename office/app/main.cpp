// The office program.
#include "kestrad_app.h"
#include "process.h"
#include "qvs_message_box.h"
#include "win_app.h"

#if defined(__SANITIZE_ADDRESS__)
// fontconfig keeps its caches until the process ends: the leak check of a sanitizer build would
// report them at every exit.
extern "C" __attribute__((used, visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
#endif

// The program's one application object, made before main runs.
office::CKestradApp theApp;

int main(int argc, char** argv) {
  QvsUiStartup();
  const int code = platform::framework::AfxWinMain(theApp, argc, argv);
  platform::process::ExitProcess(static_cast<uint32_t>(code));
}
