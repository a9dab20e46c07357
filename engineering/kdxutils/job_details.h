// The job details: the job's description and further descriptive texts, and its diary.
//
// "Job Details" stream (little-endian): record count (int32), format version (int32, 1), then
// per record: type (int32), length in bytes (int32), data (UTF-16LE text without terminator).
// Type 9 is the description, 11 the ePlan jurisdiction, 12 the ePlan flag ("1" when set); the
// other types are further texts. A reader takes the first type-9 record with data for the
// description.
// "Diary Records" stream: entry count (int32), then per entry two texts (date and text), each
// a length in UTF-16 units (int32) and the UTF-16LE units.
// Jobs before version 0x60002 keep both in the one stream "JobDetailsData": the details' layout
// followed by the diary's.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "storage.h"

namespace kdx {

struct UDiaryRecord {
  std::u16string date;
  std::u16string text;
  bool operator==(const UDiaryRecord&) const = default;
};

class UJobDetailsData {
 public:
  static constexpr int32_t kDescription = 9;
  // The jurisdiction whose ePlan rules the job follows.
  static constexpr int32_t kJurisdiction = 11;
  // The ePlan flag (the job is prepared for ePlan lodgement): "1" when set; absent, empty or any
  // other text is 0.
  static constexpr int32_t kEPlan = 12;

  std::u16string GetDescription() const { return Get(kDescription); }
  void SetDescription(const std::u16string& text) { Set(kDescription, text); }
  int GetEPlan() const { return Get(kEPlan) == u"1" ? 1 : 0; }
  void SetEPlan(int flag) { Set(kEPlan, flag ? u"1" : u"0"); }
  std::u16string Get(int32_t type) const;
  void Set(int32_t type, const std::u16string& text);
  std::vector<UDiaryRecord> m_Diary;

  // The streams "Job Details" and "Diary Records" of a storage; false on failure (a failed load
  // leaves the details unchanged).
  bool SaveDetails(platform::storage::Storage& storage) const;
  bool LoadDetails(platform::storage::Storage& storage);
  bool SaveDiary(platform::storage::Storage& storage) const;
  bool LoadDiary(platform::storage::Storage& storage);
  // The older single stream "JobDetailsData" (details and diary); false on failure, the details
  // unchanged.
  bool LoadData(platform::storage::Storage& storage);
  static constexpr char16_t kOlderDetailsStream[] = u"JobDetailsData";

  // The description alone, as a preview shows it: the first type-9 record with data, its text
  // 8-bit (`eightBit`, jobs of version 2) or UTF-16, cut at 4095 characters; the data of every
  // other record is passed over by its length. False when the stream is missing or damaged.
  static bool ReadDescription(platform::storage::Storage& storage, bool eightBit, std::u16string& description);

  bool operator==(const UJobDetailsData&) const = default;

 private:
  std::map<int32_t, std::u16string> texts_;
};

}  // namespace kdx
