// Placing a payload's folders and files on the installation target.
//
// A file is written beside its destination ("<name>.hcy-new") and renamed over it once complete,
// so a file already there stays whole until its replacement is. The installation engine stages
// every file of the run that way and puts them in place together once all are written, each
// change recorded in the run's journal (StagedPlacement); a temporary folder (a redistributable,
// a custom action) gets each file in place at once (TargetPlacement).
//
// A file whose content begins as a program does (the ELF magic, or "#!") is made runnable by
// everyone who may read it; other files keep the mode they are created with.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "HalAccess.h"
#include "InstallJournal.h"
#include "InstalledFeatureRecorder.h"
#include "PayloadWriter.h"
#include "SharedDllHook.h"

namespace instlogic {

// Recognises a program by the first bytes written to a file.
class RunnableContentTest {
 public:
  void Reset() { m_head.clear(); }
  void Add(uint32_t count, const uint8_t* bytes);
  bool IsRunnable() const;

 private:
  std::string m_head;
};

// One file written beside its destination ("<name>.hcy-new"): made runnable when its content is a
// program, readable by everyone when its item says so, and deleted again unless written whole.
class SiblingFile {
 public:
  explicit SiblingFile(Ref<HalAccess> hal) : m_hal(std::move(hal)) {}
  ~SiblingFile() { Abort(); }
  SiblingFile(const SiblingFile&) = delete;
  SiblingFile& operator=(const SiblingFile&) = delete;
  // Starts the sibling of `path`; one still being written is abandoned first.
  bool Open(const ContentNode& node, const CQvsStringW& path);
  bool Write(uint32_t count, const uint8_t* bytes);
  // True when the sibling is whole and closed; otherwise it is deleted.
  bool Close();
  // Abandons the sibling being written (it is deleted).
  void Abort();
  // The destination of the sibling last opened.
  const CQvsStringW& GetPath() const { return m_path; }

 private:
  Ref<HalAccess> m_hal;
  HalHandle m_handle = kHalNoHandle;
  CQvsStringW m_path;
  bool m_forEveryone = false;
  bool m_failed = false;
  RunnableContentTest m_runnable;
};

// The engine's stage: each file is written beside its destination, and PlaceAll puts them all in
// place; the journal records each sibling, folder and placement before it is made.
class StagedPlacement : public PayloadOutput {
 public:
  StagedPlacement(Ref<HalAccess> hal, InstallJournal& journal) : m_hal(std::move(hal)), m_journal(journal) {}
  ~StagedPlacement() override;
  bool CreateFolder(const ContentNode& node, const CQvsStringW& path) override;
  bool CreateFile(const ContentNode& node, const CQvsStringW& path) override;
  bool Write(uint32_t count, const uint8_t* bytes) override;
  bool Close() override;
  // Moves the file aside (deleted at the commit, put back by a rollback).
  bool RemoveFile(const CQvsStringW& path) override { return m_journal.RemoveFile(path); }
  // Abandons the file being written (its sibling is deleted).
  void Abort();
  // Puts every written file in place, in the order written; false at the first that cannot be
  // placed (the journal's rollback undoes the others).
  bool PlaceAll();

 private:
  Ref<HalAccess> m_hal;
  InstallJournal& m_journal;
  SiblingFile m_file{m_hal};
  std::vector<CQvsStringW> m_written;
  std::set<std::u16string> m_writtenSet;
};

// The stage that really creates folders and writes files on the target, with the record of what
// it changed for the rollback.
class TargetPlacement : public PayloadOutput {
 public:
  explicit TargetPlacement(Ref<HalAccess> hal) : m_hal(std::move(hal)) {}
  ~TargetPlacement() override;
  bool CreateFolder(const ContentNode& node, const CQvsStringW& path) override;
  bool CreateFile(const ContentNode& node, const CQvsStringW& path) override;
  bool Write(uint32_t count, const uint8_t* bytes) override;
  bool Close() override;
  // Takes a file the package does not list out of the way: kept as "<name>.hcy-old" until the
  // run commits (a rollback puts it back).
  bool RemoveFile(const CQvsStringW& path) override;
  // Abandons the file being written (its sibling is deleted).
  void Abort();
  // Undoes everything since the last commit: earlier files come back, new files and new folders
  // go. Newest first.
  void Rollback();
  // Drops the kept earlier files.
  void Commit();

 private:
  struct Change {
    CQvsStringW path;
    bool folder;
    bool hadPrior;
  };
  Ref<HalAccess> m_hal;
  SiblingFile m_file{m_hal};
  std::vector<Change> m_changes;
};

// The item flag of a folder whose files the package does not list are removed.
inline constexpr int kFolderFlagRemoveUnknown = 0x4;
// The language settings file a language pack writes.
inline constexpr char16_t kLanguageIniName[] = u"lng.ini";

// True for a source that names a local file: not empty and not an "http://" address (any case).
bool IsLocalSource(const CQvsStringW& source);

// Between the payload writer and the target: checks for cancellation, records every folder and
// file for the installed-product log and counts the bytes for the progress. A folder flagged 4
// loses the files it holds that the package does not list; a file whose item names a local
// source is copied from there; a language pack first writes "lng.ini" naming the file it places.
class FilePlacer : public PayloadOutput {
 public:
  using Progress = std::function<void(const CQvsStringW& item, uint64_t bytes)>;
  FilePlacer(PayloadOutput& next, InstalledFeatureRecorder& recorder, const Ref<Feature>& feature,
             const std::atomic<bool>& cancelled, Progress progress);
  bool CreateFolder(const ContentNode& node, const CQvsStringW& path) override;
  bool CreateFile(const ContentNode& node, const CQvsStringW& path) override;
  bool Write(uint32_t count, const uint8_t* bytes) override;
  bool Close() override;
  // The hook told of every file (not owned); none by default.
  void SetHook(FileHook* hook) { m_hook = hook; }
  // The target (its folders listed for flag 4, its files' write access checked) and the
  // computer the installer runs on (local sources are read there).
  void SetSystems(Ref<HalAccess> halOut, Ref<HalAccess> halIn);
  // A language pack: "lng.ini" is written in `folder` (beside each file when empty) before
  // every file, naming it (left empty for English, language 1033).
  void SetLanguagePack(uint16_t languageId, const CQvsStringW& folder);
  // False once the target refused writing an existing file.
  bool IsAccessOk() const { return m_accessOk; }

 private:
  void RemoveUnknownFiles(const ContentNode& folder, const CQvsStringW& path);
  bool WriteLanguageIni(const CQvsStringW& filePath);
  bool CopyLocalSource(const CQvsStringW& source);

  PayloadOutput& m_next;
  FileHook* m_hook = nullptr;
  InstalledFeatureRecorder& m_recorder;
  const std::atomic<bool>& m_cancelled;
  Progress m_progress;
  CQvsStringW m_path;
  uint64_t m_fileBytes = 0;
  Ref<HalAccess> m_halOut;
  Ref<HalAccess> m_halIn;
  bool m_languagePack = false;
  uint16_t m_languageId = 0;
  CQvsStringW m_languageIniFolder;
  bool m_accessOk = true;
};

// Places a feature whose items name local files (source kind 6): each folder is made and each
// file copied from its source through the placer. False at the first failure.
bool PlaceLocalContent(const Feature& feature, const InstallTarget& target, PayloadOutput& placer);

}  // namespace instlogic
