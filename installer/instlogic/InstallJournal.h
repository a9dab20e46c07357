// The journal of a run that changes the target: "InstallJournal.txt" beside the installed-product
// log, written before the first change and kept until the run has finished.
//
// Every change of an install, upgrade or uninstall is recorded before it is made, with what it
// replaces: a placed file is written beside its destination ("<name>.hcy-new") and the file it
// replaces is kept as "<name>.hcy-old"; a removed file is moved aside as "<name>.hcy-old"; a
// registry value or key is recorded with its earlier state. The commit record follows once the
// new installed-product log is in place. A run that dies before it is rolled back by the next
// run, one that dies after it is finished: either way the target holds the whole of one version.
//
// The file is UTF-8 text, one record a line, fields separated by tabs (a tab, line end or
// backslash inside a field is written "\t", "\n", "\\"); an unterminated last line is a record
// that was never acted on. The running installer holds the journal open, denying others to write
// it, so that no other run mistakes it for one left behind.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "HalAccess.h"
#include "InstTypes.h"

namespace instlogic {

inline constexpr char16_t kJournalFileName[] = u"InstallJournal.txt";
// The sibling a file is written to before it is put in place, and the one that keeps what a run
// replaced or removed until it commits.
inline constexpr const char16_t* kNewSuffix = u".hcy-new";
inline constexpr const char16_t* kOldSuffix = u".hcy-old";

// Which system a recorded path lies on: the installation target, or the computer the installer
// runs on.
enum JournalSide : char { kSideTarget = 'o', kSideLocal = 'i' };

// What became of a journal a run left behind.
enum JournalRecovery : int {
  kJournalNone = 0,        // there was none
  kJournalRolledBack = 1,  // its run had not committed: everything it changed is back
  kJournalFinished = 2,    // its run had committed: what it left to do after that is done
  kJournalBusy = 3,        // a running installer holds it
  kJournalFailed = 4,      // it could not be read or acted on
};

class InstallJournal {
 public:
  InstallJournal(Ref<HalAccess> target, Ref<HalAccess> local);
  // An open journal that was neither finished nor rolled back is closed and left for the next run.
  ~InstallJournal();
  InstallJournal(const InstallJournal&) = delete;
  InstallJournal& operator=(const InstallJournal&) = delete;

  // Creates the product data folder when it is missing (its new levels are recorded) and the
  // journal in it, synced. `kind` names the run ("install", "uninstall"). False when the journal
  // cannot be written: the run must then change nothing.
  bool Begin(const CQvsStringW& productDataFolder, const char16_t* kind);
  bool IsOpen() const { return m_handle != kHalNoHandle; }
  const CQvsStringW& GetPath() const { return m_path; }

  // --- Changes, each recorded before it is made ---

  // Creates the folder and every missing parent, each recorded (removed again on rollback when
  // empty). True when the folder exists afterwards.
  bool CreateFolder(const CQvsStringW& path, JournalSide side = kSideTarget);
  // `path` + ".hcy-new" is about to be written; a rollback deletes it.
  bool NoteSibling(const CQvsStringW& path, JournalSide side = kSideTarget);
  // Puts the finished sibling `path` + ".hcy-new" in the place of `path`; a file already there is
  // kept as "<path>.hcy-old" until the commit. False when either move fails.
  bool PlaceSibling(const CQvsStringW& path, JournalSide side = kSideTarget);
  // Moves a file at `path` aside before the caller writes a new one there by other means; a
  // rollback brings it back, or deletes the new file when there was none. A path saved before in
  // this run is not moved again. False when an existing file cannot be moved.
  bool SaveBeforeWrite(const CQvsStringW& path, JournalSide side = kSideTarget);
  // Moves the file aside; it is deleted after the commit, or put back by a rollback. True when
  // nothing is at the path; false when it cannot be moved (in use, a folder that refuses changes).
  bool RemoveFile(const CQvsStringW& path, JournalSide side = kSideTarget);
  // The earlier state of a registry value about to be set or deleted (`existed` false: none).
  bool RecordRegistryValue(HalKey root, const CQvsStringW& key, int view, const CQvsStringW& name, bool existed,
                           uint32_t type, const std::vector<uint8_t>& data);
  // A key about to be created, and one about to be deleted (its values are recorded first).
  bool RecordKeyCreated(HalKey root, const CQvsStringW& key, int view);
  bool RecordKeyDeleted(HalKey root, const CQvsStringW& key, int view);

  // --- What the run does after its commit (also done by a run that finishes it) ---

  bool AfterCommitDelete(const CQvsStringW& path, JournalSide side = kSideTarget);
  bool AfterCommitDeleteTree(const CQvsStringW& path, JournalSide side = kSideTarget);
  // Removed when empty, in the order recorded.
  bool AfterCommitRemoveFolder(const CQvsStringW& path, JournalSide side = kSideTarget);

  // The commit record, synced: from here on the run is finished rather than rolled back.
  bool Commit();
  // Deletes what the commit made obsolete, does what was left for after it, and deletes the
  // journal. False when something could not be deleted (it was logged).
  bool Finish();
  // Undoes every recorded change, newest first, and deletes the journal.
  void Rollback();

  // Rolls back or finishes the journal a run left in the product data folder. `localChanged`
  // (may be null) tells whether it held changes of files on this computer outside the target
  // (file associations, whose databases are then rebuilt).
  static JournalRecovery Recover(const Ref<HalAccess>& target, const Ref<HalAccess>& local,
                                 const CQvsStringW& productDataFolder, bool* localChanged = nullptr);
  // Whether a journal lies in the folder (held by a running installer or left behind).
  static bool Exists(HalAccess& target, const CQvsStringW& productDataFolder);

  // How many steps the runs of this process have taken through journals (records written and
  // cleanup actions). With the environment variable HALCYRA_INSTALLER_KILL_AT_STEP set to N the
  // process ends itself with SIGKILL at step N, so that tests can stop a run at every point.
  static uint64_t GetStepCount();

  struct Record {
    std::string verb;
    std::vector<std::u16string> fields;
  };

 private:
  bool Append(const std::string& verb, const std::vector<std::u16string>& fields);
  HalAccess& Side(char side) const { return side == kSideLocal ? *m_local : *m_target; }
  void Close();
  // Acting on the records of a journal read back.
  void Undo(const std::vector<Record>& records);
  bool Cleanup(const std::vector<Record>& records);
  void DeleteJournalAndHome(const std::vector<Record>& records, bool rolledBack);

  Ref<HalAccess> m_target;
  Ref<HalAccess> m_local;
  std::mutex m_lock;
  CQvsStringW m_folder;
  CQvsStringW m_path;
  HalHandle m_handle = kHalNoHandle;
  bool m_committed = false;
  std::vector<Record> m_records;          // what was written, for the run's own finish or rollback
  std::set<std::u16string> m_saved;       // side + path of files already moved aside in this run
};

// One record as a journal line (without its line end), and back; false for a line that is no
// record.
std::string FormatJournalRecord(const InstallJournal::Record& record);
bool ParseJournalRecord(const std::string& line, InstallJournal::Record* record);

}  // namespace instlogic
