// The job's road data: roads made of road strings (each with a horizontal and a vertical
// alignment) and surfaces (each a run of cross sections), kept in tables of the job database
// (road_store.cpp describes them), so they travel with the job like its survey data.
//
// A survey document holds one URoadDataContainer (USurveyDoc::GetRoadDataContainer). Reading
// hands out small objects loaded from the database: a URoadDoc per road, with its strings and
// surfaces looked up by name. A surface reads one cross section at a time; its current position
// is kept by the container, so it stays where a caller left it until the road changes.
#pragma once

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "alignment.h"
#include "object_id.h"

namespace kdx {

class USurveyDoc;

// A point of a cross section: its offset across the section, its level and a short label.
class UXSectPt {
 public:
  // The Boolean arguments of the setters and getters are accepted for the callers' sake; the
  // stand-in keeps every value as given.
  void SetFlag(uint32_t flag, bool = true) { flag_ = flag; }
  uint32_t GetFlag() const { return flag_; }
  void SetOffset(double offset, bool = true) { offset_ = offset; }
  double GetOffset(bool = true) const { return offset_; }

  double m_level = 0.0;
  std::u16string m_label;

  bool operator==(const UXSectPt&) const = default;

 private:
  double offset_ = 0.0;
  uint32_t flag_ = 0;
};

// A cross section: its chainage and its points in order across the section.
class UXSect {
 public:
  // `capacity` is a hint for the number of points.
  explicit UXSect(int capacity = 0) { points_.reserve(capacity > 0 ? static_cast<size_t>(capacity) : 0); }
  void SetChainage(double chainage, bool = true) { chainage_ = chainage; }
  double GetChainage(bool = true) const { return chainage_; }
  void AddPt(const UXSectPt& point) { points_.push_back(point); }
  int GetCount() const { return static_cast<int>(points_.size()); }
  // Points are indexed from GetStart() on.
  int GetStart() const { return 0; }
  const UXSectPt& Element(int index) const { return points_.at(static_cast<size_t>(index)); }
  const std::vector<UXSectPt>& Points() const { return points_; }
  void Clear() { points_.clear(); }

 private:
  double chainage_ = 0.0;
  std::vector<UXSectPt> points_;
};

// A vertical intersection point: chainage, level and the length of its vertical curve.
class UVIP {
 public:
  void SetPegChain(double chainage, bool = true) { chainage_ = chainage; }
  double GetPegChain(bool = true) const { return chainage_; }
  void SetLength(double length, bool = true) { length_ = length; }
  double GetLength(bool = true) const { return length_; }

  double m_level = 0.0;

  bool operator==(const UVIP&) const = default;

 private:
  double chainage_ = 0.0;
  double length_ = 0.0;
};

// The horizontal alignment of a road string, as the road store keeps it: a name, its first point (a point of the job)
// and its elements.
class URoadAlignment {
 public:
  URoadAlignment() = default;
  URoadAlignment(USurveyDoc* doc, std::u16string name, ObjectId firstPoint, double startChain,
               std::vector<HAlignmentSegment> elements)
      : doc_(doc), name_(std::move(name)), firstPoint_(firstPoint), startChain_(startChain),
        elements_(std::move(elements)) {}

  USurveyDoc* GetDocument() const { return doc_; }
  const std::u16string& GetName() const { return name_; }
  // The alignment's point identifiers: only its first point is kept (index 0); 0 otherwise.
  ObjectId GetIdAt(int index) const { return index == 0 ? firstPoint_ : 0; }
  double GetStartChain() const { return startChain_; }
  const std::vector<HAlignmentSegment>& Elements() const { return elements_; }
  // The plan alignment of the elements; false when it has none.
  bool Convert(UWAlignment* plan) const { return plan->BuildFromSegments(elements_, startChain_); }

