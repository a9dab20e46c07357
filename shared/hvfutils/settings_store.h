// The settings store: one ini file of user settings per program, addressed by numeric setting ids.
//
// A fixed table maps each id (1 to 2061; not every id in that range has a key) to a section and a
// key of the file "<GetFieldSettingsDir()>/Halcyra_Field.ini". The store reads the file once,
// keeps it in memory and writes it back whole (UTF-8 with a byte-order mark, through a temporary
// sibling) on Save, on a change with the save flag, and when the process ends with changes not
// yet written (an unchanged store leaves the file as it is). Numbers are
// written in the "C" locale. Changes another process makes to the file after the store has read
// it are not seen, and the store's next write replaces them.
//
// Any id can be read or written through any of the five value families. Get gives the default
// when the key is absent or its text does not convert; TryGet is true only when the key is present
// and its text converts (a stored 0 is a value, not an absent one).
//
// Not thread-safe: meant for the user-interface thread.
#pragma once

#include <cstdint>

#include "qvs_ini.h"
#include "qvs_string.h"

class SettingsStoreBase {
 public:
  using CQvsStringW = qvs_text::CQvsStringW;

  // Set: true when the id is valid and has a key; the value is then stored in memory and, with
  // `save`, the file is written: a failed write gives false (the value stays in memory).
  // Get: the out value receives the default first; true when the id is valid and has a key.
  // TryGet: true when the key is present and converts; the out value is written only then.
  virtual bool SetUInt(int id, uint32_t value, bool save) = 0;
  virtual bool GetUInt(int id, uint32_t& value, uint32_t defaultValue) = 0;
  virtual bool TryGetUInt(int id, uint32_t& value) = 0;
  virtual bool SetInt(int id, int value, bool save) = 0;
  virtual bool GetInt(int id, int& value, int defaultValue) = 0;
  virtual bool TryGetInt(int id, int& value) = 0;
  virtual bool SetInt64(int id, int64_t value, bool save) = 0;
  virtual bool GetInt64(int id, int64_t& value, int64_t defaultValue) = 0;
  virtual bool TryGetInt64(int id, int64_t& value) = 0;
  virtual bool SetDouble(int id, double value, bool save) = 0;
  virtual bool GetDouble(int id, double& value, double defaultValue) = 0;
  virtual bool TryGetDouble(int id, double& value) = 0;
  virtual bool SetString(int id, const CQvsStringW& value, bool save) = 0;
  virtual bool GetString(int id, CQvsStringW& value, const CQvsStringW& defaultValue) = 0;
  virtual bool TryGetString(int id, CQvsStringW& value) = 0;
  // Removes the key (a section left empty goes too); with `save` the file is written, and a failed
  // write gives false.
  virtual bool Remove(int id, bool save) = 0;
  // Writes the file; false when that failed.
  virtual bool Save() = 0;
  virtual ~SettingsStoreBase() = default;
};

// The file behind the store: its path and its whole text in memory.
class SettingsFile {
 public:
  explicit SettingsFile(const qvs_text::CQvsStringW& path) : m_path(path) {}
  // Reads the file; a missing or unreadable file leaves the memory empty.
  void Load();
  // Writes the file whole; false on failure (logged).
  bool Save();
  // Notes a change in memory that the file does not hold yet.
  void MarkChanged() { m_changed = true; }
  // Writes the file when memory holds changes it does not have.
  void SaveIfChanged() {
    if (m_changed) Save();
  }
  bool HasKey(const qvs_text::CQvsStringW& section, const qvs_text::CQvsStringW& key) const;
  CQvsIniFile& Ini() { return m_ini; }
  const qvs_text::CQvsStringW& Path() const { return m_path; }

 private:
  qvs_text::CQvsStringW m_path;
  CQvsIniFile m_ini;
  bool m_changed = false;
};

class SettingsStore : public SettingsStoreBase {
 public:
  // The process-wide store, reading its file on the first call; written at process exit.
  static SettingsStore& Instance();

  // A store over the file at `path` (read now). The process-wide one uses the settings folder.
  explicit SettingsStore(const CQvsStringW& path);
  // Writes the file (a failure is logged).
  ~SettingsStore() override;
  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  bool SetUInt(int id, uint32_t value, bool save) override;
  bool GetUInt(int id, uint32_t& value, uint32_t defaultValue) override;
  bool TryGetUInt(int id, uint32_t& value) override;
  bool SetInt(int id, int value, bool save) override;
  bool GetInt(int id, int& value, int defaultValue) override;
  bool TryGetInt(int id, int& value) override;
  bool SetInt64(int id, int64_t value, bool save) override;
  bool GetInt64(int id, int64_t& value, int64_t defaultValue) override;
  bool TryGetInt64(int id, int64_t& value) override;
  bool SetDouble(int id, double value, bool save) override;
  bool GetDouble(int id, double& value, double defaultValue) override;
  bool TryGetDouble(int id, double& value) override;
  bool SetString(int id, const CQvsStringW& value, bool save) override;
  bool GetString(int id, CQvsStringW& value, const CQvsStringW& defaultValue) override;
  bool TryGetString(int id, CQvsStringW& value) override;
  bool Remove(int id, bool save) override;
  bool Save() override;

  // True for ids 1 to 2061; otherwise a failed check and false.
  static bool IsValidId(int id);
  // The section and key of an id; a failed check and false for an id without a key.
  static bool GetSettingKey(int id, CQvsStringW& section, CQvsStringW& key);

  const CQvsStringW& Path() const { return m_file.Path(); }

 private:
  bool Lookup(int id, CQvsStringW& section, CQvsStringW& key) const;
  template <typename T, typename Setter>
  bool SetValue(int id, const T& value, bool save, Setter setter);

  SettingsFile m_file;
};

// The folder of the settings file: the application-data folder followed by the hidden folder
// ".HalcyraField" (a leading dot is how a folder is hidden here). Created on the first call and
// cached for the life of the process; each call returns a copy.
qvs_text::CQvsStringW GetFieldSettingsDir();
