// Installations that must go before this one installs, each able to remove itself. Uninstallers
// are always started from argument lists, and their exit codes decide whether the removal worked.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "InstTypes.h"

namespace instlogic {

// The file name of the installer copy kept in the product data folder, which later runs start
// to uninstall the product.
inline constexpr char16_t kKeptInstallerName[] = u"setup.exe";

enum RemovalResult : int { kRemoved = 0, kRemovalFailed = 1, kRemovalCancelled = 2 };

class PreviousInstallation {
 public:
  explicit PreviousInstallation(CQvsStringW name) : m_name(std::move(name)) {}
  virtual ~PreviousInstallation() = default;
  virtual bool IsInstalledForAllUsers() const { return false; }
  virtual CQvsStringW GetName() const { return m_name; }
  // `cancelRequested` is asked between waits; a cancel leaves the uninstaller running.
  virtual int Remove(const std::function<bool()>& cancelRequested) = 0;
  // Tidies up after a successful removal (what the uninstaller leaves behind); kRemoved.
  virtual int Cleanup() { return kRemoved; }

 private:
  CQvsStringW m_name;
};

// Runs an uninstaller from an argument list (argv[0] the program) and waits for its end:
// exit code 0 is kRemoved, any other code or a failed start kRemovalFailed. With `idleWaitMs`,
// the uninstaller's window is first awaited for at most that long and brought to the front.
class UninstallerRun : public PreviousInstallation {
 public:
  UninstallerRun(CQvsStringW name, std::vector<std::u16string> argv, uint32_t idleWaitMs = 0)
      : PreviousInstallation(std::move(name)), m_argv(std::move(argv)), m_idleWaitMs(idleWaitMs) {}
  int Remove(const std::function<bool()>& cancelRequested) override;
  const std::vector<std::u16string>& GetArguments() const { return m_argv; }

 private:
  std::vector<std::u16string> m_argv;
  uint32_t m_idleWaitMs;
};

// The kept installer copy of the product data folder, started as an uninstaller without a
// single-instance check and without its welcome page (silently in a silent run).
std::unique_ptr<PreviousInstallation> MakeKeptInstallerUninstall(const CQvsStringW& productDataFolder, bool silent);

// The program of a command line: leading blanks skipped; a quoted program up to the next quote,
// else up to the next blank; empty for a blank line.
CQvsStringW CommandLineProgram(const CQvsStringW& commandLine);

// The first text ending with ".exe"; empty when none does.
CQvsStringW FindFirstExeName(const std::vector<CQvsStringW>& names);

}  // namespace instlogic
