// The installer's command line: 27 option words, compared without regard to case, some followed
// by values. The program reads its arguments as the system hands them over, one token each; a
// command line that comes as one text is split once: tokens are separated by spaces only, and a
// token that begins with a double quote runs to the next double quote.
#pragma once

#include <cstdint>
#include <vector>

#include "InstTypes.h"

namespace instlogic {

// The value of `update_mode`.
enum UpdateModeOption : int32_t { kUpdateNone = 0, kUpdateNewVersion = 1, kUpdateFeatures = 2 };

struct InstallerOptions {
  bool useFullInstaller = false;
  bool takeTimes = false;
  bool searchUpdates = true;
  bool useHalWin = false;
  bool checkForUpdates = false;
  int32_t updateMode = 0;  // UpdateModeOption
  bool uninstallMode = false;
  bool noWelcome = false;
  bool silentMode = false;
  bool updateSilently = false;
  bool adminStubMode = false;
  bool rebootAsAdmin = false;
  bool forMobile = false;
  bool dontCheckUniqueInstance = false;
  bool emptyInstaller = false;
  bool showMessageForDebug = false;
  bool checkInstallerAlsoDaily = false;
  bool dontRemoveOrigInstaller = false;
  bool finalizeRegistrations = false;
  bool validateRegistrations = false;
  bool purgeSharedData = false;
  bool queryVersionInfo = false;
  int32_t rebootTargetPlatform = 1201;
  int32_t configMode = 0;  // 1 use_config, 2 make_config
  CQvsStringW configPath;
  CQvsStringW liveUpdateUrl;
  CQvsStringW updateCheckFolder;
  CQvsStringW shutdownEventName;
  CQvsStringW minVerQuery;
  CQvsStringW emptyInstallerPath;
  // The process id of the small installer that started this one; 0 when none was given.
  int64_t parentProcess = 0;
};

// The next token from `*position`; false at the end of the text or at an opening quote without
// a closing one.
bool NextCommandLineToken(const CQvsStringW& text, int* position, CQvsStringW* token);
// False when the line is malformed: a value missing, an unknown update_mode value or platform.
bool ParseCommandLine(const CQvsStringW& commandLine, InstallerOptions* options, CQvsStringW* fullInstallerPath);
// The same for arguments already split (a value is the whole next argument, whatever it holds).
bool ParseArguments(const std::vector<CQvsStringW>& arguments, InstallerOptions* options, CQvsStringW* fullInstallerPath);
// Backslashes read as slashes, compared without regard to case.
bool IsSameInstallerPath(const CQvsStringW& a, const CQvsStringW& b);

}  // namespace instlogic
