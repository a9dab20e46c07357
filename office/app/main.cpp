// The office program.
#include "kestrad_app.h"
#include "process.h"
#include "qvs_message_box.h"
#include "win_app.h"

// The program's one application object, made before main runs.
office::CKestradApp theApp;

int main(int argc, char** argv) {
  QvsUiStartup();
  const int code = platform::framework::AfxWinMain(theApp, argc, argv);
  platform::process::ExitProcess(static_cast<uint32_t>(code));
}
