// The lists an automation object collects between the start and the end of a bulk transfer:
// points, site information, terrain triangles and localisation control points.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "control_point.h"
#include "kdx_types.h"
#include "point_entry.h"

namespace office::automation {

// A list counted in steps of 2000 entries that holds at most `kCap` entries. Its storage grows
// by half again each time it fills (whole steps, never past the cap), so that appending a long
// list costs no more than a copy of it.
template <typename T, std::size_t kCap>
class SteppedList {
 public:
  static constexpr std::size_t kStep = 2000;
  static constexpr std::size_t kCapacity = kCap;

  // Whether `more` entries still fit (counted in 64 bits; a negative count never fits).
  bool Fits(long long more) const {
    return more >= 0 && static_cast<unsigned long long>(more) <= kCap - entries_.size();
  }
  // Appends an entry; false (nothing added) when the list is full.
  bool Append(T entry) {
    if (entries_.size() >= kCap) return false;
    if (entries_.size() == entries_.capacity()) {
      const std::size_t wanted = entries_.capacity() + entries_.capacity() / 2 + kStep;
      entries_.reserve(std::min(kCap, wanted / kStep * kStep));
    }
    entries_.push_back(std::move(entry));
    steps_ = (entries_.size() + kStep - 1) / kStep;
    return true;
  }
  // Cuts the storage back to the entries in use.
  void Trim() { entries_.shrink_to_fit(); }
  void Clear() {
    entries_.clear();
    entries_.shrink_to_fit();
    steps_ = 0;
  }
  std::size_t Size() const { return entries_.size(); }
  std::size_t Steps() const { return steps_; }
  const std::vector<T>& Entries() const { return entries_; }
  std::vector<T>& Entries() { return entries_; }

 private:
  std::vector<T> entries_;
  std::size_t steps_ = 0;
};

// A terrain triangle: three corners of x, y and z.
using UWTriangle = std::array<kdx::UWPoint, 3>;

// One site-information entry as the client sent it.
using SiteInfoBlock = std::array<unsigned char, 2800>;

struct BulkLists {
  // The caps keep one client from exhausting the program's memory: a few hundred megabytes each.
  // The point cap is what one EndPointList stores well inside a client's default 25 s call timeout
  // on a loaded two-core machine (README.md).
  SteppedList<kdx::UPointEntryDataObject, 4'000'000> points;
  SteppedList<SiteInfoBlock, 100'000> site_information;
  SteppedList<UWTriangle, 4'000'000> triangles;
  SteppedList<kdx::UControlPointObject, 100'000> control_points;
  std::u16string surface_name;
  std::u16string project_path;
};

}  // namespace office::automation
