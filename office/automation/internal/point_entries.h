// Point-list entries taken from a client's string into the object's point list; shared by the
// plain and the projected additions.
#pragma once

#include <cstdint>
#include <functional>

#include "bulk_records.h"
#include "kdrx_proxy.h"
#include "point_entry.h"
#include "variant.h"

namespace office::automation {

// Sets a point's coordinates from its entry; false when they could not be converted.
using PointConverter = std::function<bool(const CExchangePointListEntry&, kdx::UPointEntryDataObject&)>;

// Appends the first `count` entries of `entries` (the caller has checked that they are there and
// fit): the name up to its first 15 characters becomes the point number, the code up to 255
// characters its code, x and y its coordinates, then `convert` (if any) runs. An entry whose name
// holds a forbidden character is skipped with -1018, one that does not convert with -1000; the
// others are still taken. Answers 0 or the first of those codes.
std::int16_t AddPointEntries(UKdrxProxy& proxy, std::int32_t count, const AutoString& entries,
                             const PointConverter& convert);

}  // namespace office::automation