 private:
  USurveyDoc* doc_ = nullptr;
  std::u16string name_;
  ObjectId firstPoint_ = 0;
  double startChain_ = 0.0;
  std::vector<HAlignmentSegment> elements_;
};

// A point of a road string's chain block: a chainage where the road has a cross section, with
// a flag word (bit 0: the chainage is not labelled).
class ULSectPt {
 public:
  explicit ULSectPt(double chainage = 0.0, uint32_t flag = 0) : chainage_(chainage), flag_(flag) {}
  // The Boolean argument is accepted for the callers' sake.
  double GetChainage(bool = false) const { return chainage_; }
  uint32_t GetFlag() const { return flag_; }

  bool operator==(const ULSectPt&) const = default;

 private:
  double chainage_;
  uint32_t flag_;
};

// One entry of a road's cross-section chainage selection: a single chainage (`m_dTo` not
// finite) or a range from `m_dFrom` to `m_dTo` in steps of `m_dStep`; `m_bOmit` removes
// chainages instead of adding them.
struct UXSectChainageEntry {
  double m_dFrom = 0.0;
  double m_dTo = NAN;
  double m_dStep = 0.0;
  bool m_bOmit = false;
};

class URoadString;

// The vertical data of a road string: its intersection points in chainage order.
class URoadVCBlock {
 public:
  URoadVCBlock(const URoadString* string, std::vector<UVIP> vips) : string_(string), vips_(std::move(vips)) {}
  const URoadString* GetString() const { return string_; }
  int GetSize() const { return static_cast<int>(vips_.size()); }
  const UVIP& GetElement(int index) const { return vips_.at(static_cast<size_t>(index)); }

 private:
  const URoadString* string_;
  std::vector<UVIP> vips_;
};

// What a road string is made of, as it is stored.
struct URoadStringData {
  std::u16string name;
  std::vector<std::u16string> firstNames;
  std::vector<std::u16string> secondNames;
  // The horizontal alignment: from the survey database (with a name and a first point), or plan
  // data only (elements without a name).
  std::optional<URoadAlignment> alignment;
  bool planOnly = false;
  std::optional<std::vector<UVIP>> vertical;
};

class URoadString {
 public:
  // `chainBlock`: the road's cross-section chainages, one point each in ascending order.
  explicit URoadString(URoadStringData data, std::vector<ULSectPt> chainBlock = {});
  URoadString(const URoadString&) = delete;
  URoadString& operator=(const URoadString&) = delete;

  const std::u16string& GetName() const { return data_.name; }
  const std::vector<std::u16string>& GetFirstNames() const { return data_.firstNames; }
  const std::vector<std::u16string>& GetSecondNames() const { return data_.secondNames; }
  // The survey-database alignment, or null. The argument is accepted for the callers' sake.
  const URoadAlignment* GetAlign(bool = false) const;
  // The plan alignment when the string has only plan data, or null. The surface argument is
  // accepted for the callers' sake.
  const UWAlignment* GetPlanInfo(const void* surface = nullptr) const;
  // The vertical data, or null when the string has none.
  const URoadVCBlock* GetVCBlock() const { return vertical_ ? &*vertical_ : nullptr; }
  // The chainages of the road's cross sections (empty when it has none).
  const std::vector<ULSectPt>& GetChainBlock() const { return chainBlock_; }

 private:
  URoadStringData data_;
  std::vector<ULSectPt> chainBlock_;
  std::optional<UWAlignment> plan_;
  std::optional<URoadVCBlock> vertical_;
};

class URoadDataContainer;

// One surface of a road: a run of cross sections in chainage order with a current position.
class URoadSurface {
 public:
  URoadSurface(URoadDataContainer& container, int64_t road, int64_t surface, std::u16string name, int count,
               int& position)
      : container_(container), road_(road), surface_(surface), name_(std::move(name)), count_(count),
        position_(position) {}

