// Alignments in the survey database: a horizontal alignment through intersection points (the
// geometry is computed by engineering/KdxGeometry), and its annotation, the texts, tick points
// and leader dimensions that are linked to it.
#pragma once

#include <string>
#include <vector>

#include "alignment.h"
#include "db_objects.h"

namespace kdx {

// Object flags that mark annotation made for an alignment: texts and leader dimensions carry
// kAlignmentTextFlag, tick points kAlignmentTextPointFlag.
inline constexpr uint32_t kAlignmentTextFlag = 0x4000;
inline constexpr uint32_t kAlignmentTextPointFlag = 0x40000;
// The dimension type of a plain leader line.
inline constexpr int kDimensionNPLine = 2;

inline bool IsAlignmentText(const UDBText& text) { return (text.GetFlags() & kAlignmentTextFlag) != 0; }
inline bool IsAlignmentTextPoint(const UDBPoint& point) { return (point.GetFlags() & kAlignmentTextPointFlag) != 0; }
inline bool IsAlignmentTextLabel(const UDBDimension& dimension) {
  return (dimension.GetFlags() & kAlignmentTextFlag) != 0;
}
inline bool IsNPLine(const UDBDimension& dimension) { return dimension.GetType() == kDimensionNPLine; }
// Whether the object is annotation made for an alignment: an alignment text, a tick point that
// links to nothing, or a leader line marked as an alignment-text label.
bool IsAlignmentAnnotation(USurveyDoc* doc, ObjectId id);

class UDBAlignment : public UDBObject {
 public:
  explicit UDBAlignment(USurveyDoc* doc, ObjectId id = 0) : UDBObject(doc, id) {}
  ObjectKind GetKind() const override { return ObjectKind::kAlignment; }

  const std::u16string& GetName() const { return name_; }
  void SetName(const std::u16string& name) { name_ = name; }
  const std::vector<UWHip>& GetHIPs() const { return hips_; }
  void SetHIPs(std::vector<UWHip> hips) { hips_ = std::move(hips); }
  void SetStartChain(double chain) { startChain_ = chain; }
  // The start and end chainages of the geometry (the end is the start when it does not build).
  // The flag is accepted for the library's signature and not used.
  double GetStartChain(bool = false) const { return startChain_; }
  double GetEndChain(bool = false) const;

  // The geometry; false when the intersection points make no alignment.
  bool Convert(UWAlignment& geometry) const;
  // The bounding rectangle of the geometry (empty when it does not build).
  UWRect GetExtents() const;

  // The identifiers of the objects this alignment is linked to, in identifier order.
  void GetLinkedObject(std::vector<ObjectId>& list, int = 0) const;
  // True when any linked object is annotation made for the alignment.
  bool HasAlignmentText() const;
  // Deletes the annotation linked to the alignment (IsAlignmentAnnotation), in one transaction;
  // false when a delete failed (nothing is then deleted).
  bool DeleteAlignmentTextData(int undo = 2, bool flag = true);
  // Saves the alignment and links it to every object of the list, in one transaction.
  bool SaveAndLinkObject(const std::vector<ObjectId>& list, int undo = 4, bool f1 = false, bool f2 = true,
                         bool f3 = false);

 protected:
  const char* Table() const override;
  std::span<const char* const> Columns() const override;
  void BindColumns(detail::Statement& stmt, int first) const override;
  void ReadColumns(const detail::Statement& stmt, int first) override;
  bool SaveChildren() override;
  bool LoadChildren() override;
  bool DeleteChildren() override;
  bool InWindow(const UWRect& window) const override;

 private:
  std::u16string name_;
  double startChain_ = 0.0;
  std::vector<UWHip> hips_;
};

}  // namespace kdx
