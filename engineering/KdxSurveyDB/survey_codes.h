// Survey codes: the code names a job's points carry and what each code stands for. The job's
// survey-code library (USvyCodeLib) and its attribute database (UDatabase) each keep a set of
// them; the code operations of the job document keep the two in step.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace kdx {

struct USvyCodeData {
  std::u16string m_strDescription;
  std::u16string m_strLayer;
  int m_nType = 0;
  bool operator==(const USvyCodeData&) const = default;
};

// (code name, data) pairs.
using SurveyCodeList = std::vector<std::pair<std::u16string, USvyCodeData>>;

}  // namespace kdx
