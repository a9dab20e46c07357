/*
 * Leaves on the target what maintenance and uninstallation later need, and takes it away again.
 * Two systems are in play: m_hal is the one being installed to, GetHalIn() is this computer, and
 * the helpers take the HAL as an argument so that the journal learns which side a file is on. The
 * installer archive and the XML files are written under a sibling name and then moved into place:
 * NoteSibling(), the write, PlaceSibling(). With a journal set these steps go through it, without
 * one they go straight to the HAL, so SetJournal() has to come before the writes. Registry values
 * bypass the journal in both cases.
 */
#include "ProductRegistration.h"

#include <ctime>
#include <string>

#include "ArchiveWriter.h"
#include "Banner.h"
#include "ByteStream.h"
#include "FilePlacement.h"
#include "HalFileHelpers.h"
#include "InstallLogLines.h"
#include "LangThemeFile.h"
#include "PathHelpers.h"
#include "Platforms.h"
#include "XmlWriter.h"
#include "paths.h"
#include "utf.h"

namespace instlogic {

namespace {

constexpr char16_t kUninstallRoot[] = u"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
// The target of an installation on this computer: Win32 and Win64 installers.
constexpr int kComputerPlatform = 4;

CQvsStringW FromUtf8(const std::string& text) { return CQvsStringW(platform::text::Utf8ToUtf16(text)); }

// The quotes keep a path with spaces one argument: C:\My Data\setup.exe would otherwise split
// after "My".
CQvsStringW Quoted(const CQvsStringW& path) { return u"\"" + path + u"\""; }

// Target paths may use either separator; what others read names the file by its system path.
CQvsStringW SystemPath(const CQvsStringW& path) { return FromUtf8(platform::paths::ToPosixPath(path.View())); }

// Walks the tree below `item` depth first, a child's name before those of its own children; the
// name of `item` itself is not added. Names without an archive entry do no harm, because
// CopyStoredEntry() skips them.
void AddEulaEntries(const Feature& item, std::vector<CQvsStringW>* names) {
  for (int i = 0; i < item.GetChildCount(); ++i) {
    const Ref<Feature> child = item.GetChild(i);
    names->push_back(child->GetName());
    AddEulaEntries(*child, names);
  }
}

// Today's local date as "%4d%02d%02d".
CQvsStringW InstallDateText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char date[40];
  // tm_year counts from 1900 and tm_mon from 0, so a tm_year of 124 is written as 2024 and a
  // tm_mon of 2 as 03.
  std::snprintf(date, sizeof date, "%4d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  return FromUtf8(date);
}


// The values of one uninstall entry, written one by one; remembers whether every write succeeded.
class UninstallEntryWriter {
 public:
  UninstallEntryWriter(HalAccess& hal, HalKey root, CQvsStringW key) : hal_(hal), root_(root), key_(std::move(key)) {}

  // Has to succeed before values are written. The handle is closed at once because the later
  // writes address the key by root and path, not by handle.
  bool Create() {
    HalKey handle = 0;
    if (!hal_.RegCreateKey(root_, key_, kRegViewDefault, &handle)) {
      WriteInstallLogBanner(u"Failed creating the uninstall entry " + key_);
      return false;
    }
    hal_.RegCloseKey(handle);
    return true;
  }
  // The write stands to the left of && so that it still happens after an earlier failure; ok_ then
  // stays false for good.
  void Text(const char16_t* name, const CQvsStringW& value) {
    ok_ = hal_.WriteRegistryStringValue(root_, key_, kRegViewDefault, name, value, false) && ok_;
  }
  void Number(const char16_t* name, uint32_t value) {
    ok_ = hal_.WriteRegistryDwordValue(root_, key_, kRegViewDefault, name, value) && ok_;
  }
  // Logs one line however many values failed. The caller learns that the entry is incomplete, not
  // which value is missing.
  bool Finish() const {
    if (!ok_) WriteInstallLogBanner(u"Failed writing a value of the uninstall entry " + key_);
    return ok_;
  }

