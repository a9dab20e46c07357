/*
 * Keeps the user's settings as text in one section of an INI file and works out the folders the
 * programs use. The typed accessors go through GetInt, GetText, SetInt and SetText, which share
 * one store behind one mutex; the file is read when the store is first needed. Setting a value
 * changes the data held by the store, and SaveSystemSettings has to be called to save it. The
 * last-used folders are settings as well, while the other folders come from the platform's paths.
 */
#include "kdx_settings.h"

#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <mutex>

#include "paths.h"
#include "resources.h"
#include "qvs_dirs.h"
#include "settings_store.h"
#include "utf.h"

namespace kdx {

namespace {

using qvs_text::CQvsStringW;
constexpr char16_t kSection[] = u"Settings";

struct Store {
  std::mutex lock;
  std::unique_ptr<SettingsFile> file;
};

Store& TheStore() {
  // Made on the first call, which C++ guarantees to happen once even with several threads, and
  // shared by the whole process.
  static Store store;
  return store;
}

std::u16string FilePath() {
  return platform::text::U16(platform::paths::XdgBaseFolder(platform::paths::XdgBase::kConfig) +
                             "/halcyra/EngineeringSettings.ini");
}

// The file, read on first use. Call with the lock held.
SettingsFile& File(Store& store) {
  // A null pointer means "not read yet"; resetting it elsewhere makes the next access read the
  // file again.
  if (!store.file) {
    store.file = std::make_unique<SettingsFile>(CQvsStringW(FilePath()));
    store.file->Load();
  }
  return *store.file;
}

int GetInt(const char16_t* key, int fallback) {
  Store& store = TheStore();
  std::lock_guard lock(store.lock);
  CQvsStringW text = File(store).Ini().GetString(kSection, key, u"");
  // A missing key and an empty value look the same here, and both give the fallback.
  if (text.GetLength() == 0) return fallback;
  try {
    // stoi throws when the text does not start with a number or the number does not fit an int,
    // and the fallback is used then. It stops at the first character after the number, so "10 min"
    // reads as 10.
    return std::stoi(platform::text::U8(text.View()));
  } catch (const std::exception&) {
    return fallback;
  }
}

std::u16string GetText(const std::u16string& key) {
  Store& store = TheStore();
  std::lock_guard lock(store.lock);
  return std::u16string(File(store).Ini().GetString(kSection, CQvsStringW(key), u"").View());
}

void SetText(const std::u16string& key, const std::u16string& value) {
  Store& store = TheStore();
  // The lock is taken here, so SetText and SetInt must not be called by code that already holds
  // it.
  std::lock_guard lock(store.lock);
  File(store).Ini().SetValue(kSection, CQvsStringW(key), CQvsStringW(value));
}

void SetInt(const char16_t* key, int value) { SetText(key, platform::text::U16(std::to_string(value))); }

bool IsFolder(const std::u16string& path) {
  struct stat st {};
  return !path.empty() && ::stat(platform::paths::ToPosixPath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::u16string WithSlash(std::u16string path) {
  // Either separator at the end is accepted; an empty path becomes "/".
  if (path.empty() || (path.back() != u'/' && path.back() != u'\\')) path += u'/';
  return path;
}

std::u16string MakeFolder(const std::u16string& path, bool create) {
  if (create) {
    std::error_code ec;
    // The error code keeps this from throwing. The path is returned whether or not the folder
    // could be made, so a caller that needs the folder has to check for it.
    std::filesystem::create_directories(platform::paths::ToPosixPath(path), ec);
  }
  return path;
}

}  // namespace

bool LoadSystemSettings() {
  Store& store = TheStore();
  std::lock_guard lock(store.lock);
  // Dropping the store forces a fresh read, and changes not yet saved are lost with it.
  store.file.reset();
  File(store);
  struct stat st {};
  // The answer tells whether something exists at the file's path, not whether its content could be
  // read.
  return ::stat(platform::paths::ToPosixPath(FilePath()).c_str(), &st) == 0;
}

bool SaveSystemSettings() {
  Store& store = TheStore();
  std::lock_guard lock(store.lock);
  std::error_code ec;
  // The folder may not exist yet when settings are first saved. A failure here is not reported by
  // itself; the answer is that of Save alone.
  std::filesystem::create_directories(std::filesystem::path(platform::text::U8(FilePath())).parent_path(), ec);
  return File(store).Save();
}

void ResetSystemSettingsForTesting() {
  Store& store = TheStore();
  std::lock_guard lock(store.lock);
  // Forgets the values without saving them; the next access reads the file again.
  store.file.reset();
}

std::u16string GetSettingText(const std::u16string& key) { return GetText(key); }
void SetSettingText(const std::u16string& key, const std::u16string& value) { SetText(key, value); }

int GetAutoSaveFlag() { return GetInt(u"AutoSaveFlag", 1); }
int GetAutoSaveInterval() { return GetInt(u"AutoSaveInterval", 10); }
void SetAutoSaveFlag(int flag) { SetInt(u"AutoSaveFlag", flag); }
void SetAutoSaveInterval(int minutes) { SetInt(u"AutoSaveInterval", minutes); }
// This default has a key of its own, so changing the interval in use leaves it alone.
int GetDefaultAutoSaveInterval() { return GetInt(u"DefaultAutoSaveInterval", 10); }
int GetAutoActualSaveFlag() { return GetInt(u"AutoActualSaveFlag", 1); }
void SetAutoActualSaveFlag(int flag) { SetInt(u"AutoActualSaveFlag", flag); }
int GetDefaultAutoActualSaveInterval() { return GetInt(u"DefaultAutoActualSaveInterval", 5); }
void SetDefaultAutoActualSaveInterval(int minutes) { SetInt(u"DefaultAutoActualSaveInterval", minutes); }
std::uint32_t GetSurveyViewBackColourRGB() { return static_cast<std::uint32_t>(GetInt(u"SurveyViewBackColour", 0xFFFFFF)); }
// The colour is stored as a signed number: 0xFFFFFF is written as 16777215 and 0xFF000000 as
// -16777216. The cast in the getter turns the negative number back into the same 32 bits.
void SetSurveyViewBackColourRGB(std::uint32_t colour) { SetInt(u"SurveyViewBackColour", static_cast<int>(colour)); }
std::uint32_t GetDrawingViewBackColourRGB() { return static_cast<std::uint32_t>(GetInt(u"DrawingViewBackColour", 0)); }
void SetDrawingViewBackColourRGB(std::uint32_t colour) { SetInt(u"DrawingViewBackColour", static_cast<int>(colour)); }
int GetCopyBeforeSaveFlag() { return GetInt(u"CopyBeforeSaveFlag", 0); }
void SetCopyBeforeSaveFlag(int flag) { SetInt(u"CopyBeforeSaveFlag", flag); }
int GetMaximizeWindowFlag() { return GetInt(u"MaximizeWindowFlag", 1); }
void SetMaximizeWindowFlag(int flag) { SetInt(u"MaximizeWindowFlag", flag); }
int GetNewJobWithTemplateFlag() { return GetInt(u"NewJobWithTemplateFlag", 0); }
void SetNewJobWithTemplateFlag(int flag) { SetInt(u"NewJobWithTemplateFlag", flag); }
int GetFirstTimeUserFlag() { return GetInt(u"FirstTimeUserFlag", 0); }
void SetFirstTimeUserFlag(int flag) { SetInt(u"FirstTimeUserFlag", flag); }
int GetStartupDialogFlag() { return GetInt(u"StartupDialogFlag", 0); }
void SetStartupDialogFlag(int flag) { SetInt(u"StartupDialogFlag", flag); }
int GetUseProjectWizardFlag() { return GetInt(u"UseProjectWizardFlag", 0); }
void SetUseProjectWizardFlag(int flag) { SetInt(u"UseProjectWizardFlag", flag); }
int GetUsePreferredReportEditorFlag() { return GetInt(u"UsePreferredReportEditorFlag", 0); }
void SetUsePreferredReportEditorFlag(int flag) { SetInt(u"UsePreferredReportEditorFlag", flag); }
// Gives the name of a key and not a value; nothing is read from the store.
std::u16string GetPreferredReportEditorRegKey() { return u"PreferredReportEditor"; }
int GetUseProgramSetupWizardFlag() { return GetInt(u"UseProgramSetupWizardFlag", 0); }
void SetUseProgramSetupWizardFlag(int flag) { SetInt(u"UseProgramSetupWizardFlag", flag); }

std::u16string GetStartPathName() { return WithSlash(std::u16string(CQvsDirs::GetProgramDir().View())); }

std::u16string GetCommandSettingsPathName() {
  // Shipped beside the program itself (where its resources lie).
  return platform::text::U16((platform::ui::ProgramFolder() / "CommandAliases.txt").string());
}

std::u16string GetTempDir(bool) {
  platform::paths::FolderResult temp = platform::paths::TempFolder();
  // The result is tested before the slash is added, since WithSlash would turn an empty path into
  // "/", the root folder.
  return temp ? WithSlash(platform::text::U16(temp.path)) : std::u16string();
}

std::u16string GetDataDir(bool create) {
  std::u16string folder =
      platform::text::U16(platform::paths::XdgBaseFolder(platform::paths::XdgBase::kData) + "/halcyra/HalcyraOffice/");
  return MakeFolder(folder, create);
}

// The data folder is asked for its path only, which already ends in a slash. It need not be made
// first, because create_directories also makes missing parents.
std::u16string GetLibraryDir(bool create) { return MakeFolder(GetDataDir(false) + u"Library", create); }

std::u16string GetInitialOpenSaveJobDir() { return GetInitialOpenDir(u"Job"); }
void SetLastOpenSaveJobDir(const std::u16string& folder) { SetLastOpenDir(folder, u"Job"); }

std::u16string GetInitialOpenDir(const std::u16string& kind) {
  // Each kind has its own key, such as "LastOpenDirJob". The remembered folder may have been
  // deleted since, so it is used only while it exists, and the documents folder takes its place
  // otherwise.
  std::u16string last = GetText(u"LastOpenDir" + kind);
  if (IsFolder(last)) return last;
  return platform::text::U16(platform::paths::UserFolderPath(platform::paths::UserFolder::kDocuments));
}

void SetLastOpenDir(const std::u16string& path, const std::u16string& kind) {
  // A file's path keeps its folder.
  std::u16string folder = path;
  // Anything that is not an existing folder is cut at its last separator, so "/data/jobs/a.kdx6"
  // is remembered as "/data/jobs". A bare file name leaves an empty text, for which
  // GetInitialOpenDir answers the documents folder.
  if (!IsFolder(folder)) {
    size_t slash = folder.find_last_of(u"/\\");
    folder = slash == std::u16string::npos ? std::u16string() : folder.substr(0, slash);
  }
  SetText(u"LastOpenDir" + kind, folder);
}

}  // namespace kdx
