/*
 * Records an installer's changes to files, folders and registry in a journal so that they can be
 * undone, or finished, even after the process dies. A change is written as one line before it is
 * made, and replaced or removed files are kept under a second name. The order is Begin, the
 * changes, Commit, then Finish; Rollback takes the place of the last two when something fails.
 * Undo walks the records backwards, while Cleanup walks them forwards and drops the kept copies.
 * Recover reads a journal left on disk and chooses between the two by whether it holds a commit
 * record.
 */
#include "InstallJournal.h"

#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "HalFileHelpers.h"
#include "InstallLogLines.h"
#include "PathHelpers.h"
#include "utf.h"

namespace instlogic {

namespace {

constexpr char kHeaderVerb[] = "journal";
constexpr char16_t kFormatVersion[] = u"1";

// Counted across the whole process, not per journal; recovery steps count as well.
std::atomic<uint64_t> g_steps{0};

// Read once and kept. A value that is unset or not wholly a number, such as "7x", gives 0, which
// never matches because the count starts at 1. secure_getenv also returns null when the process
// runs with raised privileges.
uint64_t KillStep() {
  static const uint64_t step = [] {
    const char* text = ::secure_getenv("HALCYRA_INSTALLER_KILL_AT_STEP");
    if (!text || !*text) return uint64_t{0};
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text, &end, 10);
    return end && *end == '\0' ? static_cast<uint64_t>(value) : uint64_t{0};
  }();
  return step;
}

// SIGKILL cannot be caught, so no destructor or cleanup runs and the journal stays as it was.
// Append calls this after its record is written and before the caller makes the change; Undo and
// Cleanup call it before each action.
void Step() {
  const uint64_t n = ++g_steps;
  if (n == KillStep()) ::kill(::getpid(), SIGKILL);
}

std::u16string U16(const CQvsStringW& text) { return std::u16string(text.View()); }
CQvsStringW W(const std::u16string& text) { return CQvsStringW(std::u16string_view(text)); }

std::u16string Hex(const uint8_t* bytes, size_t size) {
  static constexpr char16_t kDigits[] = u"0123456789abcdef";
  std::u16string out;
  for (size_t i = 0; i < size; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 15];
  }
  return out;
}

// Accepts both letter cases, although Hex writes lower case. Empty text is valid and gives no
// bytes; an odd length or any other character fails.
bool FromHex(const std::u16string& text, std::vector<uint8_t>* bytes) {
  bytes->clear();
  if (text.size() % 2) return false;
  const auto digit = [](char16_t c) {
    return c >= u'0' && c <= u'9' ? c - u'0' : c >= u'a' && c <= u'f' ? c - u'a' + 10 : c >= u'A' && c <= u'F' ? c - u'A' + 10 : -1;
  };
  for (size_t i = 0; i < text.size(); i += 2) {
    const int high = digit(text[i]), low = digit(text[i + 1]);
    if (high < 0 || low < 0) return false;
    bytes->push_back(static_cast<uint8_t>(high << 4 | low));
  }
  return true;
}

std::u16string Number(uint64_t value) {
  const std::string text = std::to_string(value);
  return std::u16string(text.begin(), text.end());
}

// Digits only: a sign, a blank or empty text fails and leaves *value untouched.
bool ToNumber(const std::u16string& text, uint64_t* value) {
  if (text.empty()) return false;
  uint64_t v = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return false;
    v = v * 10 + static_cast<uint64_t>(c - u'0');
  }
  *value = v;
  return true;
}

// Every level of `path` from the top, the path itself last.
std::vector<CQvsStringW> Levels(const CQvsStringW& path) {
  // "/opt/app/data" gives "/opt", "/opt/app" and "/opt/app/data". The scan starts at 1 so that a
  // leading separator does not yield an empty level.
  std::vector<CQvsStringW> levels;
  for (int i = 1; i < path.GetLength(); ++i) {
    if (path.GetAt(i) == u'/' || path.GetAt(i) == u'\\') levels.push_back(path.Left(i));
  }
  levels.push_back(path);
  return levels;
}

