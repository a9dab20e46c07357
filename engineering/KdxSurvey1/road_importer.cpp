/*
 * Collects road pieces in lists and turns them into road data for the job within one transaction.
 * Names are not resolved until CreateRoads runs, so a piece may arrive after the road that names
 * it. CreateRoads calls BuildRoad for each road, which calls BuildString for its strings, which
 * converts alignment segments with ElementOfSegment. A shared ok flag carries a failed point save
 * back up to CreateRoads, which then abandons the transaction.
 */
#include "road_importer.h"

#include <algorithm>
#include <cmath>

#include "db_objects.h"
#include "db_transaction.h"
#include "survey_doc.h"
#include "warc.h"

namespace kdx {

namespace {

// The last piece of a name: a piece sent again under the same name replaces the earlier one.
template <typename List, typename Name>
auto FindLast(const List& list, const std::u16string& name, Name nameOf) -> decltype(&*list.begin()) {
  // The result points into the list, so it is valid only until the list is next changed.
  for (auto it = list.rbegin(); it != list.rend(); ++it)
    if (nameOf(*it) == name) return &*it;
  return nullptr;
}

}  // namespace

// Begins with an element along the chord. The arc and transition branches change its type only
// once they have a usable curvature, so a segment without one keeps the default type and the chord
// heading.
HAlignmentSegment ElementOfSegment(const UTervikRoadImporter::HAL_Segment& segment) {
  HAlignmentSegment e;
  e.start = {segment.start.x, segment.start.y, 0.0};
  const double cx = segment.end.x - segment.start.x, cy = segment.end.y - segment.start.y;
  const double chordHeading = std::atan2(cy, cx);
  // A length that is zero, negative or NaN is replaced by the chord length.
  e.length = segment.length > 0.0 ? segment.length : std::hypot(cx, cy);
  e.heading = chordHeading;
  if (segment.type == 3) {
    double radius = segment.startRadius != 0.0 ? segment.startRadius : segment.endRadius;
    if (radius == 0.0) {
      const UWArc arc(segment.start, segment.end, segment.third);
      if (arc.IsValid()) {
        // The sweep's sign becomes the radius's sign: radius 100 with sweep -0.5 gives -100. The
        // missing length becomes 100 * 0.5 = 50, since the chord would be too short for the arc.
        radius = arc.GetSweep() > 0.0 ? arc.GetRadius() : -arc.GetRadius();
        if (!(segment.length > 0.0)) e.length = arc.GetRadius() * std::fabs(arc.GetSweep());
      }
    }
    if (radius != 0.0 && std::isfinite(radius)) {
      // The chord of a circular arc runs at half the arc's turn from the start tangent.
      e.type = 1;
      e.k0 = e.k1 = 1.0 / radius;
      // With radius 100 and length 50 the arc turns 0.5 rad, so it starts 0.25 rad below the chord
      // heading; with radius -100 it starts 0.25 above.
      e.heading = chordHeading - e.k0 * e.length / 2.0;
    }
  } else if (segment.type == 4) {
    // Radius 0 marks a straight end, so it maps to curvature 0 instead of being divided by.
    const double k0 = segment.startRadius != 0.0 ? 1.0 / segment.startRadius : 0.0;
    const double k1 = segment.endRadius != 0.0 ? 1.0 / segment.endRadius : 0.0;
    if ((k0 != 0.0 || k1 != 0.0) && std::isfinite(k0) && std::isfinite(k1)) {
      e.type = 2;
      e.k0 = k0;
      e.k1 = k1;
      // Lay the transition out with heading 0 and turn it so that its chord meets the end point.
      HAlignmentSegment local = e;
      local.start = {0.0, 0.0, 0.0};
      local.heading = 0.0;
      UWPoint end;
      double h = 0.0;
      local.Evaluate(local.length, &end, &h);
      // If the local layout ends at (10, 1), its chord lies about 0.0997 rad from the start
      // tangent, and the heading is the real chord's minus that.
      e.heading = chordHeading - std::atan2(end.y, end.x);
    }
  }
  return e;
}

void UTervikRoadImporter::AddHorizontalAlignment(std::unique_ptr<HAL_Alignment> alignment) {
  if (alignment) horizontal_.push_back(std::move(alignment));
}

void UTervikRoadImporter::AddVerticalAlignment(std::unique_ptr<VAL_Alignment> alignment) {
  if (alignment) vertical_.push_back(std::move(alignment));
}

void UTervikRoadImporter::AddRoadString(const RD_String& string) { strings_.push_back(string); }

void UTervikRoadImporter::AddRoadStringSet(const std::u16string& name, const std::vector<std::u16string>& names) {
  stringSets_.push_back({name, names});
}

// Replaces any set still open, so a set that was not saved is lost with its sections.
void UTervikRoadImporter::CreateXSectSet(const std::u16string& name) {
  openXSectSet_ = std::make_unique<XSectSet>();
  openXSectSet_->name = name;
}

void UTervikRoadImporter::AddXSection(std::unique_ptr<UXSect> section) {
  if (openXSectSet_ && section) openXSectSet_->sections.push_back(std::move(*section));
}

void UTervikRoadImporter::SaveXSectSet() {
  if (!openXSectSet_) return;
  xsectSets_.push_back(std::move(*openXSectSet_));
  // Back to null after the move, so that sections added before the next CreateXSectSet don't land
  // in a moved-from set.
  openXSectSet_.reset();
}

void UTervikRoadImporter::AddTemplate(std::unique_ptr<RD_Template> road_template) {
  if (road_template) templates_.push_back(std::move(road_template));
}

// Has its own open slot, so a template set and a cross-section set can be open at the same time.
void UTervikRoadImporter::CreateTemplateXSectSet(const std::u16string& name) {
  openTemplateSet_ = std::make_unique<TemplateXSectSet>();
  openTemplateSet_->name = name;
}

void UTervikRoadImporter::AddTemplateXSection(std::unique_ptr<RD_TemplateXSect> entry) {
  if (openTemplateSet_ && entry) openTemplateSet_->entries.push_back(std::move(*entry));
}

void UTervikRoadImporter::SaveTemplateXSectSet() {
  if (!openTemplateSet_) return;
  templateSets_.push_back(std::move(*openTemplateSet_));
  openTemplateSet_.reset();
}

void UTervikRoadImporter::AddRoadElements(std::unique_ptr<RD_Elements> elements) {
  if (elements) roads_.push_back(std::move(elements));
}

// Copies both name lists whole but resolves just the first name of each. When that name is not
// found, the alignment or the vertical points keep their defaults.
URoadStringData UTervikRoadImporter::BuildString(const RD_String& string, bool& ok) {
  URoadStringData data;
  data.name = string.name;
  data.firstNames = string.firstNames;
  data.secondNames = string.secondNames;
  auto named = [](const auto& piece) -> const std::u16string& { return piece->name; };
  if (!string.firstNames.empty()) {
    if (auto* found = FindLast(horizontal_, string.firstNames.front(), named)) {
      const HAL_Alignment& h = **found;
      std::vector<HAlignmentSegment> elements;
      for (const HAL_Segment& s : h.segments) elements.push_back(ElementOfSegment(s));
      ObjectId first = 0;
      if (!h.startPoint.empty()) {
        first = doc_->GetPoint(h.startPoint);
        // Zero means that the job has no such point. The new one is saved at once because the
        // alignment needs its id; a failed save leaves the id 0 and clears ok.
        if (first == 0) {
          UDBPoint point(doc_);
          point.SetName(h.startPoint);
          point.SetPosition(h.startX, h.startY);
          if (point.Save(1)) first = point.GetId();
          else ok = false;
        }
      }
      // The chainage comes from the first segment alone; later segments' startChain values are not
      // used.
      const double startChain = h.segments.empty() ? 0.0 : h.segments.front().startChain;
      data.alignment = URoadAlignment(doc_, h.name, first, startChain, std::move(elements));
    }
  }
  if (!string.secondNames.empty()) {
    if (auto* found = FindLast(vertical_, string.secondNames.front(), named)) data.vertical = (*found)->vips;
  }
  return data;
}

URoadData UTervikRoadImporter::BuildRoad(const RD_Elements& road, bool& ok) {
  URoadData data;
  // The array counts from 0, so the header's element 1 is element[0] here.
  data.name = road.element[0];
  data.templateName = road.element[1];
  data.templateSetName = road.element[2];
  auto nameOf = [](const auto& piece) -> const std::u16string& { return piece.name; };
  if (const StringSet* set = FindLast(stringSets_, road.element[3], nameOf)) {
    for (const std::u16string& name : set->names) {
      const RD_String* string = FindLast(strings_, name, nameOf);
      // A listed string that was not sent still gets an entry holding just its name, so the road
      // keeps the set's count and order.
      data.strings.push_back(string ? BuildString(*string, ok) : URoadStringData{name, {}, {}, {}, false, {}});
    }
  }
  // The sections are copied, not moved, so that a later CreateRoads can use the set again.
  if (const XSectSet* set = FindLast(xsectSets_, road.element[4], nameOf))
    data.surfaces.push_back({set->name, set->sections});
  return data;
}

bool UTervikRoadImporter::CreateRoads() {
  URoadDataContainer* container = doc_ ? doc_->GetRoadDataContainer() : nullptr;
  if (!container) return false;
  if (roads_.empty()) return true;
  // Opened before the roads are built, because BuildString may already save start points;
  // abandoning it has to cover those as well as the roads.
  UDBSQLiteTransaction scope(doc_);
  if (!scope.active()) return false;
  bool ok = true;
  std::vector<URoadData> roads;
  for (const auto& road : roads_) roads.push_back(BuildRoad(*road, ok));
  // After a failed point save the && skips StoreRoads, so no road is stored with an incomplete
  // alignment.
  ok = ok && container->StoreRoads(roads);
  if (!ok) scope.Abandon();
  return ok;
}

}  // namespace kdx
