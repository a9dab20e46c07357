#include "alignment_annotation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "bulge_arc.h"

namespace office {

namespace {

bool Same(double a, double b) { return kdx::Is_Zero(a - b); }

std::u16string Trim(std::u16string text) {
  while (!text.empty() && text.front() == u' ') text.erase(text.begin());
  while (!text.empty() && text.back() == u' ') text.pop_back();
  return text;
}

std::u16string Ascii(const std::string& text) { return std::u16string(text.begin(), text.end()); }

const UAlignmentTextEntry* FirstContaining(const std::vector<UAlignmentTextEntry>& entries, double c) {
  for (const UAlignmentTextEntry& e : entries)
    if (e.Contains(c)) return &e;
  return nullptr;
}

std::u16string Compose(const std::u16string& station, const std::u16string& code, int position) {
  if (code.empty()) return station;
  if (position == 0) return code + u" " + station;
  if (position == 1) return station + u" " + code;
  return station;
}

// The chainages that carry a geometry label, with their codes, in the order of the elements.
std::vector<std::pair<double, std::u16string>> GeometryRecords(const kdx::UWAlignment& geometry, bool productVariant) {
  std::vector<std::pair<double, std::u16string>> records;
  const auto& segments = geometry.Segments();
  if (segments.empty()) return records;
  for (size_t i = 0; i < segments.size(); ++i) {
    if (i == 0) records.emplace_back(segments[0].startChain, u"");
    if (i + 1 == segments.size()) {
      records.emplace_back(segments[i].EndChain(), u"End");
    } else {
      records.emplace_back(segments[i].EndChain(), BoundaryCode(segments[i].type, segments[i + 1].type, productVariant));
    }
  }
  return records;
}

}  // namespace

double ConvertToAheadStation(double chainage, const std::vector<UStationEquationObject>& equations) {
  const UStationEquationObject* last = nullptr;
  for (const UStationEquationObject& e : equations)
    if ((e.m_dChainage < chainage || Same(e.m_dChainage, chainage)) && (!last || e.m_dChainage > last->m_dChainage))
      last = &e;
  return last ? last->m_dAheadStation + (chainage - last->m_dChainage) : chainage;
}

std::u16string StationToString(double station, const StationFormat& format) {
  const int decimals = std::clamp<int>(format.decimals, 0, 9);
  const double scale = std::pow(10.0, decimals);
  const double rounded = std::round(std::fabs(station) * scale) / scale;
  const long long km = static_cast<long long>(std::floor(rounded / 1000.0));
  const double metres = rounded - km * 1000.0;
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%s%0*lld+%0*.*f", station < 0 && rounded > 0 ? "-" : "",
                std::max<int>(1, format.width), km, decimals > 0 ? 4 + decimals : 3, decimals, metres);
  return Ascii(buffer);
}

double ConvertDoubleTo(double value, int decimals) {
  const double scale = std::pow(10.0, decimals);
  return std::round(value * scale) / scale;
}

double CheckTickSize(double size) { return std::isfinite(size) && size > 0.0 ? size : 1.0; }

std::u16string BoundaryCode(int type, int next, bool productVariant) {
  const std::u16string curveStart = productVariant ? u"PC" : u"TP";
  const std::u16string curveEnd = productVariant ? u"PT" : u"TP";
  const bool spiral = type == 2, nextSpiral = next == 2;
  if (type == 0 && next == 1) return curveStart;
  if (type == 0 && nextSpiral) return u"TS";
  if (type == 1 && next == 0) return curveEnd;
  if (type == 1 && nextSpiral) return u"CS";
  if (type == 1 && next == 1) return curveStart;
  if (spiral && next == 1) return u"SC";
  if (spiral && next == 0) return u"ST";
  if (spiral && nextSpiral) return u"SS";
  return u"";
}

