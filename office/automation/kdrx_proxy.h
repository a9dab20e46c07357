// UKdrxProxy: one automation object. Each attached client has its own, with its own 128
// enumeration slots; all act on the job in the active view (AutomationHost::ActiveJob).
#pragma once

#include <array>
#include <cstddef>
#include <memory>

#include "automation_host.h"
#include "bulk_lists.h"
#include "db_objects.h"

namespace kdx {
class UTervikRoadImporter;
}
namespace office {
class KdrxDoc;
}

namespace office::automation {

inline constexpr int kEnumerationSlots = 128;

// What the open enumerations of one client may hold, over all of its objects: the identifiers an
// enumeration keeps cost 4 bytes each (a job of a million points: 4 MB an enumeration).
inline constexpr std::size_t kEnumerationBytesPerClient = std::size_t{64} << 20;

// The enumeration memory that one client's objects share.
struct EnumerationBudget {
  std::size_t used = 0;
  std::size_t limit = kEnumerationBytesPerClient;
};

class UKdrxProxy {
 public:
  // The object counts its enumerations against `budget`, shared by the objects of one client
  // (a budget of its own when none is given).
  explicit UKdrxProxy(AutomationHost& host, std::shared_ptr<EnumerationBudget> budget = nullptr);
  ~UKdrxProxy();
  UKdrxProxy(const UKdrxProxy&) = delete;
  UKdrxProxy& operator=(const UKdrxProxy&) = delete;

  AutomationHost& Host() { return host_; }

  // Puts a started enumeration cursor on `doc`, which holds `bytes` of memory, into the lowest
  // free slot and answers its handle (1 to 128); 0 when every slot is in use or the client's
  // enumerations would hold more than their budget (the cursor is then discarded, and the reason
  // logged).
  int AddCursor(std::unique_ptr<kdx::UDBObject> cursor, kdx::USurveyDoc* doc, std::size_t bytes = 0);
  // What a handle names.
  enum class CursorState { kNone, kOpen, kJobClosed };
  // The cursor of an open handle; null (with the state) for 0, handles outside 1 to 128, free
  // slots and enumerations whose job has closed.
  kdx::UDBObject* FindCursor(int handle, CursorState* state = nullptr);
  // Frees the slot; ignores a handle that names none.
  void EndHandle(int handle);
  // The job of `doc` is closing: its cursors are dropped now, and their handles answer as
  // enumerations of a closed job until they are ended.
  void JobClosing(kdx::USurveyDoc* doc);
  int OpenHandleCount() const;

  // The road import (methods_roads.cpp): the importer and the job it builds the roads in. When
  // that job closes, the importer goes with it and the import answers "no job" until the next
  // StartRoadImport.
  void StartRoadImport(std::unique_ptr<kdx::UTervikRoadImporter> importer, office::KdrxDoc* job);
  // Discards the import and everything it collected.
  void DiscardRoadImport();
  kdx::UTervikRoadImporter* RoadImporter() const { return roadImporter_.get(); }
  office::KdrxDoc* RoadImportJob() const { return roadImportJob_; }
  bool RoadImportJobClosed() const { return roadImportJobClosed_; }
  // The point, site-information, triangle and control-point lists of bulk transfers.
  BulkLists& Lists() { return lists_; }

 private:
  struct Slot {
    std::unique_ptr<kdx::UDBObject> cursor;
    kdx::USurveyDoc* doc = nullptr;
    bool job_closed = false;
    std::size_t bytes = 0;
    bool InUse() const { return cursor || job_closed; }
  };
  // Empties a slot and gives its memory back to the budget.
  void FreeSlot(Slot& slot);

  AutomationHost& host_;
  std::shared_ptr<EnumerationBudget> budget_;
  std::array<Slot, kEnumerationSlots> slots_{};

  std::unique_ptr<kdx::UTervikRoadImporter> roadImporter_;
  office::KdrxDoc* roadImportJob_ = nullptr;
  bool roadImportJobClosed_ = false;
  BulkLists lists_;
};

}  // namespace office::automation
