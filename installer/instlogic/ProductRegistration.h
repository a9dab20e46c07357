// What a finished installation leaves so that the system knows the product and later runs can
// maintain it: the kept installer in the product data folder ("setup.exe" and its archive
// "setup.hjires"), the uninstall entry, and the files "_install.xml" and "_config.xml" in the
// installation folder. The uninstallation takes each of them away again.
#pragma once

#include "InstallJournal.h"
#include "InstallerController.h"

namespace instlogic {

inline constexpr char16_t kKeptArchiveName[] = u"setup.hjires";
inline constexpr char16_t kInstallFileName[] = u"_install.xml";
inline constexpr char16_t kProductIconName[] = u"Program.ico";
// The download cache's folder in the product data folder.
inline constexpr char16_t kPackagesFolderName[] = u"Packages";

// "Software\Microsoft\Windows\CurrentVersion\Uninstall\" + the program uuid.
CQvsStringW UninstallKeyPath(const CQvsStringW& programUuid);
// The kept installer's path, as the uninstall entry and "_install.xml" name it.
CQvsStringW KeptInstallerPath(const InstallerController& controller);
// "<quoted kept installer>" and the same followed by " uninstall_mode": both split back into
// argument lists whatever the folder's name holds.
CQvsStringW ModifyCommand(const InstallerController& controller);
CQvsStringW UninstallCommand(const InstallerController& controller);
// A controller installation's entry on the computer: "<quoted kept computer copy> formobile
// uninstall_mode", the copy lying in the target product data folder.
CQvsStringW DeviceUninstallCommand(const InstallerController& controller);

class ProductRegistration {
 public:
  explicit ProductRegistration(InstallerController& controller);
  // The run's journal (not owned): every file written or deleted below is recorded in it first.
  void SetJournal(InstallJournal* journal) { m_journal = journal; }

  // Whether this run keeps (a new) installer copy: installs, installs over, maintenance of
  // another version, and any run that finds the copy missing or half written.
  bool NeedsKeptInstaller() const;
  // The installer for the target in the product data folder: "setup.exe" (the running program
  // for this computer; for a controller the archive's "DeviceInstaller_<platform>", none when the
  // package has none) and "setup.hjires", an archive with the package description, the licences,
  // the target's themes and banners, the translations and a fresh installer configuration, but no
  // payloads.
  bool WriteKeptInstaller();
  // For a controller target: an installer for this computer (the running program, without themes
  // and banners) in the target product data folder, unless the running installer is itself a
  // controller's.
  bool WriteComputerCopyForDevice();
  // The uninstall entry (and "Program.ico" from the archive's "InstallerAppIcon"); for a
  // controller target the entry "<program uuid>forMobile" of this computer's user.
  bool WriteUninstallEntry();
  void DeleteUninstallEntry();
  // Whether this computer holds the product's uninstall entry.
  bool HasUninstallEntry() const;
  // The installation folder the uninstall entry records (InstallLocation); false when none.
  bool ReadUninstallEntryFolder(CQvsStringW* folder) const;
  // "_install.xml" (the kept installer's path) and, with a language chosen, "_config.xml".
  bool WriteInstallFiles();
  void DeleteInstallFiles();
  // The files of the product data folder (the target product data folder in a `formobile` run),
  // its "lng" and "Packages" folders, the folder itself and its parent when that is empty.
  void RemoveProductData();
  // The same, recorded in the journal to be done after its commit (the journal itself stays
  // until it is finished).
  bool ScheduleProductDataRemoval(InstallJournal& journal);

 private:
  bool CopyStoredEntry(class ArchiveWriter& writer, const CQvsStringW& name);
  bool WriteInstallerCopy(const Ref<HalAccess>& target, const CQvsStringW& folder, int platform, bool computerCopy);
  bool WriteInstallerProgram(HalAccess& hal, const CQvsStringW& program, int platform);
  bool CopyThemesAndBanners(class ArchiveWriter& writer, HalAccess& target);
  bool WriteDeviceUninstallEntry();
  bool WriteXmlBesideAndRename(const std::vector<uint8_t>& bytes, const CQvsStringW& path);
  CQvsStringW WriteProductIcon();
  // The journal's name for the system `hal` is.
  JournalSide SideOf(const HalAccess& hal) const;
  // `path` + ".hcy-new" is about to be written (recorded), and then put in place of `path`.
  bool NoteSibling(HalAccess& hal, const CQvsStringW& path);
  bool PlaceSibling(HalAccess& hal, const CQvsStringW& path);
  bool CreateFolder(HalAccess& hal, const CQvsStringW& folder);

  InstallerController& m_controller;
  Ref<HalAccess> m_hal;
  InstallJournal* m_journal = nullptr;
};

}  // namespace instlogic
