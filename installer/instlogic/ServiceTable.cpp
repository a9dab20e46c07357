/*
 * Keeps service records as registry keys and runs each service's program as a plain process. Every
 * public operation goes through OpenService, whose result tells a missing table from a missing
 * service. Start stores the process id with its start time, and RunningProcess compares both with
 * the live process; QueryState, Start and Stop rely on that answer. Delete runs Stop before it
 * removes the key.
 */
#include "ServiceTable.h"

#include <string>

#include "PathHelpers.h"
#include "ProcScan.h"
#include "process.h"
#include "utf.h"

namespace instlogic {
namespace {

// A service name becomes one registry key: no separators, nothing empty.
bool IsPlainServiceName(const CQvsStringW& name) {
  // A name of 256 characters still passes, one of 257 does not.
  if (name.IsEmpty() || name.GetLength() > 256) return false;
  for (int i = 0; i < name.GetLength(); ++i) {
    const char16_t c = name.GetAt(i);
    if (c == u'\\' || c == u'/' || c < 0x20) return false;
  }
  // These two consist of allowed characters and so pass the loop; a dot inside a longer name, as
  // in "a.b", stays valid.
  return name != CQvsStringW(u".") && name != CQvsStringW(u"..");
}

CQvsStringW ServicePath(const CQvsStringW& name) { return CQvsStringW(kServicesKey) + u"\\" + name; }

bool SetDword(HalAccess& hal, HalKey key, const char16_t* name, uint32_t value) {
  return hal.RegSetValue(key, CQvsStringW(name), kRegDword, reinterpret_cast<const uint8_t*>(&value), sizeof value);
}

// The closing NUL is part of the stored data and of its size in bytes: "abc" is written as 8
// bytes.
bool SetText(HalAccess& hal, HalKey key, const char16_t* name, const CQvsStringW& text) {
  std::u16string data(text.View());
  data.push_back(u'\0');
  return hal.RegSetValue(key, CQvsStringW(name), kRegSz, reinterpret_cast<const uint8_t*>(data.data()),
                         static_cast<uint32_t>(data.size() * sizeof(char16_t)));
}

// A value of another type or size counts as a failed read, just like a missing one.
bool GetDword(HalAccess& hal, HalKey key, const char16_t* name, uint32_t* value) {
  uint32_t type = 0, size = sizeof *value;
  *value = 0;
  return hal.RegQueryValue(key, CQvsStringW(name), &type, reinterpret_cast<uint8_t*>(value), &size) &&
         type == kRegDword && size == sizeof *value;
}

// Asks for the size first, then fetches the data into a buffer of that size. The text is emptied
// at the start, so a failed read leaves it empty, which Read relies on for its optional values.
bool GetText(HalAccess& hal, HalKey key, const char16_t* name, CQvsStringW* text) {
  uint32_t type = 0, size = 0;
  text->Empty();
  if (!hal.RegQueryValue(key, CQvsStringW(name), &type, nullptr, &size) || type != kRegSz) return false;
  std::u16string data(size / sizeof(char16_t), u'\0');
  if (!data.empty() &&
      !hal.RegQueryValue(key, CQvsStringW(name), &type, reinterpret_cast<uint8_t*>(data.data()), &size))
    return false;
  // The text ends at the first NUL; without one, find gives npos and the whole buffer is taken.
  const size_t end = data.find(u'\0');
  *text = CQvsStringW(std::u16string_view(data).substr(0, end));
  return true;
}

// The start time is kept as text: 64 bits do not fit a double word.
bool SameStartTime(HalAccess& hal, HalKey key, pid_t pid) {
  CQvsStringW stored;
  if (!GetText(hal, key, u"ProcessStart", &stored)) return false;
  const uint64_t now = procscan::StartTime(pid);
  // A start time of 0 never matches, not even a stored "0", so a process whose time cannot be read
  // is not taken for the service.
  return now != 0 && platform::text::U8(stored.View()) == std::to_string(now);
}

}  // namespace

// Creating the parent key proves that the table can be reached; the service's own key is only
// opened. On kServiceDone the caller owns *key and must close it. A malformed name gives
// kServiceNotFound, the same as an absent service.
int ServiceTable::OpenService(const CQvsStringW& name, HalKey* key) {
  HalKey services = 0;
  if (!m_hal.RegCreateKey(kHalKeyLocalMachine, CQvsStringW(kServicesKey), kRegViewDefault, &services))
    return kServiceNoManager;
  m_hal.RegCloseKey(services);
  if (!IsPlainServiceName(name) ||
      !m_hal.RegOpenKey(kHalKeyLocalMachine, ServicePath(name), kRegViewDefault, kRegModeWrite, key))
    return kServiceNotFound;
  return kServiceDone;
}

int ServiceTable::Create(const ServiceRecord& record) {
  HalKey key = 0;
  const int opened = OpenService(record.name, &key);
  if (opened == kServiceDone) {
    m_hal.RegCloseKey(key);
    return kServiceFailed;  // exists already
  }
  if (opened == kServiceNoManager) return kServiceNoManager;
  // The name is tested again because OpenService answers kServiceNotFound both for a free name and
  // for one that may not become a key.
  if (!IsPlainServiceName(record.name) || record.programPath.IsEmpty() ||
      !m_hal.RegCreateKey(kHalKeyLocalMachine, ServicePath(record.name), kRegViewDefault, &key))
    return kServiceFailed;
  // The chain stops at the first write that fails. An empty account is stored as "LocalSystem".
  const bool ok = SetDword(m_hal, key, u"Type", record.type) && SetDword(m_hal, key, u"Start", record.startType) &&
                  SetDword(m_hal, key, u"ErrorControl", record.errorControl) &&
                  SetText(m_hal, key, u"ImagePath", record.programPath) &&
                  SetText(m_hal, key, u"DisplayName", record.displayName) &&
                  SetText(m_hal, key, u"DependOnService", record.dependencies) &&
                  SetText(m_hal, key, u"ObjectName", record.account.IsEmpty() ? CQvsStringW(u"LocalSystem") : record.account);
  m_hal.RegCloseKey(key);
  // After a failed write the new key is deleted, so that a partial record does not keep the name
  // taken.
  if (!ok) m_hal.RegDeleteKey(kHalKeyLocalMachine, ServicePath(record.name), kRegViewDefault);
  return ok ? kServiceDone : kServiceFailed;
}

bool ServiceTable::Read(const CQvsStringW& name, ServiceRecord* record) {
  HalKey key = 0;
  if (OpenService(name, &key) != kServiceDone) return false;
  record->name = name;
  // These four values make a record valid. The three texts read below are optional and come out
  // empty when missing. On false the record may be partly filled.
  const bool ok = GetDword(m_hal, key, u"Type", &record->type) && GetDword(m_hal, key, u"Start", &record->startType) &&
                  GetDword(m_hal, key, u"ErrorControl", &record->errorControl) &&
                  GetText(m_hal, key, u"ImagePath", &record->programPath);
  GetText(m_hal, key, u"DisplayName", &record->displayName);
  GetText(m_hal, key, u"DependOnService", &record->dependencies);
  GetText(m_hal, key, u"ObjectName", &record->account);
  m_hal.RegCloseKey(key);
  return ok;
}

// An id of 0 is what Stop writes, so it means that nothing runs; an id whose start time no longer
// matches is reported the same way.
uint32_t ServiceTable::RunningProcess(HalKey key) {
  uint32_t pid = 0;
  if (!GetDword(m_hal, key, u"ProcessId", &pid) || pid == 0) return 0;
  return SameStartTime(m_hal, key, static_cast<pid_t>(pid)) ? pid : 0;
}

// States are positive and the OpenService failures negative, so one return value carries both.
int ServiceTable::QueryState(const CQvsStringW& name) {
  HalKey key = 0;
  const int opened = OpenService(name, &key);
  if (opened != kServiceDone) return opened;
  const uint32_t pid = RunningProcess(key);
  m_hal.RegCloseKey(key);
  return pid != 0 ? kServiceRunning : kServiceStopped;
}

int ServiceTable::Start(const CQvsStringW& name) {
  HalKey key = 0;
  const int opened = OpenService(name, &key);
  if (opened != kServiceDone) return opened;
  // Stays in force when the service already runs, has no command line, or its program does not
  // start.
  int result = kServiceFailed;
  CQvsStringW command;
  if (RunningProcess(key) == 0 && GetText(m_hal, key, u"ImagePath", &command) && !command.IsEmpty()) {
    HalProcessInformation info;
    if (m_hal.StartProcess(CQvsStringW(), command, 0, &info)) {
      const uint64_t started = procscan::StartTime(static_cast<pid_t>(info.processId));
      if (SetDword(m_hal, key, u"ProcessId", info.processId) &&
          SetText(m_hal, key, u"ProcessStart", CQvsStringW(std::u16string_view(platform::text::U16(std::to_string(started))))))
        result = kServiceDone;
      info.Close();
    }
  }
  m_hal.RegCloseKey(key);
  return result;
}

int ServiceTable::Stop(const CQvsStringW& name, uint32_t waitMs) {
  HalKey key = 0;
  const int opened = OpenService(name, &key);
  if (opened != kServiceDone) return opened;
  // With no running process the service counts as stopped, so Stop succeeds on an idle service and
  // Delete can call it unconditionally.
  bool stopped = true;
  if (const uint32_t pid = RunningProcess(key)) {
    // Held by a process descriptor first, then checked again: the id cannot change hands between
    // the check and the signal.
    platform::process::Process process;
    if (platform::process::OpenProcess(static_cast<pid_t>(pid), &process) == 0 &&
        SameStartTime(m_hal, key, static_cast<pid_t>(pid))) {
      process.Kill(waitMs);
      // The wait decides the outcome, not the result of Kill.
      stopped = process.Wait(waitMs) == platform::process::WaitResult::kSignalled;
    }
  }
  // The id is cleared only once the service counts as stopped; a process that outlasts the wait
  // stays on record, and QueryState can still find it. ProcessStart may remain, as RunningProcess
  // ends at id 0.
  if (stopped) SetDword(m_hal, key, u"ProcessId", 0);
  m_hal.RegCloseKey(key);
  return stopped ? kServiceDone : kServiceFailed;
}

int ServiceTable::Delete(const CQvsStringW& name) {
  const int stopped = Stop(name);
  // Negative results pass through unchanged. A result of 0 keeps the key, because it still holds
  // the id of a process that did not end.
  if (stopped < 0) return stopped;
  if (stopped != kServiceDone) return kServiceFailed;
  HalKey key = 0;
  if (OpenService(name, &key) != kServiceDone) return kServiceNotFound;
  // Values first: a key is deleted only when it has no sub-keys.
  m_hal.RegCloseKey(key);
  return m_hal.RegDeleteKey(kHalKeyLocalMachine, ServicePath(name), kRegViewDefault) ? kServiceDone : kServiceFailed;
}

}  // namespace instlogic
