// How strings, lots and polygons are found: by identifier, by the names of two of their points,
// or by their own name.
#pragma once

#include <string>

#include "db_objects.h"
#include "internal/record_conversions.h"

namespace office::automation {

struct FigureKey {
  enum class By { kId, kPointNames, kName };
  By by = By::kId;
  kdx::ObjectId id = 0;
  std::u16string first;  // a point name, or the figure's name
  std::u16string second;

  static FigureKey Id(std::int32_t id) { return {By::kId, static_cast<kdx::ObjectId>(id), {}, {}}; }
  static FigureKey Points(std::u16string a, std::u16string b) { return {By::kPointNames, 0, std::move(a), std::move(b)}; }
  static FigureKey Name(std::u16string name) { return {By::kName, 0, std::move(name), {}}; }
};

// The first figure of class O in the job whose name equals `name` exactly and that `accept` takes;
// 0 when none. Walks every figure of the kind.
template <typename O, typename Accept>
kdx::ObjectId FindFigureByName(const ConvertContext& c, const std::u16string& name, Accept accept) {
  O cursor(c.doc);
  if (!cursor.Enumerate(kdx::UWRect{}, kdx::kEnumWholeJob | kdx::kEnumAllLayers)) return 0;
  while (kdx::ObjectId id = cursor.Next())
    if (cursor.GetName() == name && accept(cursor)) return id;
  return 0;
}

}  // namespace office::automation