// True when `folder` is `inner` or one of its parents (separators read alike).
bool HoldsPath(const CQvsStringW& folder, const CQvsStringW& inner) {
  CQvsStringW a(folder), b(inner);
  a.Replace(u'\\', u'/');
  b.Replace(u'\\', u'/');
  while (a.GetLength() > 1 && a.GetAt(a.GetLength() - 1) == u'/') a.Delete(a.GetLength() - 1);
  // The separator test keeps "/opt/app" from holding "/opt/apple": the first 8 characters agree,
  // but the next one is 'l'.
  return b == a || (b.GetLength() > a.GetLength() && b.Left(a.GetLength()) == a && b.GetAt(a.GetLength()) == u'/');
}

void RestoreRegistryValue(HalAccess& hal, const InstallJournal::Record& r) {
  // value: root, view, key, name, existed, type, data
  uint64_t root = 0, view = 0, type = 0;
  std::vector<uint8_t> data;
  if (r.fields.size() < 7 || !ToNumber(r.fields[0], &root) || !ToNumber(r.fields[1], &view) || !ToNumber(r.fields[5], &type) ||
      !FromHex(r.fields[6], &data)) {
    return;
  }
  const CQvsStringW key = W(r.fields[2]), name = W(r.fields[3]);
  HalKey handle = 0;
  if (r.fields[4] == u"1") {
    // The key may have been deleted by the same run, so it is created and not just opened. In the
    // other branch a key that cannot be opened is left alone, as there is no value to take away.
    if (!hal.RegCreateKey(static_cast<HalKey>(root), key, static_cast<int>(view), &handle)) return;
    hal.RegSetValue(handle, name, static_cast<uint32_t>(type), data.data(), static_cast<uint32_t>(data.size()));
    hal.RegCloseKey(handle);
  } else if (hal.RegOpenKey(static_cast<HalKey>(root), key, static_cast<int>(view), kRegModeWrite, &handle)) {
    hal.RegDeleteValue(handle, name);
    hal.RegCloseKey(handle);
  }
}

}  // namespace

// A tab separates fields and a newline ends the record, so both are escaped inside fields, and the
// backslash too: a\b becomes a\\b. Working on single UTF-8 bytes is fine because these characters
// never occur inside a multi-byte sequence. The verb is written as it is and must contain none of
// them.
std::string FormatJournalRecord(const InstallJournal::Record& record) {
  std::string line = record.verb;
  for (const std::u16string& field : record.fields) {
    line += '\t';
    for (const char c : platform::text::Utf16ToUtf8(field)) {
      if (c == '\\') line += "\\\\";
      else if (c == '\t') line += "\\t";
      else if (c == '\n') line += "\\n";
      else line += c;
    }
  }
  return line;
}

// Reverses FormatJournalRecord. Empty fields are kept, so a line ending in a tab has one empty
// last field. An unknown escape, a backslash at the end or an empty verb fails and leaves the
// record empty.
bool ParseJournalRecord(const std::string& line, InstallJournal::Record* record) {
  record->verb.clear();
  record->fields.clear();
  std::vector<std::string> parts(1);
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '\t') {
      parts.emplace_back();
    } else if (c == '\\') {
      if (++i >= line.size()) return false;
      const char e = line[i];
      if (e == '\\') parts.back() += '\\';
      else if (e == 't') parts.back() += '\t';
      else if (e == 'n') parts.back() += '\n';
      else return false;
    } else {
      parts.back() += c;
    }
  }
  if (parts.front().empty()) return false;
  record->verb = parts.front();
  for (size_t i = 1; i < parts.size(); ++i) record->fields.push_back(platform::text::Utf8ToUtf16(parts[i]));
  return true;
}

InstallJournal::InstallJournal(Ref<HalAccess> target, Ref<HalAccess> local)
    : m_target(std::move(target)), m_local(std::move(local)) {}

// Only the handle is closed. A journal that was neither finished nor rolled back stays on disk for
// Recover.
InstallJournal::~InstallJournal() { Close(); }

uint64_t InstallJournal::GetStepCount() { return g_steps.load(); }

bool InstallJournal::Exists(HalAccess& target, const CQvsStringW& productDataFolder) {
  return target.Exists(JoinPath(productDataFolder, kJournalFileName), nullptr);
}

void InstallJournal::Close() {
  if (m_handle == kHalNoHandle) return;
  m_target->CloseFile(m_handle);
  m_handle = kHalNoHandle;
}

