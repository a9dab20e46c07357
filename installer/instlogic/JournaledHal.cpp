/*
 * Puts a journal in front of another HalAccess, `m_inner`: registry and shortcut changes are
 * recorded in `m_journal` first and are not made if recording fails. A key handle does not tell
 * where its key lies, so m_keys maps handles to root, view and path; creating and opening fill it,
 * closing empties it, and m_lock guards it. Resolve turns a handle and a subpath into a full
 * place, which the recording methods build on.
 */
#include "JournaledHal.h"

#include "InstallLogLines.h"

namespace instlogic {

namespace {

// Every value between the two bounds counts as a root and is never looked up in m_keys.
bool IsPredefinedRoot(HalKey key) { return key >= kHalKeyClassesRoot && key <= kHalKeyUsers; }

CQvsStringW JoinKey(const CQvsStringW& base, const CQvsStringW& path) {
  if (base.IsEmpty()) return path;
  if (path.IsEmpty()) return base;
  return base + u"\\" + path;
}

// Every level of a key path from the top, the path itself last.
std::vector<CQvsStringW> KeyLevels(const CQvsStringW& path) {
  std::vector<CQvsStringW> levels;
  for (int i = 0; i < path.GetLength(); ++i) {
    // "A\B\C" gives "A", "A\B" and "A\B\C". A separator at the very start is passed over, as it
    // would give an empty level.
    if ((path.GetAt(i) == u'\\' || path.GetAt(i) == u'/') && i > 0) levels.push_back(path.Left(i));
  }
  if (!path.IsEmpty()) levels.push_back(path);
  return levels;
}

}  // namespace

// For a predefined root the view is left alone, and callers that have a view set it themselves; a
// handle brings the view its key was opened with. False means the handle is not tracked.
bool JournaledHal::Resolve(HalKey key, const CQvsStringW& path, KeyPlace* place) {
  if (IsPredefinedRoot(key)) {
    place->root = key;
    place->path = path;
    return true;
  }
  std::lock_guard<std::mutex> guard(m_lock);
  const auto it = m_keys.find(key);
  if (it == m_keys.end()) return false;
  place->root = it->second.root;
  place->view = it->second.view;
  place->path = JoinKey(it->second.path, path);
  return true;
}

void JournaledHal::Track(HalKey handle, const KeyPlace& place) {
  std::lock_guard<std::mutex> guard(m_lock);
  m_keys[handle] = place;
}

bool JournaledHal::RecordValue(const KeyPlace& place, const CQvsStringW& name) {
  // Read through a key of its own: the caller's may be open for writing only.
  uint32_t type = 0, size = 0;
  std::vector<uint8_t> data;
  HalKey reader = 0;
  bool existed = false;
  if (m_inner->RegOpenKey(place.root, place.path, place.view, kRegModeReadOnly, &reader)) {
    // The first query asks only for the size, the second fetches the data. A value of size 0 needs
    // no second query and is recorded as existing and empty.
    existed = m_inner->RegQueryValue(reader, name, &type, nullptr, &size);
    if (existed && size > 0) {
      data.resize(size);
      existed = m_inner->RegQueryValue(reader, name, &type, data.data(), &size);
      data.resize(size);
    }
    m_inner->RegCloseKey(reader);
    // `data` was sized only because the first query found the value, so this tells a failed read
    // from a value that is absent.
    if (!existed && !data.empty()) return false;  // there, but unreadable: nothing to put back
  }
  return m_journal.RecordRegistryValue(place.root, place.path, place.view, name, existed, type, data);
}

bool JournaledHal::RegCreateKey(HalKey root, const CQvsStringW& path, int view, HalKey* key) {
  KeyPlace place;
  const bool known = Resolve(root, path, &place);
  if (known) {
    if (IsPredefinedRoot(root)) place.view = view;
    // Creating a deep key can create its parents too, so each missing level is recorded from the
    // top: for "Software\A\B" with only "Software" present, that is "Software\A" and then
    // "Software\A\B".
    for (const CQvsStringW& level : KeyLevels(place.path)) {
      HalKey probe = 0;
      if (m_inner->RegOpenKey(place.root, level, place.view, kRegModeReadOnly, &probe)) {
        m_inner->RegCloseKey(probe);
        continue;
      }
      if (!m_journal.RecordKeyCreated(place.root, level, place.view)) return false;
    }
  } else {
    WriteInstallLogBanner(u"A registry key outside the journal is created: " + path);
  }
  if (!m_inner->RegCreateKey(root, path, view, key)) return false;
  // Tracked so that values set later through this handle can be resolved.
  if (known) Track(*key, place);
  return true;
}

bool JournaledHal::RegOpenKey(HalKey root, const CQvsStringW& path, int view, int mode, HalKey* key) {
  // Opening changes nothing, so there is nothing to record, only the new handle to track.
  if (!m_inner->RegOpenKey(root, path, view, mode, key)) return false;
  KeyPlace place;
  if (Resolve(root, path, &place)) {
    if (IsPredefinedRoot(root)) place.view = view;
    Track(*key, place);
  }
  return true;
}

bool JournaledHal::RegSetValue(HalKey key, const CQvsStringW& valueName, uint32_t type, const uint8_t* data, uint32_t size) {
  KeyPlace place;
  // The old value must be read before the write below replaces it. An untracked handle goes
  // straight to m_inner without a record.
  if (Resolve(key, CQvsStringW(), &place) && !RecordValue(place, valueName)) return false;
  return m_inner->RegSetValue(key, valueName, type, data, size);
}

bool JournaledHal::RegDeleteValue(HalKey key, const CQvsStringW& valueName) {
  KeyPlace place;
  if (Resolve(key, CQvsStringW(), &place) && !RecordValue(place, valueName)) return false;
  return m_inner->RegDeleteValue(key, valueName);
}

bool JournaledHal::RegDeleteKey(HalKey root, const CQvsStringW& path, int view) {
  KeyPlace place;
  if (Resolve(root, path, &place)) {
    if (IsPredefinedRoot(root)) place.view = view;
    HalKey handle = 0;
    if (m_inner->RegOpenKey(place.root, place.path, place.view, kRegModeReadOnly, &handle)) {
      // The values go with the key: each is recorded, then the key.
      bool ok = true;
      CQvsStringW name;
      uint32_t type = 0;
      std::vector<CQvsStringW> names;
      // The names are collected before any value is read. A key that cannot be opened skips this
      // block and is left to m_inner.
      for (uint32_t i = 0; m_inner->RegEnumValues(handle, i, &name, &type); ++i) names.push_back(name);
      for (const CQvsStringW& n : names) ok = ok && RecordValue(place, n);
      m_inner->RegCloseKey(handle);
      if (!ok || !m_journal.RecordKeyDeleted(place.root, place.path, place.view)) return false;
    }
  }
  return m_inner->RegDeleteKey(root, path, view);
}

bool JournaledHal::RegCloseKey(HalKey key) {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    // Erased before the real close: once closed, the same handle value may be given to another
    // thread, and erasing afterwards could drop that thread's entry.
    m_keys.erase(key);
  }
  return m_inner->RegCloseKey(key);
}

