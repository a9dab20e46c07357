/*
 * Unpacks one language's archive entry to a file in the working folder, because the translation
 * loader takes a path, and makes it the active table. A missing or unreadable entry fails without
 * a log line, while a file that cannot be written or loaded is logged.
 */
#include "LanguageTranslation.h"

#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include "InstallLogLines.h"
#include "LanguageNames.h"
#include "qvs_xlate.h"
#include "utf.h"

namespace instlogic {

namespace {

CQvsStringW Text(const std::string& utf8) { return CQvsStringW(platform::text::Utf8ToUtf16(utf8)); }

// A new file of this user only; never an existing name or a link put there.
bool WritePrivateFile(const std::string& path, const std::vector<uint8_t>& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  // A write may take fewer bytes than offered, so the loop goes on from `done`.
  while (done < bytes.size()) {
    const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote <= 0) break;
    done += static_cast<size_t>(wrote);
  }
  // Closing comes first in the test, so the descriptor is released after a short write too.
  return ::close(fd) == 0 && done == bytes.size();
}

}  // namespace

bool LoadTranslationForLanguage(ResourceArchive& archive, uint16_t languageId, const std::string& workingFolder) {
  if (languageId == 0 || workingFolder.empty()) return false;
  const std::string entry = "Translation_" + std::to_string(languageId);
  std::vector<uint8_t> bytes;
  if (archive.FindEntry(Text(entry)) < 0 || !archive.ReadEntryToBuffer(Text(entry), &bytes)) return false;
  const std::string path = workingFolder + "/" + entry + ".lng";
  if (!WritePrivateFile(path, bytes) || !LoadTranslateFile(Text(path))) {
    WriteInstallLogBanner(Text("The translation " + entry + " cannot be loaded"));
    return false;
  }
  // Logged after the load, so the line is looked up in the new table.
  CQvsStringW name;
  GetLanguageName(languageId, &name);
  WriteInstallLogLine(XlateFormat(u"Installer language: {1}", name));
  return true;
}

}  // namespace instlogic
