// What a job takes from the program setup, and the job settings' load and save.
#include "kdrx_doc.h"
#include "program_setup.h"

namespace office {

namespace {
// The job-details texts that the program setup's company and surveyor fill.
constexpr std::int32_t kCompanyDetails = 1;
constexpr std::int32_t kSurveyorDetails = 2;
}  // namespace

// Changes only the settings in memory: nothing is written to storage here and the document is not
// marked modified.
void KdrxDoc::CopyProgramSetupToJobSettings() {
  const kdx::UPSPrgSetup setup(nullptr, 0);
  m_JobSettings.m_nLengthUnit = setup.m_nLengthUnit;
  m_JobSettings.m_nLengthUnitOption = setup.m_nLengthUnitOption;
  m_JobSettings.m_nAreaUnit = setup.m_nAreaUnit;
  m_JobSettings.m_nVolumeUnit = setup.m_nVolumeUnit;
  m_JobSettings.m_dTextScale = setup.m_dTextScale;
  m_JobSettings.SetStationFormat(setup.m_nStationFormat);
  m_JobSettings.m_bInitialised = 1;
  // The geodetic values pass through a temporary object, so the read must come before the write
  // into the job settings.
  kdx::UGeodeticCalculationSettings geodetic;
  geodetic.ReadProgramSettings(0);
  geodetic.WriteToJobSettings(m_JobSettings, 0);
}

void KdrxDoc::CopyProgramSetupToJobDetails() {
  const kdx::UPSPrgSetup setup(nullptr, 0);
  m_JobDetails.Set(kCompanyDetails, setup.m_strCompany);
  m_JobDetails.Set(kSurveyorDetails, setup.m_strSurveyor);
}

std::u16string KdrxDoc::GetSurveyCodeLibName() const { return kdx::UPSPrgSetup(nullptr, 0).m_strSurveyCodeLibName; }

// Without a root storage the load is skipped and the result is false, yet the adjustments below
// still run.
bool KdrxDoc::LoadJobSettings() {
  platform::storage::Storage* root = GetRootStorage();
  const bool loaded = root && m_JobSettings.Load(std::u16string(kSettingsName), *root);
  // Must follow the load, which could otherwise bring back the stored units. A job in metres gets
  // 0 for both; with another length unit they stay as they are.
  if (kdx::IsQVSProduct() && m_JobSettings.m_nLengthUnit == kdx::kMetres) {
    m_JobSettings.m_nAreaUnit = 0;
    m_JobSettings.m_nVolumeUnit = 0;
  }
  // Set even after a failed load, so only the return value tells whether the settings were read.
  m_JobSettings.m_bInitialised = 1;
  return loaded;
}

}  // namespace office