  const std::u16string& GetName() const { return name_; }
  int GetCount() const { return count_; }
  int GetCurrentPos() const { return position_; }
  // Step the current position; false (and no step) at either end.
  bool NextXSect();
  bool PrevXSect();
  // Reads the current section into `section`; false when there is none (an empty surface).
  bool ReadXSect(UXSect& section) const;

 private:
  URoadDataContainer& container_;
  int64_t road_;
  int64_t surface_;
  std::u16string name_;
  int count_;
  int& position_;
};

// What a surface is made of, as it is stored.
struct URoadSurfaceData {
  std::u16string name;
  std::vector<UXSect> sections;
};

// What a road is made of, as it is stored. The template names are kept with the road.
struct URoadData {
  std::u16string name;
  std::vector<URoadStringData> strings;
  std::vector<URoadSurfaceData> surfaces;
  std::u16string templateName;
  std::u16string templateSetName;
};

// One road, read from the job database.
class URoadDoc {
 public:
  URoadDoc(URoadDataContainer& container, int64_t id, std::u16string name);

  const std::u16string& GetName() const { return name_; }
  // The container the road is kept in (its selections live there).
  URoadDataContainer& GetDataContainer() const { return container_; }
  // The names of the road's strings and surfaces in the order they were stored.
  const std::vector<std::u16string>& GetStringList() const { return strings_; }
  const std::vector<std::u16string>& GetSurfaceList() const { return surfaces_; }
  // The string or surface of a name (names compare exactly); null when the road has none.
  std::unique_ptr<URoadString> GetString(const std::u16string& name) const;
  std::unique_ptr<URoadSurface> GetSurface(const std::u16string& name) const;
  // The string the road works on: the stand-in keeps no choice, so it is the first; null when
  // the road has no string.
  std::unique_ptr<URoadString> GetCurrentString() const;

 private:
  URoadDataContainer& container_;
  int64_t id_;
  std::u16string name_;
  std::vector<std::u16string> strings_;
  std::vector<std::u16string> surfaces_;
};

class URoadDataContainer {
 public:
  explicit URoadDataContainer(USurveyDoc* doc) : doc_(doc) {}
  URoadDataContainer(const URoadDataContainer&) = delete;
  URoadDataContainer& operator=(const URoadDataContainer&) = delete;

  USurveyDoc* GetSurveyDoc() const { return doc_; }

  // The names of the job's roads in the order they were first stored.
  std::vector<std::u16string> GetRoadNames() const;
  // The road of a name (names compare exactly); null when there is none.
  std::unique_ptr<URoadDoc> GetRoadDoc(const std::u16string& name);
  // Stores the roads, in one transaction: a road replaces the road of the same name (it keeps
  // its place in the order). False, with nothing stored, when a road has no name or the database
  // refused.
  bool StoreRoads(const std::vector<URoadData>& roads);
  // Removes the road of a name with everything it holds; false when there is none or the
  // database refused.
  bool DeleteRoad(const std::u16string& name);

  // A chainage selection kept with a road under a file name ("XSectSelecChainages" for the
  // cross sections). Load is false, with `entries` emptied, when the road has no such
  // selection; Save replaces it (false, nothing changed, without the road or when the database
  // refused). A selection stays when its road is imported again and goes with the road.
  bool LoadChainageSelection(const std::u16string& road, std::u16string_view file,
                             std::vector<UXSectChainageEntry>& entries) const;
  bool SaveChainageSelection(const std::u16string& road, std::u16string_view file,
                             const std::vector<UXSectChainageEntry>& entries);

 private:
  friend class URoadDoc;
  friend class URoadSurface;

  // The tables exist (a job that never stored a road has none).
  bool HasTables() const;
  int& PositionOf(int64_t road, int64_t surface) { return positions_[{road, surface}]; }
  void ForgetPositions(int64_t road);

  USurveyDoc* doc_;
  std::map<std::pair<int64_t, int64_t>, int> positions_;
};

}  // namespace kdx
