// The services of this computer, as the installer's scripts create, start, stop and delete them.
//
// Each service is one key of the machine registry, "SYSTEM\CurrentControlSet\Services\<name>",
// with the values a service record has (Type, Start, ErrorControl, ImagePath, DisplayName,
// DependOnService, ObjectName). A started service is its program, started from its command line
// (split by the Windows rules, never through a shell); the key remembers the process by id and
// start time, so a process that later took over the id is never taken for the service.
// The account's password is never stored: a service here runs as the user who starts it.
#pragma once

#include <cstdint>

#include "HalAccess.h"

namespace instlogic {

// Service states as the service manager numbers them.
enum ServiceState : int {
  kServiceStopped = 1,
  kServiceStartPending = 2,
  kServiceStopPending = 3,
  kServiceRunning = 4,
};

struct ServiceRecord {
  CQvsStringW name;
  CQvsStringW displayName;
  uint32_t type = 0;
  uint32_t startType = 0;
  uint32_t errorControl = 0;
  CQvsStringW programPath;
  CQvsStringW dependencies;
  CQvsStringW account;
};

// Results of the operations: 1 done, 0 refused or failed, -2 no service table, -3 no such service.
enum ServiceResult : int {
  kServiceDone = 1,
  kServiceFailed = 0,
  kServiceNoManager = -2,
  kServiceNotFound = -3,
  kServiceQueryFailed = -4,
};

class ServiceTable {
 public:
  explicit ServiceTable(HalAccess& hal) : m_hal(hal) {}

  // 0 when a service of that name exists already or the name is no plain key name.
  int Create(const ServiceRecord& record);
  // Stops the service first.
  int Delete(const CQvsStringW& name);
  // Starts its program without waiting; 0 when it runs already or cannot be started.
  int Start(const CQvsStringW& name);
  // Asks the program to end and waits for it (up to `waitMs`, then it is killed); 1 when the
  // service is stopped afterwards.
  int Stop(const CQvsStringW& name, uint32_t waitMs = 10000);
  // The state (kServiceStopped, kServiceRunning), or a negative result.
  int QueryState(const CQvsStringW& name);
  // The stored record; false when there is none.
  bool Read(const CQvsStringW& name, ServiceRecord* record);

 private:
  int OpenService(const CQvsStringW& name, HalKey* key);
  // The id of the service's process while it still runs, else 0.
  uint32_t RunningProcess(HalKey key);

  HalAccess& m_hal;
};

// The registry key below which the services are kept.
inline constexpr const char16_t* kServicesKey = u"SYSTEM\\CurrentControlSet\\Services";

}  // namespace instlogic