bool JournaledHal::CreateShortcut(const ShortcutLink& shortcut, bool forAllUsers, const CQvsStringW& target) {
  CQvsStringW file, folder;
  if (m_inner->GetShortcutFile(shortcut, forAllUsers, &file, &folder)) {
    CQvsStringW parent(file);
    parent.Replace(u'\\', u'/');
    const int slash = parent.ReverseFind(u'/');
    // For "C:\Menu\App.lnk" the folder is "C:/Menu". It is created through the journal, before the
    // link file is saved and written.
    if (slash > 0 && !m_journal.CreateFolder(parent.Left(slash))) return false;
    if (!m_journal.SaveBeforeWrite(file)) return false;
  }
  return m_inner->CreateShortcut(shortcut, forAllUsers, target);
}

bool JournaledHal::DeleteShortcut(const ShortcutLink& shortcut, bool forAllUsers) {
  CQvsStringW file, folder;
  // With no known or existing file there is nothing to save, so m_inner handles the call alone.
  if (!m_inner->GetShortcutFile(shortcut, forAllUsers, &file, &folder) || !m_inner->Exists(file, nullptr)) {
    return m_inner->DeleteShortcut(shortcut, forAllUsers);
  }
  // The journal removes the file in place of m_inner's DeleteShortcut, which is not called on this
  // path.
  if (!m_journal.RemoveFile(file)) return false;
  // Its start-menu folder goes once it is empty.
  if (!folder.IsEmpty()) m_journal.AfterCommitRemoveFolder(folder);
  return true;
}

}  // namespace instlogic
