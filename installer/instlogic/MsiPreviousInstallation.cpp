/*
 * Finds installed products by product code and removes them by running their uninstallers. Find
 * must succeed first: it fills in the uninstaller, the registry key and the list of component
 * files that the other methods rely on. Run gets its argument list from BuildCommand, polls the
 * process while UpdateRemovalProgress counts vanished files, and turns the exit code into a
 * removal result. Remove calls Run silently and, if that fails, once more interactively.
 */
#include "MsiPreviousInstallation.h"

#include "ProcessWindows.h"
#include "HalFileHelpers.h"
#include "InstallLogLines.h"
#include "PathHelpers.h"
#include "Platforms.h"
#include "ProcessWindows.h"
#include "paths.h"
#include "process.h"
#include "utf.h"

namespace instlogic {

namespace {

// Run wakes at this interval to look for a cancel request and count removed files.
constexpr uint32_t kWaitStepMs = 3000;
// How long an interactive uninstaller's window is awaited before it is brought to the front.
constexpr uint32_t kInteractiveIdleWaitMs = 120000;
// The exit code that Run reads as a cancellation when an InstallShield uninstaller ran with its
// interface.
constexpr uint32_t kCancelledByUser = 0x80042000u;
// S-1-5-18 is the local system account, under which Windows Installer records per-machine
// components. Each subkey is a component; its values are named by packed product codes and hold
// the component's key path.
const char16_t kComponentsKey[] = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Installer\\UserData\\S-1-5-18\\Components";

bool IsHexDigit(char16_t c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

// Removes braces only as a pair, so codes written with and without them can be compared.
CQvsStringW StripBraces(const CQvsStringW& code) {
  if (code.GetLength() >= 2 && code.GetAt(0) == u'{' && code.GetAt(code.GetLength() - 1) == u'}') {
    return code.Mid(1, code.GetLength() - 2);
  }
  return code;
}

std::u16string SystemPath(const CQvsStringW& path) { return platform::text::U16(platform::paths::ToPosixPath(path.View())); }

}  // namespace

// With the digits grouped as 12345678-ABCD-..., the packed form starts with 87654321DCBA; a pair
// 1A in the last two groups becomes A1.
CQvsStringW MsiPackedGuid(const CQvsStringW& productCode) {
  CQvsStringW code = productCode;
  if (code.GetLength() == 38) {
    if (code.GetAt(0) != u'{' || code.GetAt(37) != u'}') return CQvsStringW();
    code = code.Mid(1, 36);
  } else if (code.GetLength() != 36) {
    return CQvsStringW();
  }
  std::u16string digits;
  for (int i = 0; i < 36; ++i) {
    const char16_t c = code.GetAt(i);
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != u'-') return CQvsStringW();
    } else if (!IsHexDigit(c)) {
      return CQvsStringW();
    } else {
      digits.push_back(c);
    }
  }
  std::u16string packed;
  for (const auto& [start, length] : {std::pair<size_t, size_t>{0, 8}, {8, 4}, {12, 4}}) {
    // Reverse iterators walk a group from its last digit to its first. For start 8 and length 4
    // the range is rbegin + 20 to rbegin + 24, which yields digits 11, 10, 9 and 8.
    packed.append(digits.rbegin() + static_cast<long>(digits.size() - start - length), digits.rbegin() + static_cast<long>(digits.size() - start));
  }
  for (size_t i = 16; i < 32; i += 2) {
    packed.push_back(digits[i + 1]);
    packed.push_back(digits[i]);
  }
  return CQvsStringW(packed);
}

bool ReadRegistryFileSize(HalAccess& hal, HalKey root, const CQvsStringW& key, const CQvsStringW& name, CQvsStringW* path,
                          uint64_t* size) {
  *size = 0;
  // Fails as well when the value exists but the size of its file cannot be read.
  return hal.ReadRegistryStringValue(root, key, kRegViewForce64, name, path) && hal.GetFileSize(*path, size);
}

MsiPreviousInstallation::MsiPreviousInstallation(Ref<HalAccess> hal, int kind, ResponseFileReader responseFile)
    : PreviousInstallation(CQvsStringW()), m_hal(std::move(hal)), m_kind(kind), m_responseFile(std::move(responseFile)) {}