bool InstallJournal::Begin(const CQvsStringW& productDataFolder, const char16_t* kind) {
  if (IsOpen()) return false;
  m_folder = productDataFolder;
  m_path = JoinPath(productDataFolder, kJournalFileName);
  m_records.clear();
  m_saved.clear();
  m_committed = false;
  // Remembers just the levels missing before, since folders that were already there must survive a
  // rollback.
  std::vector<CQvsStringW> made;
  for (const CQvsStringW& level : Levels(productDataFolder)) {
    if (m_target->Exists(level, nullptr)) continue;
    if (!m_target->CreateDirectory(level)) break;
    made.push_back(level);
  }
  bool isFolder = false;
  if (!m_target->Exists(productDataFolder, &isFolder) || !isFolder) {
    WriteInstallLogBanner(u"Cannot create the product data folder " + productDataFolder);
    return false;
  }
  // Others may read it while this run holds it; nobody else may write it.
  bool created = false;
  m_handle = m_target->OpenFileWithFlags(m_path, kHalCreateNew | kHalAccessRead | kHalAccessWrite | kHalDenyWrite, &created);
  if (m_handle == kHalNoHandle) {
    WriteInstallLogBanner(u"Cannot create the installation journal " + m_path);
    for (auto it = made.rbegin(); it != made.rend(); ++it) m_target->RemoveDirectory(*it);
    return false;
  }
  // This has to be the first record: Recover refuses a journal whose first record is not this verb
  // with this version.
  bool ok = Append(kHeaderVerb, {kFormatVersion, std::u16string(kind)});
  // The folders made for the journal go last on a rollback, after the journal itself.
  for (const CQvsStringW& level : made) ok = ok && Append("home", {std::u16string(1, kSideTarget), U16(level)});
  // The header is flushed before the caller changes anything.
  if (!ok || !m_target->FlushFile(m_handle)) {
    WriteInstallLogBanner(u"Cannot write the installation journal " + m_path);
    Rollback();
    return false;
  }
  return true;
}

// On false the caller must not make the change, because nothing could undo it. The lock covers
// both the write and the list, so m_records keeps the order of the file, on which Undo and Cleanup
// depend.
bool InstallJournal::Append(const std::string& verb, const std::vector<std::u16string>& fields) {
  std::lock_guard<std::mutex> guard(m_lock);
  if (m_handle == kHalNoHandle) return false;
  Record record{verb, fields};
  const std::string line = FormatJournalRecord(record) + "\n";
  // One write per record: a run that dies leaves whole records and at most one unfinished line.
  const int32_t written = m_target->WriteFile(m_handle, line.data(), static_cast<uint32_t>(line.size()));
  if (written != static_cast<int32_t>(line.size())) {
    WriteInstallLogBanner(u"Failed writing the installation journal " + m_path);
    return false;
  }
  m_records.push_back(std::move(record));
  Step();
  return true;
}

// Each missing level gets its own record just before it is made. If only "/opt" exists, "/opt/app"
// and "/opt/app/data" are recorded, and a rollback, going backwards, removes the deeper one first
// and leaves "/opt".
bool InstallJournal::CreateFolder(const CQvsStringW& path, JournalSide side) {
  HalAccess& hal = Side(side);
  for (const CQvsStringW& level : Levels(path)) {
    if (hal.Exists(level, nullptr)) continue;
    if (!Append("folder", {std::u16string(1, side), U16(level)}) || !hal.CreateDirectory(level)) return false;
  }
  // A link to a folder is not the folder: what is placed below it would land wherever it leads.
  if (!IsRealFolder(hal, path)) {
    WriteInstallLogBanner(u"Not a folder of its own: " + path);
    return false;
  }
  return true;
}

// Call this before writing the new content to the path with kNewSuffix. Undo and Cleanup both
// delete that sibling if it was never put in place.
bool InstallJournal::NoteSibling(const CQvsStringW& path, JournalSide side) {
  return Append("new", {std::u16string(1, side), U16(path)});
}

bool InstallJournal::SaveBeforeWrite(const CQvsStringW& path, JournalSide side) {
  std::u16string key = std::u16string(1, side) + U16(path);
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // The original may be moved aside only once. A second pass would delete the kept copy and keep
    // this run's own file in its stead.
    if (m_saved.count(key)) return true;
  }
  HalAccess& hal = Side(side);
  bool isFolder = false;
  const bool exists = hal.Exists(path, &isFolder);
  if (exists && isFolder) return false;
  const CQvsStringW old = path + kOldSuffix;
  // A kept copy whose journal is gone is nobody's any more.
  if (hal.Exists(old, nullptr) && !hal.DeleteFile(old)) return false;
  // The last field tells Undo what a missing kept copy means. With "1" the run died before the
  // move and the file is still the original; with "0" there was no file, so whatever is there now
  // is deleted.
  if (!Append("save", {std::u16string(1, side), U16(path), exists ? u"1" : u"0"})) return false;
  if (exists && !hal.MoveFileEx(path, old, 0)) {
    WriteInstallLogBanner(u"Cannot move aside " + path);
    return false;
  }
  std::lock_guard<std::mutex> guard(m_lock);
  m_saved.insert(std::move(key));
  return true;
}

