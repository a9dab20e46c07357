// Enumerations: opened into the automation object's slots, walked by the GetNext methods, ended.
#include <memory>

#include "db_objects.h"
#include "internal/method_helpers.h"
#include "internal/methods.h"

namespace office::automation::methods {
namespace {

// Starts a cursor of type O over the window and hands it to the proxy. The answer shares one
// number between a handle and the statuses for a bad record or a missing job.
template <typename O>
I2 Open(P& proxy, Io window, I4 flags) {
  if (!HoldsRecord<UExWindow>(window)) return kStatusBadArgument;
  CallFrame frame(proxy, Access::kRead);
  if (!frame.Doc()) return kStatusNoJob;
  const UExWindow w = RecordIn<UExWindow>(window);
  auto cursor = std::make_unique<O>(frame.Doc());
  const kdx::UDBEnumeration* started =
      cursor->Enumerate(kdx::UWRect{w.x1, w.y1, w.x2, w.y2}, static_cast<std::uint32_t>(flags));
  // Answers 0, as AddCursor does when it refuses; the cursor is destroyed on return.
  if (!started) return 0;
  // What the enumeration holds counts against the client's budget.
  const std::size_t bytes = sizeof(kdx::UDBEnumeration) + started->ids.capacity() * sizeof(kdx::ObjectId);
  return static_cast<I2>(proxy.AddCursor(std::move(cursor), frame.Doc(), bytes));
}

}  // namespace

I2 EnumeratePointData(P& proxy, Io window, I4 flags) { return Open<kdx::UDBPoint>(proxy, window, flags); }
I2 EnumerateLineData(P& proxy, Io window, I4 flags) { return Open<kdx::UDBLine>(proxy, window, flags); }
I2 EnumerateText(P& proxy, Io window, I4 flags) { return Open<kdx::UDBText>(proxy, window, flags); }
I2 EnumerateArcData(P& proxy, Io window, I4 flags) { return Open<kdx::UDBArc>(proxy, window, flags); }
I2 EnumerateStringData(P& proxy, Io window, I4 flags) { return Open<kdx::UDBPolyLine>(proxy, window, flags); }
// Lots and polygons are walked with the same cursor type.
I2 EnumerateLotData(P& proxy, Io window, I4 flags) { return Open<kdx::UDBPolygon>(proxy, window, flags); }
I2 EnumeratePolygonData(P& proxy, Io window, I4 flags) { return Open<kdx::UDBPolygon>(proxy, window, flags); }

I2 EndEnumerator(P& proxy, I2 handle) {
  // Needs no job, so handles of a closed job can still be ended. A handle that names nothing also
  // answers OK.
  proxy.EndHandle(handle);
  return kStatusOk;
}

}  // namespace office::automation::methods
