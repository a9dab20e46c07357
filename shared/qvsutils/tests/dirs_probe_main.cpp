// A program whose first use of the library is either the folder table or the log, for the tests
// of how the two are built. Usage: qvsutils_dirs_probe dirs-first|log-first
// Prints the application-data folder and the log file's path, one a line.
#include <cstdio>
#include <cstring>

#include "qvs_dirs.h"
#include "qvs_log.h"
#include "utf.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const bool dirsFirst = std::strcmp(argv[1], "dirs-first") == 0;
  qvs_text::CQvsStringW appData;
  if (dirsFirst) appData = CQvsDirs::GetAppDataDir();
  QvsLogPrintf(u"probe line");
  if (!dirsFirst) appData = CQvsDirs::GetAppDataDir();
  std::printf("%s\n%s\n", platform::text::U8(appData.View()).c_str(),
              platform::text::U8(QvsGetLogPath().View()).c_str());
  return 0;
}
