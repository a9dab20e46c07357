/*
 * Builds one argument list from verb, file and parameters, then starts it. The verb chooses the
 * head of the list, the split parameters are appended, and the start's error code decides the
 * return value.
 */
#include "ShellStart.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "WindowsCommandLine.h"
#include "utf.h"

namespace instlogic {

std::u16string ElevationCommand() {
  // secure_getenv gives null when the process runs with raised privileges through set-user-ID, so
  // the default applies then; an empty value counts as unset.
  const char* configured = secure_getenv("HALCYRA_ELEVATION_COMMAND");
  return configured && *configured ? platform::text::U16(configured) : std::u16string(u"pkexec");
}

bool ShellStart(const CQvsStringW& verb, const CQvsStringW& file, const CQvsStringW& parameters,
                platform::process::Process* process, uint32_t* error) {
  std::u16string path(file.View());
  for (char16_t& c : path)
    if (c == u'\\') c = u'/';
  std::vector<std::u16string> argv;
  if (verb.CompareNoCase(u"runas") == 0) {
    argv = {ElevationCommand(), path};
  } else if (verb.IsEmpty() || verb.CompareNoCase(u"open") == 0) {
    struct stat info {};
    const std::string native = platform::text::U8(path);
    // The regular-file test matters because directories usually carry execute permission too; they
    // go to xdg-open.
    const bool runs = stat(native.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(native.c_str(), X_OK) == 0;
    if (runs) argv = {path};
    else argv = {u"xdg-open", path};
  } else {
    if (error) *error = 87;  // ERROR_INVALID_PARAMETER: no such verb here
    return false;
  }
  // The verb is judged first: an unknown verb with an empty file reports 87, not 2.
  if (path.empty()) {
    if (error) *error = 2;
    return false;
  }
  for (std::u16string& argument : SplitWindowsCommandLine(parameters.View())) argv.push_back(std::move(argument));
  platform::process::StartOptions options;
  const platform::WinError started = platform::process::StartProcess(argv, options, process);
  if (error) *error = started;
  return started == platform::kErrorSuccess;
}

}  // namespace instlogic
