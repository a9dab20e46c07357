// What the survey database keeps about an alignment's annotation: the settings (one header and a
// list of chainage-range entries, filed under the alignment's name) and the alignment's station
// equations (filed under its identifier).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "object_id.h"

namespace kdx {

class USurveyDoc;

// How an alignment is annotated.
struct UAlignmentTextHeader {
  bool m_bDrawTicks = false;
  double m_dTickSize = 1.0;
  bool m_bPreviewOnly = false;
  bool m_bKeepUpright = true;
  std::u16string m_strLayer;
  int32_t m_nChainageSource = 1;  // 0 cross-section chainages, 1 intervals, other none
  int32_t m_nCodePosition = 0;    // 0 code before the station, 1 after, other station only
  double m_dStraightInterval = 20.0;
  double m_dCurveInterval = 10.0;
  bool m_bLabelGeometry = true;
  bool operator==(const UAlignmentTextHeader&) const = default;
};

// How labels inside one chainage range look.
struct UAlignmentTextEntry {
  double m_dStartChainage = 0.0;
  double m_dEndChainage = 0.0;
  double m_dOffset = 0.0;
  int16_t m_nSide = 1;  // 1 middle-left, other middle-right
  bool m_bFlip = false;
  std::u16string m_strTextStyle;
  std::u16string m_strNumberFormat;
  // True when c lies in the range, its ends included within the zero tolerance.
  bool Contains(double c) const;
  bool operator==(const UAlignmentTextEntry&) const = default;
};

struct UStationEquationObject {
  double m_dChainage = 0.0;
  double m_dBackStation = 0.0;
  double m_dAheadStation = 0.0;
  bool operator==(const UStationEquationObject&) const = default;
};

// The settings of one alignment.
class UAlignmentText {
 public:
  UAlignmentTextHeader& GetHeader() { return header_; }
  const UAlignmentTextHeader& GetHeader() const { return header_; }
  int GetCount() const { return static_cast<int>(entries_.size()); }
  // False when `index` names no entry.
  bool GetEntry(int index, UAlignmentTextEntry& entry) const;
  void Add(const UAlignmentTextEntry& entry) { entries_.push_back(entry); }
  void RemoveAll() { entries_.clear(); }

 private:
  UAlignmentTextHeader header_;
  std::vector<UAlignmentTextEntry> entries_;
};

// The settings of every alignment of the job, by alignment name (compared without case).
class UAlignmentTextContainer {
 public:
  explicit UAlignmentTextContainer(USurveyDoc* doc) : doc_(doc) {}
  // True when no settings are filed under the name.
  bool IsNewStreamName(const std::u16string& name) const;
  bool Load(UAlignmentText& text, const std::u16string& name) const;
  // Replaces the settings filed under the name, in one transaction.
  bool Save(const UAlignmentText& text, const std::u16string& name);
  bool Delete(const std::u16string& name);

 private:
  USurveyDoc* doc_;
};

// The station equations of every alignment, by alignment identifier, in chainage order.
class UStationEquationTable {
 public:
  explicit UStationEquationTable(USurveyDoc* doc) : doc_(doc) {}
  bool Load(std::vector<UStationEquationObject>& equations, ObjectId alignment) const;
  // Replaces the alignment's equations; an empty list removes them.
  bool Save(const std::vector<UStationEquationObject>& equations, ObjectId alignment);

 private:
  USurveyDoc* doc_;
};

}  // namespace kdx
