/*
 * Removes an earlier installation from a controller, starts the new device package there and
 * adjusts the device's display settings and install policy. The Create functions look for traces
 * of the old installation on the device and, when they find them, hand back an operation. Its
 * Remove starts a tool on the device and then polls in the shared WaitForCompletion until the
 * marker file has gone. In the unload variant the marker is the record that was found; the
 * application manager variant writes its own before it starts the tool. Cleanup deletes by hand
 * what the records list and ignores failures.
 */
#include "DevicePackages.h"

#include <chrono>
#include <thread>

#include "DeviceCab.h"
#include "HalAccess.h"
#include "HalFileHelpers.h"
#include "InstallLogLines.h"
#include "InstallerController.h"
#include "PathHelpers.h"
#include "Platforms.h"
#include "XmlReader.h"
#include "utf.h"

namespace instlogic {

namespace {

constexpr auto kPassMs = std::chrono::milliseconds(100);
constexpr int kPassesPerCheck = 30;                     // the marker is looked at every 3 s
// Measured from the last sampled file seen to go, not from the start, so a slow removal may take
// longer in total.
constexpr auto kNoProgressLimit = std::chrono::minutes(6);
constexpr size_t kSampleSize = 20;

// Every file when there are at most 20, else every k-th with k = count / 20.
std::vector<CQvsStringW> Sample(const std::vector<CQvsStringW>& files) {
  // The step is rounded down, so a sample can exceed 20: 39 files give step 1 and all 39 entries,
  // 45 files give step 2 and 23 entries.
  if (files.size() <= kSampleSize) return files;
  std::vector<CQvsStringW> sample;
  const size_t step = files.size() / kSampleSize;
  for (size_t i = 0; i < files.size(); i += step) sample.push_back(files[i]);
  return sample;
}

bool SameAsCurrent(const ProjectSettings& settings, const CQvsStringW& provider, const CQvsStringW& program) {
  return provider == settings.GetCabProvider() && program == settings.GetCabProgramName();
}

}  // namespace

bool IsControllerPlatform(int platform) { return (platform >= 0 && platform <= 3) || (platform >= 6 && platform <= 8); }

// The base class is built first, so the display name is joined before provider and program are
// moved away. The sample can read m_files because that member is declared, and so filled, before
// it.
DeviceUninstallOperation::DeviceUninstallOperation(Ref<HalAccess> hal, CQvsStringW provider, CQvsStringW program,
                                                   CQvsStringW marker, std::vector<CQvsStringW> files)
    : PreviousInstallation(provider + u" " + program),
      m_hal(std::move(hal)),
      m_provider(std::move(provider)),
      m_program(std::move(program)),
      m_marker(std::move(marker)),
      m_files(std::move(files)),
      m_sample(Sample(m_files)) {}

int DeviceUnloadUninstallOperation::Remove(const std::function<bool()>& cancelRequested) {
  WriteInstallLogLine(u"Removing " + GetName() + u" from the device");
  HalProcessInformation info;
  if (!m_hal->StartProcess(u"unload.exe", m_provider + u" " + m_program, 0x20000, &info)) {
    WriteInstallLogBanner(u"The uninstaller of " + GetName() + u" could not be started");
    return kRemovalFailed;
  }
  // The process is not waited for: from here on only the marker tells whether the tool has
  // finished.
  info.Close();
  return WaitForCompletion(cancelRequested);
}

// One loop serves three clocks: a cancel is asked for in each pass, marker and files are looked at
// in every 30th, and the time limit is tested in each pass. Cancelling or running out of time ends
// only the wait; nothing here stops the tool on the device.
int DeviceUninstallOperation::WaitForCompletion(const std::function<bool()>& cancelRequested) {
  // Starts over, so that a second Remove on the same object does not inherit the progress of the
  // first.
  m_progress = 0;
  using Clock = std::chrono::steady_clock;
  // A steady clock keeps the limit independent of changes to the system time.
  Clock::time_point lastProgress = Clock::now();
  // Counting from 1 puts the first look at the marker in pass 30, about 3 s after the tool was
  // started.
  for (int pass = 1;; ++pass) {
    if (cancelRequested && cancelRequested()) return kRemovalCancelled;
    if (pass % kPassesPerCheck == 0) {
      if (!m_hal->Exists(m_marker)) {
        std::this_thread::sleep_for(std::chrono::seconds(1));  // the tool may still be finishing
        return kRemoved;
      }
      // Progress runs through the sample in order and stops at the first file that still exists; a
      // later file already gone counts only once those before it have gone too. With an empty
      // sample, or after its last file, nothing can renew the limit, and the marker has to go
      // within the six minutes left.
      const size_t before = m_progress;
      while (m_progress < m_sample.size() && !m_hal->Exists(m_sample[m_progress])) ++m_progress;
      if (m_progress != before) lastProgress = Clock::now();
    }
    if (Clock::now() - lastProgress >= kNoProgressLimit) return kRemovalFailed;
    std::this_thread::sleep_for(kPassMs);
  }
}

// The record goes as well because its existence is what makes CreateDeviceUnloadUninstallOperation
// report an earlier installation; left behind, it would be found again in the next run.
int DeviceUnloadUninstallOperation::Cleanup() {
  for (const CQvsStringW& file : m_files) m_hal->DeleteFile(file);
  m_hal->DeleteFile(m_marker);
  m_hal->RegDeleteKey(kHalKeyLocalMachine, u"SOFTWARE\\Apps\\" + m_provider + u" " + m_program, kRegViewDefault);
  return 0;
}

bool CreateDeviceUnloadUninstallOperation(const Ref<HalAccess>& hal, const ProjectSettings& settings, bool skipIfCurrent,
                                          std::unique_ptr<PreviousInstallation>* operation) {
  const CQvsStringW provider = settings.GetOldMobileCabProvider();
  const CQvsStringW program = settings.GetOldMobileCabProgramName();
  // Settings that name no old package mean there is nothing to look for.
  if (provider.IsEmpty() || program.IsEmpty()) return false;
  if (skipIfCurrent && SameAsCurrent(settings, provider, program)) return false;
  const CQvsStringW unload = GetDeviceUnloadFilePath(*hal, provider, program);
  bool isFolder = false;
  // The record must be a file; a folder of the same name does not count as an installation.
  if (!hal->Exists(unload, &isFolder) || isFolder) return false;
  std::vector<uint8_t> record;
  ReadFileToBytes(*hal, &record, unload);  // an empty record lists no files
  *operation = std::make_unique<DeviceUnloadUninstallOperation>(hal, provider, program, unload, ParseUnloadRecord(record));
  return true;
}

// The marker is passed empty because its folder is asked from the device only in Remove; until
// then GetMarker returns an empty string.
DeviceAppMgrUninstallOperation::DeviceAppMgrUninstallOperation(Ref<HalAccess> hal, CQvsStringW provider,
                                                               CQvsStringW program, std::vector<CQvsStringW> files,
                                                               bool currentNames, bool signedPackage,
                                                               ArchiveEntryReader readEntry)
    : DeviceUninstallOperation(std::move(hal), std::move(provider), std::move(program), CQvsStringW(), std::move(files)),
      m_currentNames(currentNames),
      m_signed(signedPackage),
      m_readEntry(std::move(readEntry)) {}

// Signed and current names together give "SignedCabUninstallerNew"; unsigned with other names
// gives "CabUninstallerLegacy".
CQvsStringW DeviceAppMgrUninstallOperation::UninstallerEntry() const {
  const CQvsStringW entry = m_currentNames ? u"CabUninstallerNew" : u"CabUninstallerLegacy";
  return m_signed ? u"Signed" + entry : entry;
}

int DeviceAppMgrUninstallOperation::Remove(const std::function<bool()>& cancelRequested) {
  WriteInstallLogLine(u"Removing " + GetName() + u" from the device");
  CQvsStringW temp;
  if (!m_hal->GetTempPath(&temp)) temp = u"/Application Data/Volatile";
  m_marker = JoinPath(temp, u"hji_uninst_done.txt");
  // The marker has to exist before the tool starts: WaitForCompletion takes a missing marker for a
  // finished removal and would report kRemoved at its first look.
  if (!CreateDirectoryRecursive(*m_hal, temp) || !WriteBytesToFile(*m_hal, {}, m_marker)) return kRemovalFailed;
  std::vector<uint8_t> package;
  CQvsStringW cab = JoinPath(temp, u"HalcyraInstaller.cab");
  // The path also goes on the tool's command line, so its separators become backslashes:
  // "/Application Data/Volatile" turns into "\Application Data\Volatile".
  cab.Replace(u'/', u'\\');
  // An empty reader, a missing archive entry and a failed write all end the removal here, before
  // anything was started.
  if (!m_readEntry || !m_readEntry(UninstallerEntry(), &package) || !WriteBytesToFile(*m_hal, package, cab)) {
    WriteInstallLogBanner(u"Cannot write the uninstaller of " + GetName());
    return kRemovalFailed;
  }
  HalProcessInformation info;
  // The quotes keep the path one argument although it may hold spaces, as the fallback folder
  // does.
  if (!m_hal->StartProcess(u"wceload.exe", u"/noui \"" + cab + u"\"", 0x20000, &info)) {
    WriteInstallLogBanner(u"The uninstaller of " + GetName() + u" could not be started");
    return kRemovalFailed;
  }
  info.Close();
  return WaitForCompletion(cancelRequested);
}

int DeviceAppMgrUninstallOperation::Cleanup() {
  for (const CQvsStringW& file : m_files) m_hal->DeleteFile(file);
  return 0;
}

namespace {

// The setup document's file operations (see ParseSetupDocument).
class SetupDocumentHandler : public XmlElementHandler {
 public:
  explicit SetupDocumentHandler(std::vector<CQvsStringW>* files) : m_files(files) {}
  // m_depth is 0 outside a file operation, 1 directly inside it and one more for each nested
  // characteristic. Nested ones are counted even when they name no file, so that their end tags
  // balance. The file name is taken from the "type" attribute; "translation" only marks the
  // element as one that names a file.
  bool OnStartElement(const XmlTextRange& name, const XmlAttributeList& attributes, const CQvsStringW&) override {
    if (!name.EqualsNoCase("characteristic")) return true;
    CQvsStringW type, translation;
    FindXmlAttribute(attributes, "type", &type);
    const bool fileOperation = type.CompareNoCase(u"FileOperation") == 0;
    if (m_depth == 0) {
      if (fileOperation) m_depth = 1;
      return true;
    }
    // Returning false stops the whole parse, and the names gathered so far stay in the list.
    if (fileOperation) return false;  // a second file operation inside the first ends the list
    ++m_depth;
    if (FindXmlAttribute(attributes, "translation", &translation) && type != u"Delete") m_files->push_back(type);
    return true;
  }
  bool OnEndElement(const XmlTextRange& name) override {
    // End tags of characteristics outside a file operation arrive at depth 0 and must not push it
    // below.
    if (name.EqualsNoCase("characteristic") && m_depth > 0) --m_depth;
    return true;
  }

