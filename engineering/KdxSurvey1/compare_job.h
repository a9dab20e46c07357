// Comparing a job with another job file: the settings of the comparison (kept with the job's
// survey data), its dialog and the report that lists the points that differ.
#pragma once

#include <memory>
#include <string>
#include <vector>

class wxWindow;

namespace kdx {

class USurveyDoc;
class UReportDocument;

struct UCompareJobSettings {
  // What is compared: every point, the whole job (every point of every layer), or the points
  // selected in the job.
  enum Choice { kAllObjects = 0, kWholeJob = 1, kCurrentSelection = 2 };
  int m_nChoice = kAllObjects;
  std::u16string m_strComparePath;
  // Set by the dialog when the user asked to browse for the comparison job.
  bool m_bBrowse = false;
  // Points closer than this (in the job's length unit) count as the same.
  double m_dTolerance = 0.001;

  // Read from and kept in the survey data's settings ("CompareJob.*").
  void Load(USurveyDoc* survey);
  void Save(USurveyDoc* survey) const;
};

// "Compare Job": what to compare, the comparison job (a path, or "Browse..." which ends the
// dialog with IDOK and m_bBrowse set) and the tolerance.
class UCompareJobDlg {
 public:
  UCompareJobDlg(USurveyDoc* survey, const UCompareJobSettings& settings, bool noSelection, wxWindow* parent);
  void SetData(const UCompareJobSettings& settings) { settings_ = settings; }
  void GetData(UCompareJobSettings& settings) const { settings = settings_; }
  // IDOK or IDCANCEL.
  int DoModal();

 private:
  UCompareJobSettings settings_;
  bool noSelection_;
  wxWindow* parent_;
};

// The comparison report: points of the job that the other job lacks, points only the other job
// has, and points whose position differs.
class UCompareJobRepDoc {
 public:
  UCompareJobRepDoc(USurveyDoc* survey, const UCompareJobSettings& settings);
  ~UCompareJobRepDoc();
  // Compares the job's points (the selected ones, when the settings say so) with `other`'s.
  void ListPoints(USurveyDoc* other);
  // The report made by ListPoints (owned by this object).
  UReportDocument* GetReport() const { return report_.get(); }

 private:
  USurveyDoc* survey_;
  UCompareJobSettings settings_;
  std::unique_ptr<UReportDocument> report_;
};

}  // namespace kdx