// Expects the finished content under kNewSuffix. If the second move fails, the original stays
// under its kept name until a rollback brings it back.
bool InstallJournal::PlaceSibling(const CQvsStringW& path, JournalSide side) {
  if (!SaveBeforeWrite(path, side)) return false;
  if (!Side(side).MoveFileEx(path + kNewSuffix, path, platform::files::kMoveReplaceExisting)) {
    WriteInstallLogBanner(u"Cannot put in place " + path);
    return false;
  }
  return true;
}

// A missing file counts as removed, and a folder is refused. Otherwise the file is moved aside
// instead of deleted, so that it can come back.
bool InstallJournal::RemoveFile(const CQvsStringW& path, JournalSide side) {
  HalAccess& hal = Side(side);
  bool isFolder = false;
  if (!hal.Exists(path, &isFolder)) return true;
  if (isFolder) return false;
  std::u16string key = std::u16string(1, side) + U16(path);
  bool placed = false;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    placed = m_saved.count(key) != 0;
  }
  // Written by this run: its own record brings back (or removes) what was there.
  if (placed) return hal.DeleteFile(path);
  const CQvsStringW old = path + kOldSuffix;
  if (hal.Exists(old, nullptr) && !hal.DeleteFile(old)) return false;
  if (!Append("remove", {std::u16string(1, side), U16(path)})) return false;
  if (!hal.MoveFileEx(path, old, 0)) return false;
  std::lock_guard<std::mutex> guard(m_lock);
  // Marks the path as saved, so a later SaveBeforeWrite leaves the kept original alone.
  m_saved.insert(std::move(key));
  return true;
}

// Takes the old contents and has to be called before the value is changed; the registry itself is
// not touched here. When a value is recorded twice, Undo ends with the earlier record and so
// restores the oldest contents.
bool InstallJournal::RecordRegistryValue(HalKey root, const CQvsStringW& key, int view, const CQvsStringW& name, bool existed,
                                         uint32_t type, const std::vector<uint8_t>& data) {
  return Append("value", {Number(root), Number(static_cast<uint64_t>(view)), U16(key), U16(name), existed ? u"1" : u"0",
                          Number(type), Hex(data.data(), data.size())});
}

bool InstallJournal::RecordKeyCreated(HalKey root, const CQvsStringW& key, int view) {
  return Append("keynew", {Number(root), Number(static_cast<uint64_t>(view)), U16(key)});
}

// Undo brings back only the bare key. Its values return through their own "value" records, so
// those are needed as well.
bool InstallJournal::RecordKeyDeleted(HalKey root, const CQvsStringW& key, int view) {
  return Append("keygone", {Number(root), Number(static_cast<uint64_t>(view)), U16(key)});
}

// This and the two methods below only write down the wish. Cleanup carries it out after a commit,
// and Undo passes over these verbs, so a rollback leaves the paths alone.
bool InstallJournal::AfterCommitDelete(const CQvsStringW& path, JournalSide side) {
  return Append("after-delete", {std::u16string(1, side), U16(path)});
}

bool InstallJournal::AfterCommitDeleteTree(const CQvsStringW& path, JournalSide side) {
  return Append("after-tree", {std::u16string(1, side), U16(path)});
}

bool InstallJournal::AfterCommitRemoveFolder(const CQvsStringW& path, JournalSide side) {
  return Append("after-rmdir", {std::u16string(1, side), U16(path)});
}

// From the flushed commit record on, Recover finishes the work instead of undoing it. Finish does
// nothing until this has succeeded.
bool InstallJournal::Commit() {
  if (!Append("commit", {}) || !m_target->FlushFile(m_handle)) return false;
  m_committed = true;
  return true;
}