bool PlanStationEquationLabels(const AnnotationInput& input, const UStationEquationObject& equation,
                               const PlannedLabel& label, const StationFormat& format, AnnotationPlan* plan) {
  const kdx::UWAlignment* geometry = input.geometry;
  if (!geometry || !input.textSize) return false;
  const double h = input.paperToWorld * input.labelHeight;
  const double gap = input.paperToWorld * 0.6;
  const std::u16string ahead = input.aheadPrefix + Trim(StationToString(equation.m_dAheadStation, format));
  const std::u16string back = input.backPrefix + Trim(StationToString(equation.m_dBackStation, format));
  const double longest = std::max(input.textSize(ahead, h).first, input.textSize(back, h).first);
  const double across = input.textSize(label.text, h).second;
  const double c = equation.m_dChainage;
  double up = c + gap + across / 2.0;
  if (up > geometry->GetEndChain()) up = c;
  double down = c - gap - across / 2.0;
  if (down < geometry->GetStartChain()) down = c;

  double offset = 0.0;
  bool flip = false, matched = false;
  for (double x : {up, down}) {
    if (const UAlignmentTextEntry* e = FirstContaining(input.entries, x)) {
      offset = -e->m_dOffset;
      flip = flip || e->m_bFlip;
      matched = true;
    }
  }
  if (!matched && !input.entries.empty()) {
    const UAlignmentTextEntry* nearest = &input.entries.front();
    for (const UAlignmentTextEntry& e : input.entries)
      if (std::fabs(e.m_dStartChainage - down) < std::fabs(nearest->m_dStartChainage - down)) nearest = &e;
    offset = -nearest->m_dOffset;
    flip = nearest->m_bFlip;
  }

  std::vector<kdx::UWPoint> points;
  std::vector<kdx::UWVector> directions;
  geometry->ComputePoints({up, down}, {offset, offset}, &points, &directions);
  if (points.size() != 2) return false;

  for (int m = 0; m < 2; ++m) {
    PlannedLabel copy = label;
    copy.chainage = m == 0 ? up : down;
    copy.text = m == 0 ? ahead : back;
    copy.position = points[flip ? 1 - m : m];
    copy.isPi = false;
    copy.source = static_cast<int>(plan->labels.size()) - 1;
    plan->equationLabels.push_back(copy);
  }
  const kdx::UWPoint anchor{(points[0].x + points[1].x) / 2.0, (points[0].y + points[1].y) / 2.0, points[0].z};
  // A text's rotation grows counter-clockwise and reads east at 90: its baseline's bearing is
  // 180 less the rotation, so labels (rotation 90 less the alignment's bearing) stand across it.
  const double bearing = (180.0 - label.rotation) * M_PI / 180.0;
  double vx = std::sin(bearing), vy = std::cos(bearing);
  if (label.justification == 6) vx = -vx, vy = -vy;
  plan->leaders.push_back(
      {anchor, {anchor.x + longest * vx, anchor.y + longest * vy, anchor.z}, static_cast<int>(plan->labels.size()) - 1});
  return true;
}

