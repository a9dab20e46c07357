/*
 * Loads shared libraries with dlopen and looks up their functions with dlsym. QvsLoadLibrary
 * builds the path, loads the library and, when asked, resolves one function through
 * QvsGetProcAddress, undoing the load through QvsFreeLibrary if the function is missing. The
 * caller's handle slot is the state the functions share: null means nothing is loaded.
 */
#include "qvs_module.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include "paths.h"
#include "qvs_dirs.h"
#include "qvs_fs.h"
#include "qvs_hooks.h"
#include "qvs_log.h"
#include "utf.h"

namespace {

// The system error codes that a failed load reports, with their Windows numbers.
constexpr int kErrorModNotFound = 126;
constexpr int kErrorProcNotFound = 127;
// Covers a load that fails although the file exists, whatever the cause.
constexpr int kErrorBadExeFormat = 193;

qvs_text::CQvsStringW Translate(const char16_t* text) { return GetQvsTextTranslator()->Translate(text); }

}  // namespace

bool QvsLoadLibrary(QvsModuleHandle* module, void** function, const qvs_text::CQvsStringW& functionName,
                    const qvs_text::CQvsStringW& dllName) {
  if (module == nullptr) return false;
  const qvs_text::CQvsStringW path = CQvsDirs::GetProgramDir() + u"/" + dllName;
  const std::string posix = platform::paths::ToPosixPath(path.View());
  *module = dlopen(posix.c_str(), RTLD_NOW | RTLD_LOCAL);
  // dlerror must be read before another dl call, because such a call can replace or clear its
  // text.
  if (*module == nullptr) {
    const char* reason = dlerror();
    struct stat st{};
    // dlopen gives no error number, so the code is chosen by whether the file can be found.
    const int error = stat(posix.c_str(), &st) != 0 ? kErrorModNotFound : kErrorBadExeFormat;
    QvsLogPrintf(u"Could not load library %ls err code = %d", path.c_str(), error);
    if (reason != nullptr) QvsLogPrintfA("%s", reason);
    const qvs_fs::QvsMemoryStatus memory = qvs_fs::GetMemoryStatus();
    QvsLogPrintfA("Total Memory: %u bytes, Free Memory: %u bytes, Total VM: %u bytes, Free VM: %u bytes",
                  memory.totalPhysical, memory.availablePhysical, memory.totalVirtual, memory.availableVirtual);
    qvs_text::CQvsStringW message = Translate(u"Could not load module ");
    message += dllName;
    message += u".\r\n\r\n";
    message += error == kErrorModNotFound
                   ? Translate(u"Application reinstall may be needed. ")
                   : Translate(u"Save your work and quit application. Restarting device may be needed as well. ");
    message += Translate(u"If the problem persists, collect application log files and contact support.");
    GetQvsMessageReporter()->ShowWarning(message);
    return false;
  }
  if (function != nullptr) {
    *function = QvsGetProcAddress(*module, functionName);
    if (*function == nullptr) {
      QvsLogPrintf(u"Missing function '%ls' in %ls. Error code: %d", functionName.c_str(), dllName.c_str(),
                   kErrorProcNotFound);
      // This also sets the caller's slot back to null.
      QvsFreeLibrary(module);
      return false;
    }
  }
  return true;
}

bool QvsFreeLibrary(QvsModuleHandle* module) {
  if (module == nullptr || *module == nullptr) return false;
  // The slot is cleared even when dlclose fails, so the same handle is not closed twice through
  // it.
  const bool freed = dlclose(*module) == 0;
  *module = nullptr;
  return freed;
}

void* QvsGetProcAddress(QvsModuleHandle module, const char16_t* functionName) {
  // On Linux a null handle means RTLD_DEFAULT to dlsym, which would search the whole process
  // instead of one library.
  if (module == nullptr || functionName == nullptr) return nullptr;
  // Symbol names are bytes; UTF-8 is what the system's tools write.
  const std::string name = platform::text::Utf16ToUtf8(std::u16string_view(functionName));
  return dlsym(module, name.c_str());
}