// The journal is deleted after the cleanup, so a run that dies in between leaves it for Recover,
// which goes through the same records again. The journal goes even when a deletion failed; the
// result only reports that.
bool InstallJournal::Finish() {
  if (!m_committed) return false;
  const std::vector<Record> records = m_records;
  const bool ok = Cleanup(records);
  Close();
  DeleteJournalAndHome(records, false);
  m_records.clear();
  m_saved.clear();
  return ok;
}

void InstallJournal::Rollback() {
  const std::vector<Record> records = m_records;
  Undo(records);
  Close();
  DeleteJournalAndHome(records, true);
  m_records.clear();
  m_saved.clear();
}

void InstallJournal::Undo(const std::vector<Record>& records) {
  // Backwards, because later changes build on earlier ones: files leave a folder before the folder
  // is removed.
  for (auto it = records.rbegin(); it != records.rend(); ++it) {
    const Record& r = *it;
    const bool withPath = r.fields.size() >= 2 && r.fields[0].size() == 1;
    if (r.verb == "value") {
      Step();
      RestoreRegistryValue(*m_target, r);
      continue;
    }
    if (r.verb == "keynew" || r.verb == "keygone") {
      uint64_t root = 0, view = 0;
      if (r.fields.size() < 3 || !ToNumber(r.fields[0], &root) || !ToNumber(r.fields[1], &view)) continue;
      Step();
      const CQvsStringW key = W(r.fields[2]);
      if (r.verb == "keynew") {
        bool empty = false;
        // A key that has since gained values or subkeys stays.
        if (m_target->RegKeyIsEmpty(static_cast<HalKey>(root), key, static_cast<int>(view), &empty) && empty)
          m_target->RegDeleteKey(static_cast<HalKey>(root), key, static_cast<int>(view));
      } else {
        HalKey handle = 0;
        if (m_target->RegCreateKey(static_cast<HalKey>(root), key, static_cast<int>(view), &handle)) m_target->RegCloseKey(handle);
      }
      continue;
    }
    if (!withPath) continue;
    HalAccess& hal = Side(static_cast<char>(r.fields[0][0]));
    const CQvsStringW path = W(r.fields[1]);
    const CQvsStringW old = path + kOldSuffix;
    if (r.verb == "new") {
      Step();
      hal.DeleteFile(path + kNewSuffix);
    } else if (r.verb == "save" || r.verb == "remove") {
      Step();
      // A kept copy proves that the move took place, so it replaces whatever is at the path now.
      // After it is back there is none, and a repeated rollback leaves a file recorded with "1"
      // alone.
      if (hal.Exists(old, nullptr)) {
        if (!hal.MoveFileEx(old, path, platform::files::kMoveReplaceExisting)) WriteInstallLogBanner(u"Cannot put back " + path);
      } else if (r.verb == "save" && r.fields.size() >= 3 && r.fields[2] == u"0") {
        hal.DeleteFile(path);
      }
    } else if (r.verb == "folder") {
      Step();
      hal.RemoveDirectory(path);  // only when empty
    }
  }
}

// Runs in recorded order, so callers should record a folder's contents before the folder. Only
// kept copies and "after-delete" files that cannot be deleted make the result false.
bool InstallJournal::Cleanup(const std::vector<Record>& records) {
  bool ok = true;
  for (const Record& r : records) {
    if (r.fields.size() < 2 || r.fields[0].size() != 1) continue;
    HalAccess& hal = Side(static_cast<char>(r.fields[0][0]));
    const CQvsStringW path = W(r.fields[1]);
    if (r.verb == "save" || r.verb == "remove") {
      Step();
      if (!hal.DeleteFile(path + kOldSuffix)) {
        WriteInstallLogBanner(u"Cannot delete " + path + kOldSuffix);
        ok = false;
      }
    } else if (r.verb == "new") {
      Step();
      hal.DeleteFile(path + kNewSuffix);
    } else if (r.verb == "after-delete") {
      Step();
      if (!hal.DeleteFile(path)) {
        WriteInstallLogBanner(u"Cannot delete " + path);
        ok = false;
      }
    } else if (r.verb == "after-tree") {
      Step();
      if (hal.Exists(path, nullptr)) DeleteTree(hal, path, nullptr);
      hal.RemoveDirectory(path);
    } else if (r.verb == "after-rmdir" && !HoldsPath(path, m_path)) {
      Step();
      hal.RemoveDirectory(path);  // only when empty
    }
  }
  return ok;
}