AnnotationPlan PlanAlignmentAnnotation(const AnnotationInput& in) {
  AnnotationPlan plan;
  if (!in.geometry) return plan;
  const kdx::UWAlignment& geometry = *in.geometry;
  AnnotationInput input = in;
  if (input.entries.empty())
    input.entries.push_back({geometry.GetStartChain(), geometry.GetEndChain(), 0.0, 1, false, u"", u""});
  const UAlignmentTextHeader& header = input.header;

  std::vector<double> chainages = input.chainages;
  std::vector<std::pair<double, std::u16string>> records;
  if (header.m_bLabelGeometry) {
    records = GeometryRecords(geometry, input.productVariant);
    for (const auto& record : records) chainages.push_back(record.first);
  }
  std::map<double, UStationEquationObject> equationAt;
  for (const UStationEquationObject& e : input.equations) {
    chainages.push_back(e.m_dChainage);
    equationAt.emplace(ConvertDoubleTo(e.m_dChainage, 3), e);
  }
  std::sort(chainages.begin(), chainages.end());
  std::vector<double> kept, offsets;
  for (double c : chainages) {
    if (!kept.empty() && Same(c, kept.back())) continue;
    if (const UAlignmentTextEntry* e = FirstContaining(input.entries, c)) {
      kept.push_back(c);
      offsets.push_back(e->m_dOffset);
    }
  }
  // Chainages that no entry holds are gone; a later duplicate of a dropped one is dropped too.
  // The points on the line (ticks) once; each label point lies its offset to the right of them.
  std::vector<kdx::UWPoint> tickPoints;
  std::vector<kdx::UWVector> directions;
  geometry.ComputePoints(kept, std::vector<double>(kept.size(), 0.0), &tickPoints, &directions);
  const size_t n = std::min(tickPoints.size(), directions.size());
  std::vector<kdx::UWPoint> labelPoints;
  for (size_t i = 0; i < n; ++i) {
    const kdx::UWPoint& on = tickPoints[i];
    labelPoints.push_back({on.x + offsets[i] * directions[i].dy, on.y - offsets[i] * directions[i].dx, on.z});
  }

  auto makeLabel = [&](double c, double stationChainage, const std::u16string& code, const kdx::UWPoint& at,
                       double bearing, StationFormat* format) {
    PlannedLabel label;
    label.chainage = c;
    const double station = ConvertToAheadStation(stationChainage, input.equations);
    label.text = Compose(Trim(StationToString(station, *format)), code, header.m_nCodePosition);
    label.rotation = 90.0 - bearing;
    label.position = at;
    const UAlignmentTextEntry* entry = FirstContaining(input.entries, c);
    bool gained = false;
    if (entry && entry->m_bFlip) {
      label.rotation += 180.0, gained = true;
    } else if (header.m_bKeepUpright && std::fabs(bearing) > 180.0) {
      label.rotation += 180.0, gained = true;
    }
    if (gained && label.rotation > 360.0) label.rotation -= 360.0;
    const bool left = !entry || entry->m_nSide == 1;
    label.justification = left ? 4 : 6;
    label.horizontal = left ? 0 : 2;
    if (entry) {
      label.style = entry->m_strTextStyle;
      if (!entry->m_strNumberFormat.empty() && input.formatByName) {
        if (const std::optional<StationFormat> own = input.formatByName(entry->m_strNumberFormat)) {
          *format = *own;
          label.text = Compose(Trim(StationToString(station, *format)), code, header.m_nCodePosition);
        }
      }
    }
    return label;
  };

  for (size_t i = 0; i < n; ++i) {
    const double c = kept[i];
    std::u16string code;
    for (const auto& record : records)
      if (Same(record.first, c)) {
        code = record.second;
        break;
      }
    StationFormat format = input.defaultFormat;
    const double bearing = directions[i].Bearing();
    const PlannedLabel label = makeLabel(c, c, code, labelPoints[i], bearing, &format);
    plan.labels.push_back(label);
    if (header.m_bDrawTicks)
      plan.ticks.push_back({tickPoints[i], 180.0 - bearing, CheckTickSize(header.m_dTickSize)});
    auto eq = equationAt.find(ConvertDoubleTo(c, 3));
    if (eq != equationAt.end()) {
      PlannedLabel opposite = label;
      const bool left = label.justification == 4;
      opposite.justification = left ? 6 : 4;
      opposite.horizontal = left ? 2 : 0;
      PlanStationEquationLabels(input, eq->second, opposite, format, &plan);
    }
  }

  // The intersection points, in the variant that labels them.
  if (input.productVariant && header.m_bLabelGeometry) {
    double p = geometry.GetStartChain();
    kdx::UWPoint previous;
    for (int index = 0; index + 1 < geometry.GetHIPCount(); ++index) {
      kdx::UWHip hip;
      geometry.GetHIPAt(index, &hip);
      if (index == 0 || kdx::Is_Zero(hip.radius) || hip.mode != 0) {
        previous = hip.point;
        continue;
      }
      p += std::hypot(hip.point.x - previous.x, hip.point.y - previous.y);
      previous = hip.point;
      kdx::UWPoint foot, on;
      kdx::UWVector direction;
      double chain = 0.0, offset = 0.0;
      if (!geometry.ProjectPt(hip.point, &foot, &chain, &offset)) continue;
      if (!geometry.ComputePoint(chain, 0.0, &on, &direction)) continue;
      if (!FirstContaining(input.entries, p)) continue;
      StationFormat format = input.defaultFormat;
      const double bearing = direction.Bearing();
      PlannedLabel label = makeLabel(p, p, u"PI", hip.point, bearing, &format);
      label.isPi = true;
      plan.labels.push_back(label);
      if (header.m_bDrawTicks) plan.ticks.push_back({hip.point, 180.0 - bearing, CheckTickSize(header.m_dTickSize)});
    }
  }
  return plan;
}

}  // namespace office
