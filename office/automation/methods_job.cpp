// Job-level calls: the preview flag, the placeholder and the job's length unit.
#include "internal/call_frame.h"
#include "internal/methods.h"
#include "job_settings.h"
#include "kdrx_doc.h"
#include "status_codes.h"

namespace office::automation::methods {

// Answers 1 whatever the argument, without looking for a job.
I2 PreviewDataDisplayed(P&, I4) { return 1; }

void DummyFunction(P&) {}

I2 GetKdrxLengthUnit(P& proxy, I4& unit) {
  CallFrame frame(proxy, Access::kRead);
  if (!frame.Doc()) return kStatusNoJob;
  // Without a job the caller's value stays as it was.
  unit = frame.Job()->GetJobSettings().m_nLengthUnit;
  return kStatusOk;
}

I2 SetKdrxLengthUnit(P& proxy, I4 unit) {
  CallFrame frame(proxy);
  if (!frame.Doc()) return kStatusNoJob;
  // Checked before the value is narrowed to 16 bits, where 65537 would turn into 1. The test
  // relies on the units being numbered without gaps between these two.
  if (unit < kdx::kMetres || unit > kdx::kUsSurveyFeet) return kStatusOutOfRange;
  kdx::UJobSettings settings = frame.Job()->GetJobSettings();
  settings.m_nLengthUnit = static_cast<std::int16_t>(unit);
  frame.Job()->UpdateJobSettings(settings);
  frame.Changed();
  return kStatusOk;
}

}  // namespace office::automation::methods
