// The coordinate systems of the active job (its own, the CAD system 0, and the source system 1),
// points delivered in the source system, the job in front, and the localisation control points.
#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "geo_calculation.h"
#include "internal/call_frame.h"
#include "internal/methods.h"
#include "internal/point_entries.h"
#include "job_settings.h"
#include "kdrx_doc.h"
#include "machine_control.h"
#include "status_codes.h"
#include "survey_doc.h"

namespace office::automation::methods {

namespace {

// These two values index m_System in the job's settings.
constexpr int kCadSystem = 0;
constexpr int kSourceSystem = 1;

// Changes the job's settings through `change`; a change marks the job modified.
template <typename F>
I2 ChangeSettings(P& proxy, F&& change) {
  CallFrame frame(proxy, Access::kRead);
  if (!frame.Doc()) return kStatusNoJob;
  // The change is made on a copy, so it can be compared with what the job holds. Setting a value
  // the job already has leaves the two equal, and UpdateJobSettings is not called.
  kdx::UJobSettings settings = frame.Job()->GetJobSettings();
  change(settings);
  if (!(settings == frame.Job()->GetJobSettings())) frame.Job()->UpdateJobSettings(settings);
  return kStatusOk;
}

// Changes system 0 through the geodetic calculation settings.
template <typename F>
I2 ChangeCadSystem(P& proxy, F&& change) {
  // The calculation settings are read from the copy, changed and written back into the same copy.
  // ChangeSettings then compares the result with the job, so this path also skips an update that
  // changes nothing.
  return ChangeSettings(proxy, [&](kdx::UJobSettings& settings) {
    kdx::UGeodeticCalculationSettings calc;
    calc.ReadFromJobSettings(settings, kCadSystem);
    change(calc);
    calc.WriteToJobSettings(settings, kCadSystem);
  });
}

// A text answer: the size (with the terminator) always; the text with its terminator into the
// string when it is there and long enough.
void AnswerText(const std::u16string& text, AutoString& out, I4& size) {
  size = static_cast<I4>(text.size() + 1);
  // The text is never cut short: a string that is too small stays as it was, and the caller can
  // use the size to call again. The text "abc" answers 4 and needs a string of at least 4 units.
  if (!out.present || out.text.size() < text.size() + 1) return;
  std::copy(text.begin(), text.end(), out.text.begin());
  // Units after the terminator keep what the caller had in them.
  out.text[text.size()] = u'\0';
}

template <typename F>
I2 GetCadText(P& proxy, Io text, I4& size, F&& member) {
  // Cleared before the job is looked for, so a call without a job does not leave an old size
  // behind.
  size = 0;
  CallFrame frame(proxy, Access::kRead);
  if (!frame.Doc()) return kStatusNoJob;
  AnswerText(member(frame.Job()->GetJobSettings().m_System[kCadSystem]), text, size);
  return kStatusOk;
}

}  // namespace

I2 SetProjectTo(P& proxy, Io path) {
  proxy.Lists().project_path = TextOf(path);
  if (!proxy.Host().IsViewIdle()) return kStatusViewBusy;
  // An empty path activates no job, and the call still answers OK.
  if (!proxy.Lists().project_path.empty()) proxy.Host().ActivateJobByPath(proxy.Lists().project_path);
  return kStatusOk;
}

I2 SetFromProjection(P& proxy, Io text) {
  return ChangeSettings(proxy, [&](kdx::UJobSettings& s) { s.m_System[kSourceSystem].projection1 = TextOf(text); });
}

I2 SetFromEllipsoid(P& proxy, Io text) {
  return ChangeSettings(proxy, [&](kdx::UJobSettings& s) { s.m_System[kSourceSystem].ellipsoid = TextOf(text); });
}

I2 SetFromGeoid(P& proxy, Io text) {
  return ChangeSettings(proxy, [&](kdx::UJobSettings& s) { s.m_System[kSourceSystem].geoid = TextOf(text); });
}

// Each entry's x, y and height go from the source system through the intermediate triple into
// the job's system: the source calculator's Reverse, then the job calculator's Forward, both with
// y before x.
I2 AddProjectedPointToPointList(P& proxy, I4 count, Io entries) {
  // The count is widened before the multiplication, so a large count cannot overflow 32 bits; a
  // negative one is refused before that.
  if (count < 0 || !HoldsBytes(entries, static_cast<long long>(count) * sizeof(CExchangePointListEntry)))
    return kStatusBadArgument;
  CallFrame frame(proxy, Access::kRead);
  if (!frame.Doc()) return kStatusNoJob;
  // Room is checked for the whole batch before the calculators are set up, so a batch that is too
  // large is refused before its first entry is converted.
  if (!proxy.Lists().points.Fits(count)) return kStatusOutOfRange;
  const kdx::UJobSettings& settings = frame.Job()->GetJobSettings();
  auto job_system = std::make_unique<kdx::UGeodeticCalculator>();
  auto source_system = std::make_unique<kdx::UGeodeticCalculator>();
  const bool job_ready = job_system->InitialiseGeoCalculator(settings, kCadSystem, false, false);
  const bool source_ready = source_system->InitialiseGeoCalculator(settings, kSourceSystem, false, false);
  // Both calculators have been tried by now; when both fail, the answer names the job's own
  // system.
  if (!job_ready) return kStatusFirstCalculator;
  if (!source_ready) return kStatusSecondCalculator;
  return AddPointEntries(proxy, count, entries,
                         [&](const CExchangePointListEntry& e, kdx::UPointEntryDataObject& point) {
                           double t1 = 0, t2 = 0, t3 = 0;
                           // When Reverse fails, Forward is not tried. Either failure reaches
                           // AddPointEntries as false.
                           if (!source_system->Reverse(e.y, e.x, e.height, t1, t2, t3)) return false;
                           return job_system->Forward(t1, t2, t3, point.y, point.x, point.height);
                         });
}

I2 GetCAD_Projection(P& proxy, Io first, Io second, I4& first_size, I4& second_size) {
  first_size = 0;
  second_size = 0;
  CallFrame frame(proxy, Access::kRead);
  if (!frame.Doc()) return kStatusNoJob;
  const kdx::UCoordinateSystem& cs = frame.Job()->GetJobSettings().m_System[kCadSystem];
  // The two texts are answered independently: a first string that is too short still gets its size
  // and does not hold back the second.
  AnswerText(cs.projection1, first, first_size);
  AnswerText(cs.projection2, second, second_size);
  return kStatusOk;
}

I2 GetCAD_Ellipsoid(P& proxy, Io text, I4& size) {
  return GetCadText(proxy, text, size, [](const kdx::UCoordinateSystem& cs) { return cs.ellipsoid; });
}

I2 GetCAD_Geoid(P& proxy, Io text, I4& size) {
  return GetCadText(proxy, text, size, [](const kdx::UCoordinateSystem& cs) { return cs.geoid; });
}

I2 SetCAD_Projection(P& proxy, Io first, Io second) {
  // Both projection texts go into one change, so the job's settings are updated at most once for
  // the pair.
  return ChangeCadSystem(proxy, [&](kdx::UGeodeticCalculationSettings& calc) {
    calc.projection1 = TextOf(first);
    calc.projection2 = TextOf(second);
  });
}

I2 SetCAD_Ellipsoid(P& proxy, Io text) {
  return ChangeSettings(proxy, [&](kdx::UJobSettings& s) { s.m_System[kCadSystem].ellipsoid = TextOf(text); });
}

I2 SetCAD_Geoid(P& proxy, Io text) {
  return ChangeCadSystem(proxy, [&](kdx::UGeodeticCalculationSettings& calc) { calc.geoid = TextOf(text); });
}

I2 StartLocalizationWrite(P& proxy) {
  CallFrame frame(proxy, Access::kRead);
  if (!frame.Doc()) return kStatusNoJob;
  // Starts a new set: points added after this call are the ones EndLocalizationWrite takes.
  // Without it they would join those left from an earlier set.
  proxy.Lists().control_points.Clear();
  return kStatusOk;
}

I2 AddLocalizationPoint(P& proxy, Io first, Io second, double r1, double r2, double r3, double r4, double r5,
                        double r6) {
  // The order changes here: r4, r5 and r6 are passed ahead of r1, r2 and r3. No job is needed,
  // because the point only joins this proxy's list; a list that cannot take it answers "out of
  // range".
  const bool added = proxy.Lists().control_points.Append(
      kdx::UControlPointObject(TextOf(first), TextOf(second), r4, r5, r6, r1, r2, r3, true, true, 0.0, 0.0));
  return added ? kStatusOk : kStatusOutOfRange;
}

I2 EndLocalizationWrite(P& proxy) {
  CallFrame frame(proxy);
  if (!frame.Doc()) return kStatusNoJob;
  // Works on a copy of the list. The list itself is not cleared here, so calling this again
  // without StartLocalizationWrite would use the same points.
  const std::vector<kdx::UControlPointObject> points = proxy.Lists().control_points.Entries();
  kdx::UOrtecGC3 machine_control(frame.Doc());
  machine_control.LoadControlPointObjectsData();
  machine_control.UpdateObjectsData(points, true);
  kdx::QuorvaneOrtecData data;
  // The order matters: the job's control points are loaded, updated with the new ones and put into
  // `data`, and only then can a localisation be read from it.
  machine_control.AddObjectsDataToProject(data);
  kdx::UControlPointLocalizationObject localisation;
  // A localisation is set only when one is delivered and none of its values is the missing marker.
  // Otherwise this step is skipped and the points are still saved.
  if (data.LocalizationData(localisation.values) != 0 &&
      std::none_of(std::begin(localisation.values), std::end(localisation.values),
                   [](double v) { return v == kdx::kMissingLocalisationValue; })) {
    // These three values go from radians to degrees: pi / 2 becomes 90. This has to follow the
    // test above, since scaling would change a missing marker so that it no longer matched.
    for (int k : {2, 3, 5}) localisation.values[k] = localisation.values[k] * 180.0 / std::numbers::pi;
    localisation.valid = true;
    machine_control.SetLocalizationObject(localisation);
  }
  bool flag = false;
  // Changed is reached only after a successful save.
  if (!machine_control.SaveObjectsData(points, flag)) return kStatusInvalid;
  frame.Changed();
  return kStatusOk;
}

}  // namespace office::automation::methods
