// Products of other installers that a package replaces: found by their product codes in the
// uninstall registry, removed by running their uninstallers from argument lists (silently first,
// then with their own interface), whose exit codes decide.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "HalAccess.h"
#include "PreviousInstallation.h"

namespace instlogic {

// Reads the recorded answers of a silent removal from the installer archive entry of that name.
using ResponseFileReader = std::function<bool(const CQvsStringW& entry, std::vector<uint8_t>* bytes)>;

enum OldInstallerKind : int { kOldGenericMsi = 0, kOldInstallShield = 1, kOldInstallAware = 2 };

// The product code in the packed form of the installer registry (each of the first three groups
// reversed, each byte of the last two with its digits swapped, no braces or dashes); empty for a
// malformed code (36 characters, or 38 with braces, dashes at 8, 13, 18 and 23).
CQvsStringW MsiPackedGuid(const CQvsStringW& productCode);

// A string value read in the 64-bit view and the size of the file it names.
bool ReadRegistryFileSize(HalAccess& hal, HalKey root, const CQvsStringW& key, const CQvsStringW& name, CQvsStringW* path,
                          uint64_t* size);

struct RemovalFileRecord {
  CQvsStringW path;
  uint64_t size = 0;
};

class MsiPreviousInstallation : public PreviousInstallation {
 public:
  // `responseFile` gives the recorded answers of a silent removal (false when there are none).
  MsiPreviousInstallation(Ref<HalAccess> hal, int kind, ResponseFileReader responseFile);
  // Looks the product up (code without braces); false when it is not installed.
  bool Find(const CQvsStringW& productCode);
  bool IsInstalledForAllUsers() const override { return m_allUsers; }
  // Silently first; when that does not remove it, with the uninstaller's interface.
  int Remove(const std::function<bool()>& cancelRequested) override;
  int Run(const std::function<bool()>& cancelRequested, bool silent);
  // The uninstaller's argument list; empty when it cannot be built.
  std::vector<std::u16string> BuildCommand(bool silent, CQvsStringW* responsePath);

  const CQvsStringW& GetProductCode() const { return m_code; }
  const CQvsStringW& GetUninstallKey() const { return m_key; }
  const CQvsStringW& GetDisplayVersion() const { return m_version; }
  const CQvsStringW& GetInstallLocation() const { return m_location; }
  const std::vector<RemovalFileRecord>& GetFiles() const { return m_files; }
  uint64_t GetTotalSize() const { return m_totalSize; }
  // Files gone since the last call count as removed; percent of the total removed.
  int UpdateRemovalProgress();

 private:
  void CollectComponentFiles();

  Ref<HalAccess> m_hal;
  int m_kind;
  ResponseFileReader m_responseFile;
  bool m_windowsInstaller = false;
  CQvsStringW m_code;
  CQvsStringW m_uninstaller;
  HalKey m_root = 0;
  CQvsStringW m_key;
  bool m_allUsers = false;
  CQvsStringW m_version;
  CQvsStringW m_location;
  std::vector<RemovalFileRecord> m_files;
  uint64_t m_totalSize = 0;
  uint64_t m_doneSize = 0;
};

// Every product of the ";"-separated codes that is installed (the product's own code skipped).
bool FindMsiPreviousInstallations(const Ref<HalAccess>& hal, const CQvsStringW& codes, const CQvsStringW& ownCode, int kind,
                                  const ResponseFileReader& responseFile,
                                  std::vector<std::unique_ptr<PreviousInstallation>>* found);

}  // namespace instlogic