// The first place with a usable uninstall command wins, so a machine-wide entry is preferred to
// one of the current user.
bool MsiPreviousInstallation::Find(const CQvsStringW& productCode) {
  const CQvsStringW code = StripBraces(productCode);
  const CQvsStringW leaf = u"\\{" + code + u"}";
  const struct {
    HalKey root;
    const char16_t* base;
  } places[] = {{kHalKeyLocalMachine, u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"},
                {kHalKeyLocalMachine, u"Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall"},
                {kHalKeyCurrentUser, u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall"},
                {kHalKeyCurrentUser, u"Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall"}};
  for (const auto& place : places) {
    const CQvsStringW key = CQvsStringW(place.base) + leaf;
    CQvsStringW command;
    if (!m_hal->ReadRegistryStringValue(place.root, key, kRegViewDefault, u"UninstallString", &command) || command.IsEmpty()) continue;
    const CQvsStringW program = CommandLineProgram(command);
    // The bare program name is not a path, so it is accepted without the existence test that other
    // uninstallers must pass.
    if (program.CompareNoCase(u"MsiExec.exe") == 0) {
      m_windowsInstaller = true;
    } else if (program.IsEmpty() || !m_hal->Exists(program, nullptr)) {
      continue;
    }
    m_uninstaller = program;
    m_code = code;
    m_root = place.root;
    m_key = key;
    m_allUsers = place.root == kHalKeyLocalMachine;
    // Version and location are optional: a failed read does not make the product count as missing.
    m_hal->ReadRegistryStringValue(place.root, key, kRegViewDefault, u"DisplayVersion", &m_version);
    m_hal->ReadRegistryStringValue(place.root, key, kRegViewDefault, u"InstallLocation", &m_location);
    CollectComponentFiles();
    return true;
  }
  return false;
}

// Leaves the list empty when the code is malformed or the key cannot be opened; the removal then
// runs without progress.
void MsiPreviousInstallation::CollectComponentFiles() {
  const CQvsStringW packed = MsiPackedGuid(m_code);
  HalKey components = 0;
  if (packed.IsEmpty() || !m_hal->RegOpenKey(kHalKeyLocalMachine, kComponentsKey, kRegViewForce64, kRegModeReadOnly, &components)) return;
  CQvsStringW name, className;
  std::vector<CQvsStringW> keys;
  // The names are gathered first, so the key is closed before the components are read one by one.
  for (uint32_t i = 0; m_hal->RegEnumKeys(components, i, &name, &className); ++i) keys.push_back(name);
  m_hal->RegCloseKey(components);
  for (const CQvsStringW& component : keys) {
    RemovalFileRecord record;
    // Components that do not belong to this product have no value under its packed code and are
    // skipped here.
    if (!ReadRegistryFileSize(*m_hal, kHalKeyLocalMachine, CQvsStringW(kComponentsKey) + u"\\" + component, packed, &record.path,
                              &record.size)) {
      continue;
    }
    m_totalSize += record.size;
    m_files.push_back(record);
  }
}

int MsiPreviousInstallation::UpdateRemovalProgress() {
  uint64_t gone = 0;
  for (RemovalFileRecord& record : m_files) {
    // A size of 0 marks a record as already counted, so no file is added twice.
    if (record.size == 0 || m_hal->Exists(record.path, nullptr)) continue;
    gone += record.size;
    record.size = 0;
  }
  m_doneSize += gone;
  // With files of 300 and 100 bytes and the first one gone, this gives 300 * 100 / 400 = 75. An
  // empty total gives 0 instead of a division by zero.
  return m_totalSize == 0 ? 0 : static_cast<int>(m_doneSize * 100 / m_totalSize);
}

// Sets `responsePath` only for a silent removal that needs an answer file; the caller has to
// delete that file.
std::vector<std::u16string> MsiPreviousInstallation::BuildCommand(bool silent, CQvsStringW* responsePath) {
  if (m_windowsInstaller) return {u"msiexec", u"/x{" + std::u16string(m_code.View()) + u"}", u"/quiet"};
  const std::u16string program = SystemPath(m_uninstaller);
  if (m_kind == kOldInstallAware) return {program, u"/s", u"MODIFY=FALSE", u"REMOVE=TRUE", u"UNINSTALL=YES"};
  if (!silent) return {program, u"-uninst"};
  // A silent removal replays recorded answers, written to the temporary folder first.
  std::vector<uint8_t> answers;
  CQvsStringW temp;
  int32_t type = 0;
  m_hal->GetDeviceType(&type, false);
  // The recorded answers differ by platform, so the entry name carries the platform of this
  // device.
  const CQvsStringW name = u"IssFile_" + PlatformName(PlatformFromDeviceType(type));
  if (!m_responseFile || !m_responseFile(name, &answers) || !m_hal->GetTempPath(&temp)) return {};
  *responsePath = JoinPath(temp, name + u".iss");
  // The path has already been handed back, so Run also deletes a file that was only partly
  // written.
  if (!WriteBytesToFile(*m_hal, answers, *responsePath)) return {};
  const std::u16string log = SystemPath(JoinPath(temp, name + u".log"));
  // /f1 names the answer file to replay and /f2 the log of the silent run.
  return {program, u"-removeonly", u"-clone_wait", u"-runfromtemp", u"-s", u"/f1" + SystemPath(*responsePath), u"/f2" + log};
}

int MsiPreviousInstallation::Run(const std::function<bool()>& cancelRequested, bool silent) {
  namespace proc = platform::process;
  CQvsStringW response;
  const std::vector<std::u16string> argv = BuildCommand(silent, &response);
  int result = kRemovalFailed;
  proc::Process process;
  if (!argv.empty() && proc::StartProcess(argv, proc::StartOptions(), &process) == 0) {
    result = kRemoved;
    if (!silent) WaitForIdleAndBringToFront(process, kInteractiveIdleWaitMs, kWaitStepMs);
    while (process.Wait(kWaitStepMs) != proc::WaitResult::kSignalled) {
      // Looked at only after a wait step has passed, so a request can take about 3 seconds to be
      // noticed.
      if (cancelRequested && cancelRequested()) {
        result = kRemovalCancelled;
        break;
      }
      if (!m_files.empty()) UpdateRemovalProgress();
    }
    uint32_t code = proc::kStillActive;
    // After a cancellation the exit code is not consulted. A code that cannot be read counts as a
    // failure.
    if (result == kRemoved && (!process.GetExitCode(&code) || code != 0)) {
      result = !silent && m_kind == kOldInstallShield && code == kCancelledByUser ? kRemovalCancelled : kRemovalFailed;
    }
    // Still registered: still there.
    CQvsStringW command;
    if (result == kRemoved && m_kind == kOldInstallShield &&
        m_hal->ReadRegistryStringValue(m_root, m_key, kRegViewDefault, u"UninstallString", &command) && !command.IsEmpty()) {
      result = kRemovalFailed;
    }
  } else {
    WriteInstallLogBanner(u"The uninstaller of the product {" + m_code + u"} could not be started");
  }
  // Deleted last, because the uninstaller reads its answers while it runs; this also covers a
  // failed start.
  if (!response.IsEmpty()) m_hal->DeleteFile(response);
  return result;
}

int MsiPreviousInstallation::Remove(const std::function<bool()>& cancelRequested) {
  const int silent = Run(cancelRequested, true);
  return silent == kRemoved ? silent : Run(cancelRequested, false);
}

bool FindMsiPreviousInstallations(const Ref<HalAccess>& hal, const CQvsStringW& codes, const CQvsStringW& ownCode, int kind,
                                  const ResponseFileReader& responseFile,
                                  std::vector<std::unique_ptr<PreviousInstallation>>* found) {
  bool any = false;
  int pos = 0;
  // Tokenize sets `pos` to -1 once no token is left, which ends the loop.
  for (CQvsStringW code = codes.Tokenize(u";", pos); pos >= 0; code = codes.Tokenize(u";", pos)) {
    code.TrimLeft();
    code.TrimRight();
    // Skipping the package's own code keeps it from removing the product it belongs to.
    if (code.IsEmpty() || StripBraces(code).CompareNoCase(StripBraces(ownCode)) == 0) continue;
    auto product = std::make_unique<MsiPreviousInstallation>(hal, kind, responseFile);
    if (!product->Find(code)) continue;
    WriteInstallLogLine(u"An earlier installation of {" + product->GetProductCode() + u"} is to be removed first");
    found->push_back(std::move(product));
    any = true;
  }
  return any;
}

}  // namespace instlogic
