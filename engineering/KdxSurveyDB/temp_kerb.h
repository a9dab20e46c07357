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
#include "polyline.h"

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

  // Views. Each view is a quick profile pane of the kerb; the profile is drawn from the chain
  // the kerb follows, rebuilt by ResetChainBlocks.
  int GetViewCount() const { return views_; }
  void SetViewCount(int views) { views_ = views; }
  void ResetChainBlocks(const UWPolyline& chain, bool) {
    chain_ = chain;
    ++resets_;
  }
  const UWPolyline& GetChain() const { return chain_; }
  int ResetCount() const { return resets_; }
  void UpdateAllViews() { ++redraws_; }
  int RedrawCount() const { return redraws_; }
  // Asks every quick profile pane to close (a pane goes when its window has closed; here at once).
  void CloseQuickProfilePanes() {
    closed_ += views_;
    views_ = 0;
  }
  int ClosedPaneCount() const { return closed_; }

 private:
  bool tempKerb_ = true;
  ObjectId polyline_ = 0;
  ObjectId object_ = 0;
  ObjectId createdPolyline_ = 0;
  std::set<ObjectId> created_;
  int views_ = 0;
  UWPolyline chain_;
  int resets_ = 0;
  int redraws_ = 0;
  int closed_ = 0;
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
  // Removes the kerb of that name; nothing when there is none.
  void DeleteTempKerb(const std::u16string& name) { kerbs_.erase(name); }

 private:
  std::map<std::u16string, std::unique_ptr<UTempKerbDoc>> kerbs_;
};

}  // namespace kdx
