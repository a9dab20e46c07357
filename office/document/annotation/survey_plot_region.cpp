/*
 * Finds where a survey object lies at present. GetObjectRegion loads the object according to its
 * kind and reduces it to extents and a polyline. RegionAlongGeometry then chooses between the
 * whole extents and the part at the given positions. Points and texts have no length to measure
 * along, so the outline of their rectangle serves as the geometry. An object that fails to load
 * ends the search early with an empty region.
 */
#include "survey_plot_region.h"

#include "db_alignment.h"
#include "display_objects.h"
#include "survey_doc.h"

namespace office {

namespace {

// In survey units; gives a point's rectangle a small but non-zero size.
constexpr double kPointInflate = 0.001;

// Closed: the first corner is added again at the end, so the fourth side is part of the polyline
// too.
kdx::UWPolyline Outline(const kdx::UWRect& r) {
  kdx::UWPolyline outline;
  outline.Add({r.Left(), r.Bottom(), 0.0});
  outline.Add({r.Right(), r.Bottom(), 0.0});
  outline.Add({r.Right(), r.Top(), 0.0});
  outline.Add({r.Left(), r.Top(), 0.0});
  outline.Add({r.Left(), r.Bottom(), 0.0});
  return outline;
}

kdx::UWRect Around(const kdx::UWPoint& p) {
  kdx::UWRect r{p.x, p.y, p.x, p.y};
  r.Inflate(kPointInflate, kPointInflate);
  return r;
}

}  // namespace

kdx::UWRect SurveyPlotRegionSource::GetObjectRegion(uint32_t id, const std::vector<double>* positions) {
  if (!doc_) return {};
  kdx::UWRect extents;
  kdx::UWPolyline geometry;
  // The kind is derived from the id alone, before anything is loaded.
  switch (kdx::GetObjectKind(id)) {
    case kdx::ObjectKind::kPoint: {
      kdx::UDBPoint point(doc_);
      if (!point.Load(id)) return {};
      extents = Around(point.GetPosition());
      geometry = Outline(extents);
      break;
    }
    case kdx::ObjectKind::kLine: {
      kdx::UDBLine line(doc_);
      kdx::UDBPoint a(doc_), b(doc_);
      // A line stores only references to its end points, so all three records must load.
      if (!line.Load(id) || !a.Load(line.GetStartPoint()) || !b.Load(line.GetEndPoint())) return {};
      geometry.Add(a.GetPosition());
      geometry.Add(b.GetPosition());
      extents = geometry.GetExtents();
      break;
    }
    case kdx::ObjectKind::kPolyLine:
    case kdx::ObjectKind::kPolygon:
    case kdx::ObjectKind::kDimension: {
      std::unique_ptr<kdx::UDBObject> object = doc_->GetDBObject(id);
      // The cast also gives null when GetDBObject found nothing, so one test covers a missing
      // object and one of another type.
      auto* line = dynamic_cast<kdx::UDBPolyLine*>(object.get());
      if (!line) return {};
      // The flag is true only for polygons, the one kind of the three treated as closed.
      geometry = kdx::StringGeometry(*line, kdx::GetObjectKind(id) == kdx::ObjectKind::kPolygon);
      extents = geometry.GetExtents();
      break;
    }
    case kdx::ObjectKind::kText: {
      kdx::UDBText text(doc_);
      if (!text.Load(id)) return {};
      const kdx::UWPoint p = text.GetInsertPoint();
      // Only the insertion point counts, as a rectangle of zero size; the extent of the lettering
      // is not considered.
      extents = {p.x, p.y, p.x, p.y};
      geometry = Outline(extents);
      break;
    }
    case kdx::ObjectKind::kAlignment: {
      kdx::UDBAlignment alignment(doc_);
      kdx::UWAlignment road;
      if (!alignment.Load(id) || !alignment.Convert(road)) return {};
      // Positions are measured along this polyline form of the alignment, and the extents are
      // taken from it as well.
      geometry = road.ConvertToPolyline();
      extents = geometry.GetExtents();
      break;
    }
    default:
      return {};
  }
  return RegionAlongGeometry(extents, geometry, positions);
}

std::optional<kdx::UWRect> SurveyPlotRegionSource::UpdateSurfaceExtents(const std::u16string&) { return std::nullopt; }

}  // namespace office
