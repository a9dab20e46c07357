// The folders the library and its programs work in, computed once per process, and the rotation of
// numbered files.
//
// Folder texts use "/" as separator and have no trailing separator. The special folders come from
// the platform layer: the user's application data is the XDG data folder, the shared data folder
// lies in the common application-data folder under the system root, and the documents folder is
// the XDG documents folder. A file "qvs_dir.ini" in the program folder can redirect four of them:
//   [Directories]
//   User=<application-data folder>
//   Documents=<documents folder>
//   Geoids=<geoids folder>
//   Geo=<geo folder>
#pragma once

#include <cstdint>
#include <mutex>

#include "qvs_string.h"

class CQvsDirs {
 public:
  using CQvsStringW = qvs_text::CQvsStringW;

  // The process-wide folders, built on first use from the library's own file.
  static CQvsDirs& Instance();

  // Folder getters of the process-wide instance (each builds it on first use). The forms with an
  // out text fill it and return it.
  static CQvsStringW GetModulePath();  // program folder + "/" + the executable's file name
  static CQvsStringW GetProgramDir();  // the folder of the file that holds this library
  static CQvsStringW GetAppDataDir();  // XDG data folder + "/Halcyra Installer", or the override
  static CQvsStringW GetDocumentsDir();  // documents folder + the program folder's last component
  static const CQvsStringW& GetModulePath(CQvsStringW& out);
  static const CQvsStringW& GetProgramDir(CQvsStringW& out);
  static const CQvsStringW& GetDocumentsDir(CQvsStringW& out);

  // Computes every folder for a library file at `libraryPath`, as the first use does for the
  // real one, reading the overrides of "qvs_dir.ini" beside it.
  explicit CQvsDirs(const CQvsStringW& libraryPath);
  virtual ~CQvsDirs() = default;
  CQvsDirs(const CQvsDirs&) = delete;
  CQvsDirs& operator=(const CQvsDirs&) = delete;

  // Let a program move the folders after start-up. `which` 1 sets the saved copy, any other value
  // the current folder.
  virtual void SetDocumentsDir(const CQvsStringW& path, int which);
  virtual void SetAppDataDir(const CQvsStringW& path, int which);
  // Also computes the geoids and geo folders and the module path again.
  virtual void SetProgramDir(const CQvsStringW& path, int which);
  // The documents folder becomes its saved copy again.
  virtual void RestoreDocumentsDir();
  virtual void SetGeoDir(const CQvsStringW& path);
  virtual void SetGeoidsDir(const CQvsStringW& path);

  // The folders of this object.
  CQvsStringW ModulePath() const;
  CQvsStringW ProgramDir() const;
  CQvsStringW AppDataDir() const;
  CQvsStringW SharedDataDir() const;
  CQvsStringW DocumentsDir() const;
  CQvsStringW GeoidsDir() const;
  CQvsStringW GeoDir() const;
  CQvsStringW SavedDocumentsDir() const;
  CQvsStringW SavedAppDataDir() const;
  CQvsStringW SavedProgramDir() const;

 private:
  void LoadOverrides();
  void UpdateDerivedDirs();

  mutable std::mutex m_lock;
  CQvsStringW m_modulePath;
  CQvsStringW m_programDir;
  CQvsStringW m_appDataDir;
  CQvsStringW m_sharedDataDir;
  CQvsStringW m_documentsDir;
  CQvsStringW m_geoidsDir;
  CQvsStringW m_geoDir;
  CQvsStringW m_savedDocumentsDir;
  CQvsStringW m_savedAppDataDir;
  CQvsStringW m_savedProgramDir;
};

namespace qvs_fs {

using qvs_text::CQvsStringW;

// The full path of a loaded library (null: the process's executable), "/" separators; "" when
// unknown.
CQvsStringW GetModuleFilePath(void* module);
// The full path of the file that holds this library.
CQvsStringW GetLibraryFilePath();
// The executable's file name; "" when unknown.
CQvsStringW GetExeFileName();
// The user's application-data folder (XDG data folder) + `name` from its last separator on.
CQvsStringW GetUserAppDataFolder(const CQvsStringW& name);
// The common application-data folder + "/Halcyra".
CQvsStringW GetSharedDataFolder();
// The user's documents folder + the program folder's last component ("/Halcyra Devedu"). A
// documents folder on the network (a path that begins with two separators) gives way to the local
// default, "<home>/Documents".
CQvsStringW GetDocumentsFolder(const CQvsStringW& programFolder);
// shared + "/geoids" when that is a folder, else program + "/geoids".
CQvsStringW GetGeoidsFolder(const CQvsStringW& programFolder, const CQvsStringW& sharedFolder);
// shared + "/geo/4.0" when that is a folder, else program + "/geo".
CQvsStringW GetGeoFolder(const CQvsStringW& programFolder, const CQvsStringW& sharedFolder);

}  // namespace qvs_fs

// Numbered files that rotate: "<folder>/<base><n><suffix>" with n running 1..count and then again
// from 1. The last number is kept in "<folder>/<base>.seq.ini" as bare decimal text.
class CQvsFileSequence {
 public:
  CQvsFileSequence(const qvs_text::CQvsStringW& folder, const qvs_text::CQvsStringW& baseName,
                   const qvs_text::CQvsStringW& suffix, uint32_t count);

  // The next file name; stores its number. A missing or unreadable counter starts at 1; a count
  // of 0 always gives 1. Two processes sharing one counter can draw the same number.
  qvs_text::CQvsStringW GetNextPath();

 private:
  qvs_text::CQvsStringW m_folder;
  qvs_text::CQvsStringW m_baseName;
  qvs_text::CQvsStringW m_suffix;
  uint32_t m_count;
};

// The double whose 64 bits are all set (a NaN).
double QvsInvalidDouble();
