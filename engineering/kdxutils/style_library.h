// The user's style libraries that new jobs take their defaults from: the text-style library (text
// styles, justifications, the annotation styles, dimension and arrow styles) and the survey
// library (contour and instrument settings). Every kind has a "$$DEFAULT" entry.
//
// A library is a compound file (platform/storage) in the library folder (GetLibraryDir) holding
// one stream per table, named like the job's table of that kind ("Text", "PointAnnotation",
// "ContourSettings", ...), each in the text form of the job tables (named_table.h). A library that
// does not exist yet is made with the standard entries below when it is opened with `create`; the
// survey library that does not exist is read from those standard entries without being written.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "named_table.h"
#include "storage.h"

namespace kdx {

inline constexpr char16_t kDefaultStyleName[] = u"$$DEFAULT";

// The kinds of table of the text-style library, in the order new jobs are seeded from them.
enum class StyleKind {
  kText,
  kJustification,
  kBearing,
  kDistance,
  kAngle,
  kArea,
  kPointAnnotation,
  kLineAnnotation,
  kArcAnnotation,
  kLotAnnotation,
  kPolyLineAnnotation,
  kDimension,
  kArrow,
};
inline constexpr std::array<StyleKind, 13> kStyleKinds = {
    StyleKind::kText,           StyleKind::kJustification,  StyleKind::kBearing,         StyleKind::kDistance,
    StyleKind::kAngle,          StyleKind::kArea,           StyleKind::kPointAnnotation, StyleKind::kLineAnnotation,
    StyleKind::kArcAnnotation,  StyleKind::kLotAnnotation,  StyleKind::kPolyLineAnnotation,
    StyleKind::kDimension,      StyleKind::kArrow};

// The storage name of a kind's table, the same in the job and in the library ("Text",
// "BearingAnnotation", "LotAnnotation", "DimensionStyles", ...).
std::u16string_view StyleTableName(StyleKind kind);

// The styles an entry names, as (kind, name) pairs in the entry's order: a bearing, distance,
// angle or area style its text style; a point annotation three text styles and a justification;
// a line annotation a bearing and a distance style; an arc annotation a bearing, three distance
// styles and an angle style; a parcel annotation a text, an angle and an area style; a dimension
// style a bearing and a distance style. Empty names are left out.
std::vector<std::pair<StyleKind, std::u16string>> NamedStyles(StyleKind kind, const UTableEntry& entry);

// The text-style library.
class UTextStyleLibDoc {
 public:
  // "<library folder>/TextStyles.kdxl".
  static std::u16string GetTextLibraryPath();

  // Reads an existing library; false when it is missing or not a library.
  bool OpenDocument(const std::u16string& path, int flags);
  // The same; with `create` 1 a missing library is first written with the standard entries.
  bool OpenTextStyleLibDoc(const std::u16string& path, int create);
  // The library's table of that kind, null when it has none (or nothing is open).
  const UNamedTable* GetTable(StyleKind kind) const;
  void CloseDocument();

 private:
  std::vector<std::pair<StyleKind, UNamedTable>> tables_;
};

// The survey library.
class USurveyLibDoc {
 public:
  // "<library folder>/Survey.kdxl".
  static std::u16string GetSurveyLibraryPath();

  // Reads the library; a library that does not exist is the standard one (not written). With
  // `create` 1 a missing library is written first. False when a file is there but is no library.
  bool OpenSurveyLibDoc(const std::u16string& path, int create);
  // Null when the library has no such table.
  const UNamedTable* GetContourTable() const { return contours_.get(); }
  const UNamedTable* GetInstrumentTable() const { return instruments_.get(); }
  void CloseDocument();

 private:
  std::unique_ptr<UNamedTable> contours_;
  std::unique_ptr<UNamedTable> instruments_;
};

}  // namespace kdx