 private:
  std::vector<CQvsStringW>* m_files;
  int m_depth = 0;
};

}  // namespace

std::vector<CQvsStringW> ParseSetupDocument(const std::vector<uint8_t>& bytes) {
  std::string utf8;
  // A document that begins with "<" in UTF-16LE starts with the bytes 3C 00, so a zero second byte
  // selects that encoding; in UTF-8 text the second byte is not zero.
  if (bytes.size() >= 2 && bytes[1] == 0) {
    std::u16string text;
    // Each pair is joined low byte first, 3C 00 giving U+003C; an odd last byte is dropped.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) text += static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
    utf8 = platform::text::Utf16ToUtf8(text);
  } else {
    utf8.assign(bytes.begin(), bytes.end());
  }
  std::vector<CQvsStringW> files;
  SetupDocumentHandler handler(&files);
  XmlReader reader;
  if (reader.SetInput(utf8.data(), utf8.size())) reader.Parse(handler);  // a stopped parse keeps what it found
  return files;
}

bool CreateDeviceAppMgrUninstallOperation(const Ref<HalAccess>& hal, const ProjectSettings& settings, bool skipIfCurrent,
                                          int platform, ArchiveEntryReader readEntry,
                                          std::unique_ptr<PreviousInstallation>* operation) {
  const CQvsStringW provider = settings.GetOldMobileCabProvider();
  const CQvsStringW program = settings.GetOldMobileCabProgramName();
  if (provider.IsEmpty() || program.IsEmpty()) return false;
  // Kept beyond the test below because it also selects the uninstaller entry later.
  const bool current = SameAsCurrent(settings, provider, program);
  if (skipIfCurrent && current) return false;
  CQvsStringW windows;
  if (!hal->GetSpecialFolderPath(kCsidlWindows, &windows)) windows = u"/windows";
  const CQvsStringW folder = JoinPath(JoinPath(windows, u"AppMgr"), provider + u" " + program);
  bool isFolder = false;
  if (!hal->Exists(folder, &isFolder) || !isFolder) return false;
  std::vector<CQvsStringW> files;
  std::shared_ptr<FolderIterator> it;
  if (hal->CreateFolderIterator(folder, &it) && it) {
    // The iterator already stands on the first entry, hence the test at the end. A "continue"
    // jumps to that test, so skipped entries still move the iterator on.
    do {
      const CQvsStringW name = it->GetName();
      const int dot = name.ReverseFind(u'.');
      // The setup documents are looked for under the extension "dll" in either case; other files,
      // folders and names without a dot are passed over.
      if (it->IsFolder() || dot < 0 || name.Mid(dot + 1).CompareNoCase(u"dll") != 0) continue;
      std::vector<uint8_t> bytes;
      if (!ReadFileToBytes(*hal, &bytes, JoinPath(folder, name))) continue;
      // The lists of several documents are joined. An empty list still gives an operation, which
      // then has only the marker to go by.
      for (CQvsStringW& file : ParseSetupDocument(bytes)) files.push_back(std::move(file));
    } while (it->Next());
  }
  *operation = std::make_unique<DeviceAppMgrUninstallOperation>(hal, provider, program, std::move(files), current,
                                                                platform == 0, std::move(readEntry));
  return true;
}

bool CreateDevicePreviousInstallation(int platform, const Ref<HalAccess>& hal, const ProjectSettings& settings,
                                      ArchiveEntryReader readEntry, std::unique_ptr<PreviousInstallation>* operation) {
  // Platform 0 also passes IsControllerPlatform, so it has to be tested first. Both calls pass
  // false for skipIfCurrent, so an installation with the current package's names is removed too.
  if (platform == 0) return CreateDeviceUnloadUninstallOperation(hal, settings, false, operation);
  if (IsControllerPlatform(platform))
    return CreateDeviceAppMgrUninstallOperation(hal, settings, false, platform, std::move(readEntry), operation);
  return false;
}

bool InstallDeviceCab(InstallerController& controller, HalAccess& hal, const CQvsStringW& productDataFolder) {
  int32_t type = 0;
  hal.GetDeviceType(&type, false);
  const bool signedCab = PlatformFromDeviceType(type) == 0;
  std::vector<uint8_t> bytes;
  // The entry is read before anything is written, so an archive without a device package leaves
  // the device untouched.
  if (!controller.GetArchive().ReadEntryToBuffer(signedCab ? u"SignedCabInstallationFile" : u"CabInstallationFile", &bytes))
    return false;
  const CQvsStringW path = JoinPath(productDataFolder, u"HalcyraInstaller.cab");
  if (!CreateDirectoryRecursive(hal, productDataFolder) || !WriteBytesToFile(hal, bytes, path)) {
    WriteInstallLogBanner(u"Cannot write the device package " + path);
    return false;
  }
  CQvsStringW devicePath = path;
  devicePath.Replace(u'/', u'\\');
  HalProcessInformation info;
  if (!hal.StartProcess(u"wceload.exe", u"/noui \"" + devicePath + u"\"", 0x20000, &info)) {
    LogInvokeError(u"wceload.exe", hal.GetLastError());
    return false;
  }
  info.Close();
  // True means that the tool was started, not that the package is installed.
  return true;
}

namespace {
constexpr char16_t kPoliciesKey[] = u"\\Security\\Policies\\Policies";
constexpr char16_t kInstallPolicy[] = u"0000101A";
}  // namespace

DeviceSecurityPolicyScope::DeviceSecurityPolicyScope(HalAccess& hal, int targetPlatform) : m_hal(hal) {
  if (targetPlatform != kPlatformWm6) return;
  uint32_t value = 1;
  // A failed read and any value other than 0 both leave m_changed false, so the destructor then
  // writes nothing.
  if (!m_hal.ReadRegistryDwordValue(kHalKeyLocalMachine, kPoliciesKey, kRegViewDefault, kInstallPolicy, &value) || value != 0) return;
  // Set only when the write succeeded, so only a change made here is undone. The HalAccess is held
  // by reference and must outlive the scope.
  m_changed = m_hal.WriteRegistryDwordValue(kHalKeyLocalMachine, kPoliciesKey, kRegViewDefault, kInstallPolicy, 1);
}

DeviceSecurityPolicyScope::~DeviceSecurityPolicyScope() {
  if (m_changed) m_hal.WriteRegistryDwordValue(kHalKeyLocalMachine, kPoliciesKey, kRegViewDefault, kInstallPolicy, 0);
}

void ApplyControllerSettings(HalAccess& hal) {
  int32_t type = 0;
  hal.GetDeviceType(&type, false);
  // These three device types keep their settings entirely.
  if (type == 15 || type == 16 || type == 17) return;
  const CQvsStringW gwe = u"System\\GWE";
  bool empty = true;
  if (!hal.RegKeyIsEmpty(kHalKeyLocalMachine, gwe, kRegViewDefault, &empty) || empty) return;
  if (type == 5) {
    uint32_t animate = 0;
    if (hal.ReadRegistryDwordValue(kHalKeyLocalMachine, gwe, kRegViewDefault, u"Animate", &animate) && animate != 0)
      hal.WriteRegistryDwordValue(kHalKeyLocalMachine, gwe, kRegViewDefault, u"Animate", 0);
  } else {
    int kit = 0;
    uint32_t major = 0, minor = 0, servicePack = 0;
    bool server = false;
    CQvsStringW aku;
    if (hal.GetOSVersion(&major, &minor, &servicePack, &server) && major == 5 && minor == 2 &&
        hal.ReadRegistryStringValue(kHalKeyLocalMachine, u"System\\Versions", kRegViewDefault, u"Aku", &aku) &&
        aku.GetLength() >= 2) {
      // The second character of the string decides: ".1.4" would give 61 and ".5.0" 65, anything
      // else 0. The length test before it keeps the index in range.
      kit = aku[1] == u'1' ? 61 : aku[1] == u'5' ? 65 : 0;
    }
    if (kit == 61 || kit == 65) {
      for (const char16_t* name : {u"cxVScr", u"cyHScr"}) {
        uint32_t value = 0;
        // Raises small values only: 13 becomes 20, 26 stays, and a value that does not exist is
        // not created.
        if (hal.ReadRegistryDwordValue(kHalKeyLocalMachine, gwe, kRegViewDefault, name, &value) && value < 20)
          hal.WriteRegistryDwordValue(kHalKeyLocalMachine, gwe, kRegViewDefault, name, 20);
      }
    }
  }
  HalKey key = 0;
  if (!hal.RegOpenKey(kHalKeyLocalMachine, gwe, kRegViewDefault, kRegModeWrite, &key)) return;
  uint8_t colours[256] = {};
  uint32_t valueType = 0, size = sizeof colours;
  // The size goes in as the buffer's capacity and comes back as the bytes read. More than 115
  // bytes means at least 29 whole entries of four bytes, well past index 17, the highest in the
  // table.
  if (hal.RegQueryValue(key, u"SysColor", &valueType, colours, &size) && size > 115) {
    const struct {
      int index;
      uint32_t colour;
    } table[] = {{0, 0x808080}, {15, 0x808080}, {13, 0x0A92DF}, {14, 0xFFFFFF}, {17, type == 5 ? 0x808080u : 0xC0C0C0u},
                 {8, 0x515151}};
    bool changed = false;
    for (const auto& entry : table) {
      uint8_t* at = colours + entry.index * 4;
      // Entries are stored low byte first: index 13 starts at byte 52, and 0x0A92DF is kept there
      // as DF 92 0A 00.
      const uint32_t current = at[0] | (at[1] << 8) | (at[2] << 16) | (static_cast<uint32_t>(at[3]) << 24);
      if (current == entry.colour) continue;
      for (int b = 0; b < 4; ++b) at[b] = static_cast<uint8_t>(entry.colour >> (8 * b));
      changed = true;
    }
    // Written back with the type and size that were read, so entries outside the table keep their
    // bytes; nothing is written when all colours already match.
    if (changed) hal.RegSetValue(key, u"SysColor", valueType, colours, size);
  }
  hal.RegCloseKey(key);
}

}  // namespace instlogic