void InstallJournal::DeleteJournalAndHome(const std::vector<Record>& records, bool rolledBack) {
  Step();
  // The journal goes first, since its folders can be removed only when empty.
  m_target->DeleteFile(m_path);
  // Folders that held the journal: those the run made (on a rollback), and those it removes.
  std::vector<CQvsStringW> folders;
  for (const Record& r : records) {
    if (r.fields.size() < 2 || r.fields[0].size() != 1) continue;
    const CQvsStringW path = W(r.fields[1]);
    // After a commit the folders made for the journal stay, unless the run asked for their
    // removal.
    if ((r.verb == "home" && rolledBack) || (r.verb == "after-rmdir" && !rolledBack && HoldsPath(path, m_path))) {
      folders.push_back(path);
    }
  }
  // Deepest first for the folders made; in recorded order for those removed.
  if (rolledBack) std::reverse(folders.begin(), folders.end());
  for (const CQvsStringW& folder : folders) m_target->RemoveDirectory(folder);
}

JournalRecovery InstallJournal::Recover(const Ref<HalAccess>& target, const Ref<HalAccess>& local,
                                        const CQvsStringW& productDataFolder, bool* localChanged) {
  if (localChanged) *localChanged = false;
  const CQvsStringW path = JoinPath(productDataFolder, kJournalFileName);
  if (!target->Exists(path, nullptr)) return kJournalNone;
  // A running installer holds its journal denying writes: opening it for writing fails then.
  bool created = false;
  // Denying writes here as well keeps a second installer from recovering the same journal at the
  // same time.
  const HalHandle handle =
      target->OpenFileWithFlags(path, kHalOpenExisting | kHalAccessRead | kHalAccessWrite | kHalDenyWrite, &created);
  if (handle == kHalNoHandle) {
    if (target->GetLastError() == platform::kErrorSharingViolation) {
      WriteInstallLogBanner(u"Another installer is changing this product: " + path);
      return kJournalBusy;
    }
    WriteInstallLogBanner(u"Cannot open the installation journal " + path);
    return kJournalFailed;
  }
  std::string text;
  char buffer[65536];
  for (;;) {
    const int32_t got = target->ReadFile(handle, buffer, sizeof buffer);
    if (got <= 0) break;
    text.append(buffer, static_cast<size_t>(got));
  }
  // Takes over the handle, so its destructor closes the file on the early return below. The
  // records are passed on directly and nothing is appended during recovery.
  InstallJournal journal(target, local);
  journal.m_folder = productDataFolder;
  journal.m_path = path;
  journal.m_handle = handle;
  std::vector<Record> records;
  bool committed = false;
  size_t start = 0;
  // A line without its end is a record whose change never began.
  for (size_t end = text.find('\n'); end != std::string::npos; start = end + 1, end = text.find('\n', start)) {
    Record record;
    // A damaged line is logged and skipped, and the remaining records are still used.
    if (!ParseJournalRecord(text.substr(start, end - start), &record)) {
      WriteInstallLogBanner(u"The installation journal " + path + u" holds a line that is no record");
      continue;
    }
    committed = committed || record.verb == "commit";
    // Reports file changes recorded on the local side, whichever way the recovery goes.
    if (localChanged && (record.verb == "save" || record.verb == "remove") && record.fields.size() >= 2 &&
        record.fields[0].size() == 1 && record.fields[0][0] == kSideLocal) {
      *localChanged = true;
    }
    records.push_back(std::move(record));
  }
  // Checked before anything is changed. A journal without a single whole record passes: there is
  // nothing to undo, so it is just deleted and reported as rolled back.
  if (!records.empty() && (records.front().verb != kHeaderVerb || records.front().fields.empty() ||
                           records.front().fields[0] != kFormatVersion)) {
    WriteInstallLogBanner(u"The installation journal " + path + u" is of an unknown format; it is left as it is");
    return kJournalFailed;
  }
  const CQvsStringW kind = records.empty() || records.front().fields.size() < 2 ? CQvsStringW() : W(records.front().fields[1]);
  if (committed) {
    WriteInstallLogBanner(u"Finishing the " + kind + u" that an earlier run committed but did not finish");
    journal.Cleanup(records);
  } else {
    WriteInstallLogBanner(u"Rolling back the " + kind + u" that an earlier run left unfinished");
    journal.Undo(records);
  }
  journal.Close();
  journal.DeleteJournalAndHome(records, !committed);
  return committed ? kJournalFinished : kJournalRolledBack;
}

}  // namespace instlogic
