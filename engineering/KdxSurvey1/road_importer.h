// The road importer: collects the pieces of roads sent one at a time (alignments, road strings,
// string sets, cross-section sets, templates) and builds the roads in the job when asked.
//
// How the pieces combine (CreateRoads): each road (RD_Elements) names its pieces,
//   element 1  the road's name
//   element 4  the string set whose names are the road's strings, in the set's order
//   element 5  the cross-section set that becomes the road's surface of the same name
//   element 2  the template, element 3 the template cross-section set (their names are kept)
// A road string takes the horizontal alignment named first in its first name list and the
// vertical alignment named first in its second name list. A horizontal alignment goes into the
// job as a survey-database alignment; its start point is the job's point of the start point's
// name, made at the given start x and y when the job has none. Pieces that a road names but
// that were not sent are left out of it. A road replaces the job's road of the same name.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kdx_types.h"
#include "road_data.h"

namespace kdx {

class USurveyDoc;

class UTervikRoadImporter {
 public:
  struct HAL_Segment {
    int32_t type = 0;  // 1 straight, 3 arc, 4 transition
    UWPoint start;
    UWPoint end;
    UWPoint third;
    double startChain = 0.0;
    double endChain = 0.0;
    double startRadius = 0.0;  // signed: negative turns clockwise; 0 where it is straight
    double endRadius = 0.0;
    double length = 0.0;
  };
  struct HAL_Alignment {
    std::u16string name;
    std::u16string startPoint;
    double startX = 0.0;
    double startY = 0.0;
    std::vector<HAL_Segment> segments;
  };
  struct VAL_Alignment {
    std::u16string name;
    std::vector<UVIP> vips;
  };
  struct RD_String {
    std::u16string name;
    std::vector<std::u16string> firstNames;
    std::vector<std::u16string> secondNames;
  };
  struct RD_Elements {
    std::array<std::u16string, 6> element;
  };
  struct RD_Template {
    std::u16string name;
    std::vector<UXSectPt> points;
  };
  struct RD_TemplateXSect {
    double chainage = 0.0;
    std::u16string first;
    std::u16string second;
  };
  struct StringSet {
    std::u16string name;
    std::vector<std::u16string> names;
  };
  struct XSectSet {
    std::u16string name;
    std::vector<UXSect> sections;
  };
  struct TemplateXSectSet {
    std::u16string name;
    std::vector<RD_TemplateXSect> entries;
  };

  explicit UTervikRoadImporter(USurveyDoc* doc) : doc_(doc) {}
  UTervikRoadImporter(const UTervikRoadImporter&) = delete;
  UTervikRoadImporter& operator=(const UTervikRoadImporter&) = delete;

  USurveyDoc* GetSurveyDoc() const { return doc_; }

  // The importer takes over what it is handed.
  void AddHorizontalAlignment(std::unique_ptr<HAL_Alignment> alignment);
  void AddVerticalAlignment(std::unique_ptr<VAL_Alignment> alignment);
  void AddRoadString(const RD_String& string);
  void AddRoadStringSet(const std::u16string& name, const std::vector<std::u16string>& names);
  // A cross-section set collects the sections added until SaveXSectSet keeps it; a section added
  // while no set is open is dropped.
  void CreateXSectSet(const std::u16string& name);
  void AddXSection(std::unique_ptr<UXSect> section);
  void SaveXSectSet();
  void AddTemplate(std::unique_ptr<RD_Template> road_template);
  void CreateTemplateXSectSet(const std::u16string& name);
  void AddTemplateXSection(std::unique_ptr<RD_TemplateXSect> entry);
  void SaveTemplateXSectSet();
  void AddRoadElements(std::unique_ptr<RD_Elements> elements);
  // Builds the roads collected so far in the job (road_data.h) and keeps everything, so that a
  // later call builds them again with what was added since. False, with nothing built, when the
  // job's database refused.
  bool CreateRoads();

  // What was collected, in the order it came.
  const std::vector<std::unique_ptr<HAL_Alignment>>& HorizontalAlignments() const { return horizontal_; }
  const std::vector<std::unique_ptr<VAL_Alignment>>& VerticalAlignments() const { return vertical_; }
  const std::vector<RD_String>& RoadStrings() const { return strings_; }
  const std::vector<StringSet>& StringSets() const { return stringSets_; }
  const std::vector<XSectSet>& XSectSets() const { return xsectSets_; }
  const std::vector<std::unique_ptr<RD_Template>>& Templates() const { return templates_; }
  const std::vector<TemplateXSectSet>& TemplateXSectSets() const { return templateSets_; }
  const std::vector<std::unique_ptr<RD_Elements>>& Roads() const { return roads_; }

 private:
  // `ok` becomes false when a start point could not be stored.
  URoadData BuildRoad(const RD_Elements& road, bool& ok);
  URoadStringData BuildString(const RD_String& string, bool& ok);

  USurveyDoc* doc_;
  std::vector<std::unique_ptr<HAL_Alignment>> horizontal_;
  std::vector<std::unique_ptr<VAL_Alignment>> vertical_;
  std::vector<RD_String> strings_;
  std::vector<StringSet> stringSets_;
  std::unique_ptr<XSectSet> openXSectSet_;
  std::vector<XSectSet> xsectSets_;
  std::vector<std::unique_ptr<RD_Template>> templates_;
  std::unique_ptr<TemplateXSectSet> openTemplateSet_;
  std::vector<TemplateXSectSet> templateSets_;
  std::vector<std::unique_ptr<RD_Elements>> roads_;
};

// The plan element that a horizontal segment stands for: a straight, an arc or a transition
// from the segment's start point, with its direction taken from the chord to its end point and
// its curvatures from its radii (positive radii turn left). Consistent segments give back their
// end points; an arc without radii takes the circle through its three points.
HAlignmentSegment ElementOfSegment(const UTervikRoadImporter::HAL_Segment& segment);

}  // namespace kdx
