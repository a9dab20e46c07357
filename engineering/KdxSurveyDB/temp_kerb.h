// Temporary kerbs of the road-kerb component, as far as the job document reads them: each
// follows a polyline or another survey object, may have made a polyline of its own, and lists
// the survey objects it created. Kept in memory; the container lists them by name.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "object_id.h"

namespace kdx {

class UTempKerbDoc {
 public:
  bool HasTempKerbFlag() const { return tempKerb_; }
  void SetTempKerbFlag(bool on) { tempKerb_ = on; }
  ObjectId GetPolylineID() const { return polyline_; }
  void SetPolylineID(ObjectId id) { polyline_ = id; }
  ObjectId GetDBObjId() const { return object_; }
  void SetDBObjId(ObjectId id) { object_ = id; }
  ObjectId GetPolyLineCreatedID() const { return createdPolyline_; }
  void SetPolyLineCreatedID(ObjectId id) { createdPolyline_ = id; }
  const std::set<ObjectId>& GetObjectsCreated() const { return created_; }
  void AddObjectCreated(ObjectId id) { created_.insert(id); }

 private:
  bool tempKerb_ = true;
  ObjectId polyline_ = 0;
  ObjectId object_ = 0;
  ObjectId createdPolyline_ = 0;
  std::set<ObjectId> created_;
};

class UTempKerbDataContainer {
 public:
  // The names of the kerbs, in name order.
  std::vector<std::u16string> GetDocumentList() const {
    std::vector<std::u16string> names;
    for (const auto& entry : kerbs_) names.push_back(entry.first);
    return names;
  }
  // Null when there is no kerb of that name.
  UTempKerbDoc* GetTempKerbDoc(const std::u16string& name) const {
    auto it = kerbs_.find(name);
    return it == kerbs_.end() ? nullptr : it->second.get();
  }
  // A new kerb of that name (replacing one of the same name).
  UTempKerbDoc* AddTempKerbDoc(const std::u16string& name) {
    return (kerbs_[name] = std::make_unique<UTempKerbDoc>()).get();
  }

 private:
  std::map<std::u16string, std::unique_ptr<UTempKerbDoc>> kerbs_;
};

}  // namespace kdx
