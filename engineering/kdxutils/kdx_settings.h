// The program's engineering settings and folders.
//
// Settings live in section "Settings" of "<XDG config>/halcyra/EngineeringSettings.ini" (UTF-8,
// written whole through a temporary sibling by the settings store's file, shared/hvfutils). They
// are read on first use; LoadSystemSettings reads them again and SaveSystemSettings writes them.
// Intervals are minutes. Folders are UTF-16 POSIX paths; those that say so end with '/'.
#pragma once

#include <cstdint>
#include <string>

namespace kdx {

// Reads the settings file; false when there is none (the defaults are in force then).
bool LoadSystemSettings();
// Writes every setting; false when the file could not be written.
bool SaveSystemSettings();

// Timer settings (defaults: reminder on every 10 minutes, automatic save on every 5 minutes).
int GetAutoSaveFlag();
int GetAutoSaveInterval();
void SetAutoSaveFlag(int flag);
void SetAutoSaveInterval(int minutes);
int GetDefaultAutoSaveInterval();
int GetAutoActualSaveFlag();
void SetAutoActualSaveFlag(int flag);
int GetDefaultAutoActualSaveInterval();
void SetDefaultAutoActualSaveInterval(int minutes);

// The background colours of the survey and drawing views (0x00BBGGRR; defaults white and
// black).
std::uint32_t GetSurveyViewBackColourRGB();
void SetSurveyViewBackColourRGB(std::uint32_t colour);
std::uint32_t GetDrawingViewBackColourRGB();
void SetDrawingViewBackColourRGB(std::uint32_t colour);

// Job settings of the program (defaults: copy before save off, maximise on, new jobs without
// the default job).
int GetCopyBeforeSaveFlag();
void SetCopyBeforeSaveFlag(int flag);
int GetMaximizeWindowFlag();
void SetMaximizeWindowFlag(int flag);
int GetNewJobWithTemplateFlag();
void SetNewJobWithTemplateFlag(int flag);

// First-run and wizard flags (default 0).
int GetFirstTimeUserFlag();
void SetFirstTimeUserFlag(int flag);
int GetStartupDialogFlag();
void SetStartupDialogFlag(int flag);
int GetUseProjectWizardFlag();
void SetUseProjectWizardFlag(int flag);
int GetUseProgramSetupWizardFlag();
void SetUseProgramSetupWizardFlag(int flag);

// Reports in an editor of the user's choice (default 0: they open in the program), and the name
// of the value of the program's profile that holds that editor's path ("PreferredReportEditor").
int GetUsePreferredReportEditorFlag();
void SetUsePreferredReportEditorFlag(int flag);
std::u16string GetPreferredReportEditorRegKey();

// Folders.
// The program's folder (where the executable and its resources lie), ending with '/'.
std::u16string GetStartPathName();
// The per-user temporary folder (platform/paths), ending with '/'.
std::u16string GetTempDir(bool create = false);
// The program's data folder "<XDG data>/halcyra/HalcyraOffice/", ending with '/'; created when
// `create`.
std::u16string GetDataDir(bool create = false);
// The folder of the job libraries: the data folder's "Library", without a final '/'.
std::u16string GetLibraryDir(bool create = false);
// The folder last used to open or save a job when it still exists, else the documents folder.
std::u16string GetInitialOpenSaveJobDir();
void SetLastOpenSaveJobDir(const std::u16string& folder);
// The command list of the command aliases: "CommandAliases.txt" in the program's folder.
std::u16string GetCommandSettingsPathName();
// The same per kind of file ("" is a kind of its own).
std::u16string GetInitialOpenDir(const std::u16string& kind);
void SetLastOpenDir(const std::u16string& path, const std::u16string& kind);

// Any other setting of section "Settings" by key, as text (empty when unset).
std::u16string GetSettingText(const std::u16string& key);
void SetSettingText(const std::u16string& key, const std::u16string& value);

// Forgets what was read, so that the next call reads the file again (tests).
void ResetSystemSettingsForTesting();

}  // namespace kdx