 private:
  HalAccess& hal_;
  HalKey root_;
  CQvsStringW key_;
  bool ok_ = true;
};

}  // namespace

CQvsStringW UninstallKeyPath(const CQvsStringW& programUuid) { return CQvsStringW(kUninstallRoot) + programUuid; }

CQvsStringW KeptInstallerPath(const InstallerController& controller) {
  // The one spelling of the kept copy's name, whatever path the folder was given in.
  return SystemPath(JoinPath(controller.GetProductDataFolder(), kKeptInstallerName));
}

CQvsStringW ModifyCommand(const InstallerController& controller) { return Quoted(KeptInstallerPath(controller)); }

CQvsStringW UninstallCommand(const InstallerController& controller) { return ModifyCommand(controller) + u" uninstall_mode"; }

CQvsStringW DeviceUninstallCommand(const InstallerController& controller) {
  return Quoted(SystemPath(JoinPath(controller.GetTargetProductDataFolder(), kKeptInstallerName))) + u" formobile uninstall_mode";
}

// The output HAL is taken once here, while GetHalIn() is asked again wherever this computer is
// meant.
ProductRegistration::ProductRegistration(InstallerController& controller)
    : m_controller(controller), m_hal(controller.GetHalOut()) {}

// Compares the HAL objects by address. When input and output are the same object, as when both
// sides are one system, the first test fails and the answer is kSideTarget; kSideLocal needs a
// separate input HAL.
JournalSide ProductRegistration::SideOf(const HalAccess& hal) const {
  return &hal != m_hal.get() && &hal == m_controller.GetHalIn().get() ? kSideLocal : kSideTarget;
}

// Must run before the sibling is written, so that the journal knows of the file if the run ends
// halfway. Without a journal there is nothing to record, and that counts as success.
bool ProductRegistration::NoteSibling(HalAccess& hal, const CQvsStringW& path) {
  return !m_journal || m_journal->NoteSibling(path, SideOf(hal));
}

// Call it once the sibling is complete: the move replaces the file at `path`, which until then
// keeps its old content.
bool ProductRegistration::PlaceSibling(HalAccess& hal, const CQvsStringW& path) {
  if (m_journal) return m_journal->PlaceSibling(path, SideOf(hal));
  return hal.MoveFileEx(path + kNewSuffix, path, platform::files::kMoveReplaceExisting);
}

bool ProductRegistration::CreateFolder(HalAccess& hal, const CQvsStringW& folder) {
  return m_journal ? m_journal->CreateFolder(folder, SideOf(hal)) : CreateDirectoryRecursive(hal, folder);
}

// The first two tests go by what the run does, the last one by what it finds on the target.
bool ProductRegistration::NeedsKeptInstaller() const {
  const int mode = m_controller.GetNavigator().GetWizardMode();
  if (mode == kModeInstall || mode == kModeInstallOver) return true;
  if (mode == kModeMaintenance && m_controller.GetVersionComparison() != 0) return true;
  // A run that ended before its copy was whole (killed, say) left it to this one.
  const CQvsStringW archive = JoinPath(m_controller.GetProductDataFolder(), kKeptArchiveName);
  // The archive's move into place is its last step, so a sibling that still carries the suffix
  // shows an unfinished copy, even when an older archive lies beside it.
  return !m_hal->Exists(KeptInstallerPath(m_controller), nullptr) || !m_hal->Exists(archive, nullptr) ||
         m_hal->Exists(archive + kNewSuffix, nullptr);
}

// Hands an entry to the new archive with the bytes, kind and content size the running archive
// reports, without decoding it here. False means a read or write failure; a missing entry gives
// true, so callers can list optional names freely.
bool ProductRegistration::CopyStoredEntry(ArchiveWriter& writer, const CQvsStringW& name) {
  ResourceArchive& archive = m_controller.GetArchive();
  if (archive.FindEntry(name) < 0) return true;  // an entry the running archive lacks is skipped
  std::vector<uint8_t> stored;
  uint64_t contentSize = 0;
  uint32_t kind = 0;
  if (!archive.ReadEntryStoredToBuffer(name, &stored, &contentSize, &kind)) return false;
  // `source` reads from `stored`, which therefore has to live until AddEntry() returns.
  MemoryDataSource source(stored);
  int error = 0;
  return writer.AddEntry(name, kind, source, contentSize, &error);
}

bool ProductRegistration::WriteKeptInstaller() {
  return WriteInstallerCopy(m_hal, m_controller.GetProductDataFolder(), m_controller.GetTargetPlatform(), false);
}

// True also stands for "nothing to do". For a Windows target WriteKeptInstaller() already keeps a
// program for this computer. Passing kPlatformWin32 makes WriteInstallerProgram() take the running
// program instead of a controller's.
bool ProductRegistration::WriteComputerCopyForDevice() {
  if (m_controller.IsTargetWindows() || m_controller.IsControllerInstaller()) return true;
  return WriteInstallerCopy(m_controller.GetHalIn(), m_controller.GetTargetProductDataFolder(), kPlatformWin32, true);
}

// Puts the program file at `program` from one of two sources: a copy of the running program for
// Windows or an unknown platform, or an entry of the package for a controller.
bool ProductRegistration::WriteInstallerProgram(HalAccess& hal, const CQvsStringW& program, int platform) {
  if (IsWindowsPlatform(platform) || platform == kPlatformUnknown) {
    // This computer's installer is the running program. A run of the kept copy itself
    // (maintenance of another version from it) leaves it as it is.
    const CQvsStringW running = GetRunningProgramPath();
    // The paths are compared as text. Without this test a run of the kept copy would save and then
    // copy the program onto itself.
    if (running == program) return true;
    // The program is overwritten in place here, not through a sibling, so the journal has to save
    // the old file before CopyFile() replaces it.
    if ((!m_journal || m_journal->SaveBeforeWrite(program, SideOf(hal))) && hal.CopyFile(running, program, false)) return true;
    WriteInstallLogBanner(u"Failed keeping the installer as " + program);
    return false;
  }
  // A controller's installer program comes with the package.
  const CQvsStringW entry = u"DeviceInstaller_" + PlatformName(platform);
  std::vector<uint8_t> bytes;
  ResourceArchive& archive = m_controller.GetArchive();
  // Counts as success, so WriteInstallerCopy() goes on and keeps the archive without a program.
  if (archive.FindEntry(entry) < 0) {
    WriteInstallLogLine(u"The package has no " + entry + u": the controller keeps no installer program");
    return true;
  }
  const CQvsStringW fresh = program + kNewSuffix;
  // The chain stops at the first failure, so the old program is replaced after the new one has
  // been read and written in full.
  if (archive.ReadEntryToBuffer(entry, &bytes) && NoteSibling(hal, program) && WriteBytesToFile(hal, bytes, fresh) &&
      PlaceSibling(hal, program)) {
    return true;
  }
  // Whichever step failed, a partly written sibling must not stay behind.
  hal.DeleteFile(fresh);
  WriteInstallLogBanner(u"Failed keeping the installer as " + program);
  return false;
}

// Builds one installer in `folder`: the folder, then the program, then the archive. A failure in
// an early step leaves the later ones undone. `computerCopy` marks the copy kept on this computer
// for a controller, which gets the Windows configuration and no themes.
bool ProductRegistration::WriteInstallerCopy(const Ref<HalAccess>& target, const CQvsStringW& folder, int platform,
                                             bool computerCopy) {
  HalAccess& hal = *target;
  // One value now stands for both Windows targets, which share the same program.
  if (platform == kPlatformWin64) platform = kPlatformWin32;
  const CQvsStringW program = SystemPath(JoinPath(folder, kKeptInstallerName));
  if (!CreateFolder(hal, folder) || !WriteInstallerProgram(hal, program, platform)) return false;

  const CQvsStringW archivePath = JoinPath(folder, kKeptArchiveName);
  const CQvsStringW fresh = archivePath + kNewSuffix;
  // Nothing has been created yet, so a failure here needs no cleanup.
  if (!NoteSibling(hal, archivePath)) return false;
  const HalHandle output = hal.CreateFile(fresh);
  if (output == kHalNoHandle) return false;
  bool ok = true;
  {
    // The block ends the writer's life before the file is moved or deleted below.
    ArchiveWriter writer(target, output, 0);
    // What is not named here or added below, payloads above all, stays out of the copy.
    std::vector<CQvsStringW> names = {u"Data", u"ExtraData/ReqInfo", u"ExtraData/Redist/RedistInfo"};
    const PackageDescription& package = m_controller.GetPackage();
    if (const Ref<Feature> eula = package.GetEulaItem()) AddEulaEntries(*eula, &names);
    // Testing `ok` first stops the copying at the first failure.
    for (const CQvsStringW& name : names) ok = ok && CopyStoredEntry(writer, name);

    InstallerConfiguration configuration;
    configuration.installerType = 0;
    // Decides the configuration that follows. A controller gets 1 and its own platform's mask.
    // Windows, an unknown platform and the computer copy get 0 and the joined masks of platforms 4
    // and 5.
    const bool controller = !computerCopy && !IsWindowsPlatform(platform) && platform != kPlatformUnknown;
    configuration.installerPlatform = controller ? 1 : 0;
    // This computer's copies serve Win32 and Win64 alike: here both are the same program.
    configuration.targetPlatformMask =
        controller ? PlatformToMask(platform) : PlatformToMask(kComputerPlatform) | PlatformToMask(kComputerPlatform + 1);
    std::vector<uint8_t> info;
    int error = 0;
    // The else branch is also reached when an earlier entry failed; `ok` is then false already and
    // stays so.
    if (ok && WriteInstallerConfiguration(configuration, &info)) {
      MemoryDataSource source(info);
      ok = writer.AddEntry(u"InstallerInfo", kEntryStored, source, info.size(), &error);
    } else {
      ok = false;
    }

    if (!computerCopy) ok = ok && CopyThemesAndBanners(writer, hal);
    // One entry per selected language, named by locale id: 1033 gives "Translation_1033". The map
    // follows once they have been copied.
    if (const Ref<Feature> languages = package.GetSelectedLanguageFeature()) {
      for (int i = 0; ok && i < languages->GetChildCount(); ++i) {
        ok = CopyStoredEntry(writer, u"Translation_" + FromUtf8(std::to_string(languages->GetChild(i)->GetLocaleId())));
      }
      ok = ok && CopyStoredEntry(writer, u"TranslationMap");
    }
    // Finish() is called even after an earlier failure, and its result cannot turn a false `ok`
    // back to true.
    ok = writer.Finish(&error) && ok;
  }
  // With `ok` false the move is not tried, so an archive kept by an earlier run remains as it was.
  if (!ok || !PlaceSibling(hal, archivePath)) {
    hal.DeleteFile(fresh);
    WriteInstallLogBanner(u"Failed keeping the installer archive " + archivePath);
    return false;
  }
  return true;
}

// Picks the screens by the device type the target itself reports, not by the platform
// WriteInstallerCopy() was given.
bool ProductRegistration::CopyThemesAndBanners(ArchiveWriter& writer, HalAccess& target) {
  int32_t type = 0;
  target.GetDeviceType(&type, false);
  const int platform = PlatformFromDeviceType(type);
  struct Screens {
    int mask;
    std::vector<const char16_t*> themes;
    std::vector<int> kinds;
  };
  // The rows are not exclusive and the loop does not stop at the first match. The masks share
  // bits: 501 & 48 is 48, so a platform found through a bit of the last row is found in the second
  // row too and gets the entries of both.
  const Screens screens[] = {{14, {u"Theme"}, {1}}, {501, {u"Theme_ppc", u"Theme_ppc_wide"}, {0, 3}}, {48, {u"Theme_ic"}, {2}}};
  const PackageDescription& package = m_controller.GetPackage();
  bool ok = true;
  for (const Screens& s : screens) {
    if (!IsPlatformInMask(s.mask, platform)) continue;
    for (const char16_t* theme : s.themes) ok = ok && CopyStoredEntry(writer, theme);
    for (const int kind : s.kinds) {
      // Starts again at 0 for each kind and counts the banners available for it, not their index.
      // With banners 0 and 2 available and 1 not, the entries are "Banners/0" and "Banners/1" plus
      // the kind's suffix.
      int number = 0;
      for (int i = 0; ok && i < package.GetBannerCount(); ++i) {
        if (!package.GetBanner(i)->IsAvailable(kind)) continue;
        ok = CopyStoredEntry(writer, u"Banners/" + FromUtf8(std::to_string(number++)) + ScreenKindSuffix(kind));
      }
    }
  }
  return ok;
}

// Returns the path to show as the product's icon, or an empty string when there is neither an icon
// nor a program to start. If writing the icon fails, the program is used instead and no error is
// reported.
CQvsStringW ProductRegistration::WriteProductIcon() {
  std::vector<uint8_t> icon;
  if (m_controller.GetArchive().FindEntry(u"InstallerAppIcon") >= 0 &&
      m_controller.GetArchive().ReadEntryToBuffer(u"InstallerAppIcon", &icon)) {
    const CQvsStringW path = JoinPath(m_controller.GetProductDataFolder(), kProductIconName);
    // The icon is written over the old one directly, hence SaveBeforeWrite() and not
    // NoteSibling().
    if (CreateFolder(*m_hal, m_controller.GetProductDataFolder()) && (!m_journal || m_journal->SaveBeforeWrite(path)) &&
        WriteBytesToFile(*m_hal, icon, path)) {
      return SystemPath(path);
    }
  }
  // Without an icon of its own the product shows the program it starts.
  const CQvsStringW launch = m_controller.GetLaunchProgramPath();
  // An empty path is handed on untouched, so that WriteUninstallEntry() can tell there is no icon
  // and leaves the value out.
  return launch.IsEmpty() ? launch : SystemPath(launch);
}

bool ProductRegistration::WriteUninstallEntry() {
  if (!m_controller.IsTargetWindows()) return WriteDeviceUninstallEntry();
  const ProjectSettings& settings = m_controller.GetPackage().GetSettings();
  // DeleteUninstallEntry() picks the root by the same test. If IsForAnyone() answered differently
  // at removal, the entry would be looked for under the wrong root.
  const HalKey root = m_controller.IsForAnyone() ? kHalKeyLocalMachine : kHalKeyCurrentUser;
  UninstallEntryWriter entry(*m_hal, root, UninstallKeyPath(settings.GetProgramUuid()));
  if (!entry.Create()) return false;
  // Comes after Create(), so no icon file is written when the key cannot be made.
  const CQvsStringW icon = WriteProductIcon();
  if (!icon.IsEmpty()) entry.Text(u"DisplayIcon", icon);
  CQvsStringW displayName;
  // The program name steps in when no separate name is set, when its variables cannot be expanded,
  // or when they expand to nothing.
  if (settings.GetProgramsAndFeaturesName().IsEmpty() ||
      !m_controller.ExpandVariables(settings.GetProgramsAndFeaturesName(), &displayName) || displayName.IsEmpty()) {
    displayName = settings.GetProgramName();
  }
  entry.Text(u"DisplayName", displayName);
  const VersionNumber version = settings.GetProgramVersion();
  entry.Text(u"DisplayVersion", version.ToString());
  uint64_t bytes = 0;
  const InstalledLog& log = m_controller.GetInstalledLog();
  // Adds up the installed log's features, so the log must be current by now. The sum is kept in 64
  // bits and narrowed after the division: 5242880 bytes give 5120, and less than 1024 bytes give
  // 0. Windows reads EstimatedSize in kilobytes.
  for (int i = 0; i < log.GetFeatureCount(); ++i) bytes += log.GetFeature(i)->GetRequiredSpace();
  entry.Number(u"EstimatedSize", static_cast<uint32_t>(bytes / 1024));
  entry.Text(u"InstallDate", InstallDateText());
  // Where the product lies, for an uninstallation whose installed-product log is damaged.
  entry.Text(u"InstallLocation", SystemPath(m_controller.GetTargetFolder()));
  entry.Text(u"Publisher", settings.GetAuthor());
  entry.Text(u"ModifyPath", ModifyCommand(m_controller));
  entry.Text(u"UninstallString", UninstallCommand(m_controller));
  entry.Number(u"VersionMajor", static_cast<uint32_t>(version.GetPart(0)));
  entry.Number(u"VersionMinor", static_cast<uint32_t>(version.GetPart(1)));
  // Tells Windows that the entry does not belong to a Windows Installer package.
  entry.Number(u"WindowsInstaller", 0);
  return entry.Finish();
}

// Goes under the current user whatever IsForAnyone() says, and DeleteUninstallEntry() relies on
// that. The suffix on the uuid keeps this entry apart from one for the same product on the
// computer itself.
bool ProductRegistration::WriteDeviceUninstallEntry() {
  const ProjectSettings& settings = m_controller.GetPackage().GetSettings();
  HalAccess& hal = *m_controller.GetHalIn();  // the entry lies on this computer
  UninstallEntryWriter entry(hal, kHalKeyCurrentUser, UninstallKeyPath(settings.GetProgramUuid() + u"forMobile"));
  if (!entry.Create()) return false;
  const VersionNumber version = settings.GetProgramVersion();
  // Measures the installer copy on this computer, not the product on the controller, so
  // WriteComputerCopyForDevice() has to run first to be counted.
  const uint64_t bytes = ComputeFolderSize(hal, m_controller.GetTargetProductDataFolder());
  entry.Text(u"DisplayName", settings.GetProgramName() + u" for Mobile");
  entry.Text(u"DisplayVersion", version.ToString());
  entry.Number(u"EstimatedSize", static_cast<uint32_t>(bytes / 1024));
  entry.Text(u"InstallDate", InstallDateText());
  entry.Text(u"Publisher", settings.GetAuthor());
  entry.Text(u"UninstallString", DeviceUninstallCommand(m_controller));
  entry.Number(u"VersionMajor", static_cast<uint32_t>(version.GetPart(0)));
  entry.Number(u"VersionMinor", static_cast<uint32_t>(version.GetPart(1)));
  entry.Number(u"WindowsInstaller", 0);
  return entry.Finish();
}

// Tries both roots, the machine's first, because the entry may come from an installation with
// another scope than this run's. The "forMobile" entry is not looked for.
bool ProductRegistration::HasUninstallEntry() const {
  const CQvsStringW key = UninstallKeyPath(m_controller.GetPackage().GetSettings().GetProgramUuid());
  for (const HalKey root : {kHalKeyLocalMachine, kHalKeyCurrentUser}) {
    HalKey handle = 0;
    if (m_hal->RegOpenKey(root, key, kRegViewDefault, kRegModeReadOnly, &handle)) {
      m_hal->RegCloseKey(handle);
      return true;
    }
  }
  return false;
}

// An empty InstallLocation counts as none, and the search goes on with the user's root. Use
// `folder` when the result is true.
bool ProductRegistration::ReadUninstallEntryFolder(CQvsStringW* folder) const {
  const CQvsStringW key = UninstallKeyPath(m_controller.GetPackage().GetSettings().GetProgramUuid());
  for (const HalKey root : {kHalKeyLocalMachine, kHalKeyCurrentUser}) {
    if (m_hal->ReadRegistryStringValue(root, key, kRegViewDefault, u"InstallLocation", folder) && !folder->IsEmpty()) return true;
  }
  return false;
}

void ProductRegistration::DeleteUninstallEntry() {
  // A `formobile` run cleans up on this computer, so the option alone is enough, whatever the
  // target is.
  if (m_controller.GetOptions().forMobile || !m_controller.IsTargetWindows()) {
    const CQvsStringW key = UninstallKeyPath(m_controller.GetPackage().GetSettings().GetProgramUuid() + u"forMobile");
    m_controller.GetHalIn()->RegDeleteKey(kHalKeyCurrentUser, key, kRegViewDefault);
    return;
  }
  const HalKey root = m_controller.IsForAnyone() ? kHalKeyLocalMachine : kHalKeyCurrentUser;
  m_hal->RegDeleteKey(root, UninstallKeyPath(m_controller.GetPackage().GetSettings().GetProgramUuid()), kRegViewDefault);
}

// On failure the previous file at `path` stays and the sibling is deleted.
bool ProductRegistration::WriteXmlBesideAndRename(const std::vector<uint8_t>& bytes, const CQvsStringW& path) {
  const CQvsStringW fresh = path + kNewSuffix;
  if (NoteSibling(*m_hal, path) && WriteBytesToFile(*m_hal, bytes, fresh) && PlaceSibling(*m_hal, path)) return true;
  m_hal->DeleteFile(fresh);
  WriteInstallLogBanner(u"Failed writing " + path);
  return false;
}

bool ProductRegistration::WriteInstallFiles() {
  const CQvsStringW folder = m_controller.GetTargetFolder();
  std::vector<uint8_t> bytes;
  {
    VectorByteStream stream(bytes);
    XmlWriter writer(stream, false);
    writer.StartElement("data");
    writer.WriteElement("Path", KeptInstallerPath(m_controller));
    writer.EndElement("data");
    // Returns before a file has been touched.
    if (!writer.Flush()) return false;
  }
  bool ok = WriteXmlBesideAndRename(bytes, JoinPath(folder, kInstallFileName));
  // Language id 0 means that none was chosen, and no second file is written. Otherwise it is
  // written even if the first one failed, and the result covers both.
  if (m_controller.GetLanguageId() != 0) {
    LangThemeXmlHandler handler;
    handler.SetLanguageId(m_controller.GetLanguageId());
    handler.SetThemeId(m_controller.GetPackage().GetSettings().GetBkGndThemeId());
    // Without a theme or a culture code the file is written empty.
    handler.WriteXml(&bytes);
    ok = WriteXmlBesideAndRename(bytes, JoinPath(folder, kLangThemeFileName)) && ok;
  }
  return ok;
}

// Tries both names, since the second file may or may not have been written; failures are not
// reported.
void ProductRegistration::DeleteInstallFiles() {
  const CQvsStringW folder = m_controller.GetTargetFolder();
  for (const CQvsStringW& path : {JoinPath(folder, kInstallFileName), JoinPath(folder, kLangThemeFileName)}) {
    if (m_journal) m_journal->RemoveFile(path);
    else m_hal->DeleteFile(path);
  }
}

bool ProductRegistration::ScheduleProductDataRemoval(InstallJournal& journal) {
  const CQvsStringW folder = m_controller.GetProductDataFolder();
  std::shared_ptr<FolderIterator> it;
  bool ok = true;
  if (m_hal->CreateFolderIterator(folder, &it) && it) {
    do {  // the iterator stands on the first entry
      // In a do-while loop `continue` jumps to the condition, so Next() still advances past a
      // skipped entry. The journal file is left out because the journal is still needed to carry
      // out these deletions.
      if (it->IsFolder() || it->GetName() == CQvsStringW(kJournalFileName)) continue;
      ok = journal.AfterCommitDelete(JoinPath(folder, it->GetName())) && ok;
    } while (it->Next());
  }
  // An iterator still open on the folder could keep it from being removed.
  it.reset();
  for (const char16_t* sub : {u"lng", kPackagesFolderName}) {
    const CQvsStringW path = JoinPath(folder, sub);
    if (m_hal->Exists(path, nullptr)) ok = journal.AfterCommitDeleteTree(path) && ok;
  }
  // Scheduled after the contents, since a folder has to be empty before it can go; the parent
  // follows for the same reason.
  ok = journal.AfterCommitRemoveFolder(folder) && ok;
  CQvsStringW parent(folder);
  parent.Replace(u'\\', u'/');
  // The separators were unified above so that one search is enough: "C:\Data\Products\Id" has its
  // last one at 16, and Left(16) gives "C:/Data/Products". A path without a parent is skipped.
  const int slash = parent.ReverseFind(u'/');
  if (slash > 0) ok = journal.AfterCommitRemoveFolder(parent.Left(slash)) && ok;  // only when empty
  return ok;
}

// Deletes at once and without the journal, unlike ScheduleProductDataRemoval(). Failures are
// ignored, so one locked file does not stop the rest.
void ProductRegistration::RemoveProductData() {
  // A `formobile` run removes what this computer keeps for a controller installation.
  const CQvsStringW folder =
      m_controller.GetOptions().forMobile ? m_controller.GetTargetProductDataFolder() : m_controller.GetProductDataFolder();
  std::shared_ptr<FolderIterator> it;
  // The names are gathered first and deleted after the iterator is released, so the folder does
  // not change while it is being listed.
  std::vector<CQvsStringW> files;
  if (m_hal->CreateFolderIterator(folder, &it) && it) {
    do {  // the iterator stands on the first entry
      if (!it->IsFolder()) files.push_back(JoinPath(folder, it->GetName()));
    } while (it->Next());
  }
  it.reset();
  for (const CQvsStringW& file : files) m_hal->DeleteFile(file);
  for (const char16_t* sub : {u"lng", kPackagesFolderName}) {
    const CQvsStringW path = JoinPath(folder, sub);
    if (m_hal->Exists(path, nullptr)) DeleteTree(*m_hal, path, nullptr);
    m_hal->RemoveDirectory(path);
  }
  m_hal->RemoveDirectory(folder);
  CQvsStringW parent(folder);
  parent.Replace(u'\\', u'/');
  const int slash = parent.ReverseFind(u'/');
  if (slash > 0) m_hal->RemoveDirectory(parent.Left(slash));  // only when empty
}

}  // namespace instlogic
