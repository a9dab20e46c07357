// Names under which the engineering components keep their tables, settings records and lookup
// tables (roads, drainage, sewers, survey settings, layer and export lookups), grouped as those
// components use them. Each group is a namespace of its own, so the drainage, sewer and road
// texts that read alike stay distinct constants.
#pragma once

#include <cmath>
#include <cstdint>
#include <string_view>

namespace office::table_names {

namespace core {
inline constexpr std::u16string_view kAcadLayerDefLookUpTable = u"AcadLayerDefLookUpTable";
// The same text as kLayerTransTable in storage_names.h, the name USurveyDataContainer reads and
// writes. The two constants are independent, so a new spelling has to go into both.
inline constexpr std::u16string_view kLayerTransLookUpTable = u"LayerTransLookUpTable";
inline constexpr std::u16string_view kMossExportLookUpTable = u"MossExportLookUpTable";
inline constexpr std::u16string_view kRoads = u"Roads";
}  // namespace core

namespace second {
inline constexpr std::u16string_view kSecondName = u"xxx.xxxxxxxxx";
}  // namespace second

namespace survey_settings {
inline constexpr std::u16string_view kAlignmentText = u"AlignmentText";
inline constexpr std::u16string_view kCalculateSettingsData = u"CalculateSettingsData";
inline constexpr std::u16string_view kConfigurationData = u"ConfigurationData";
inline constexpr std::u16string_view kDeedEntry = u"DeedEntry";
inline constexpr std::u16string_view kDisplaySettingsData = u"DisplaySettingsData";
inline constexpr std::u16string_view kHDHtDifference = u"HDHtDifference";
inline constexpr std::u16string_view kHVSD = u"HVSD";
inline constexpr std::u16string_view kPointDataObject = u"PointDataObject";
}  // namespace survey_settings

namespace roads {
// The texts are keys to stored data, so changing a spelling here would leave a table saved under
// the old text unfound. The constant can be renamed; its text cannot.
inline constexpr std::u16string_view kBandOfInterest = u"BandOfInterest";
inline constexpr std::u16string_view kBatters = u"Batters";
inline constexpr std::u16string_view kBoxingParams = u"BoxingParams";
inline constexpr std::u16string_view kCL = u"CL";
inline constexpr std::u16string_view kCompoundBatterSelection = u"CompoundBatterSelection";
inline constexpr std::u16string_view kConstructionReportCodeEntry = u"ConstructionReportCodeEntry";
// The drainage and sewer groups have a kData with the same text. Qualify the name: code with
// using-directives for two of these namespaces gets an ambiguous kData.
inline constexpr std::u16string_view kData = u"Data";
inline constexpr std::u16string_view kDesignSurfacePlotSettings = u"DesignSurfacePlotSettings";
inline constexpr std::u16string_view kFixedBatters = u"FixedBatters";
inline constexpr std::u16string_view kLSectLevelDiffSettings = u"LSectLevelDiffSettings";
// Told apart from kULSectPlotSettings below by a leading U alone. Several texts of this group come
// in such pairs, and the two of a pair are different keys, not aliases: a record kept under one is
// not found under the other.
inline constexpr std::u16string_view kLSectPlotSettings = u"LSectPlotSettings";
inline constexpr std::u16string_view kLSectSpecifyCutFill = u"LSectSpecifyCutFill";
inline constexpr std::u16string_view kLSectSpecifyVolumes = u"LSectSpecifyVolumes";
inline constexpr std::u16string_view kLevelDifferencesData = u"LevelDifferencesData";
inline constexpr std::u16string_view kMinimumDepth = u"MinimumDepth";
inline constexpr std::u16string_view kNaturalSurfacePlotSettings = u"NaturalSurfacePlotSettings";
inline constexpr std::u16string_view kOffsetLSectPlotSettings = u"OffsetLSectPlotSettings";
inline constexpr std::u16string_view kOmitChainage = u"OmitChainage";
inline constexpr std::u16string_view kResheetParams = u"ResheetParams";
inline constexpr std::u16string_view kSectionSelection = u"SectionSelection";
inline constexpr std::u16string_view kSectionSelections = u"SectionSelections";
inline constexpr std::u16string_view kStdLSectPlotSettings = u"StdLSectPlotSettings";
inline constexpr std::u16string_view kStripDepth = u"StripDepth";
inline constexpr std::u16string_view kSubgradeSurfacePlotSettings = u"SubgradeSurfacePlotSettings";
inline constexpr std::u16string_view kSuperSelections = u"SuperSelections";
inline constexpr std::u16string_view kSurfacePlotSettings = u"SurfacePlotSettings";
inline constexpr std::u16string_view kTableDrains = u"TableDrains";
inline constexpr std::u16string_view kTemplateSelections = u"TemplateSelections";
inline constexpr std::u16string_view kTransferTables = u"TransferTables";
inline constexpr std::u16string_view kUCrossSectionXYZData = u"UCrossSectionXYZData";
inline constexpr std::u16string_view kULSectLevelDiffSettings = u"ULSectLevelDiffSettings";
inline constexpr std::u16string_view kULSectPlotSettings = u"ULSectPlotSettings";
inline constexpr std::u16string_view kULSectPlotTableEntry = u"ULSectPlotTableEntry";
inline constexpr std::u16string_view kULSectSpecifyCutFill = u"ULSectSpecifyCutFill";
inline constexpr std::u16string_view kULSectSpecifyVolumes = u"ULSectSpecifyVolumes";
inline constexpr std::u16string_view kUObstructionStringsData = u"UObstructionStringsData";
inline constexpr std::u16string_view kUOffsetLSectPlotSettings = u"UOffsetLSectPlotSettings";
inline constexpr std::u16string_view kUStdLSectPlotSettings = u"UStdLSectPlotSettings";
inline constexpr std::u16string_view kUStrataSurfaceExtractData = u"UStrataSurfaceExtractData";
inline constexpr std::u16string_view kUSurfacePlotSettings = u"USurfacePlotSettings";
inline constexpr std::u16string_view kUVolumesReportData = u"UVolumesReportData";
inline constexpr std::u16string_view kUXSectPlotSettings = u"UXSectPlotSettings";
inline constexpr std::u16string_view kUXSectPlotTableEntry = u"UXSectPlotTableEntry";
inline constexpr std::u16string_view kUXSectionData = u"UXSectionData";
inline constexpr std::u16string_view kVerges = u"Verges";
inline constexpr std::u16string_view kVolumes = u"Volumes";
inline constexpr std::u16string_view kXSectPlotSettings = u"XSectPlotSettings";
inline constexpr std::u16string_view kXSectSelecChainages = u"XSectSelecChainages";
}  // namespace roads

namespace drainage {
// The sewer group repeats this text, and also DefaultData, PipeSizes, Data and LSectPlotSettings.
// The text alone therefore cannot tell a drainage table from a sewer one; the place where it is
// kept has to.
inline constexpr std::u16string_view kColourTable = u"ColourTable";
inline constexpr std::u16string_view kDefaultData = u"DefaultData";
inline constexpr std::u16string_view kFFyFactors = u"FFyFactors";
inline constexpr std::u16string_view kGutterProfiles = u"GutterProfiles";
inline constexpr std::u16string_view kIFDRainfallData = u"IFDRainfallData";
inline constexpr std::u16string_view kILSAXAddRFData = u"ILSAXAddRFData";
inline constexpr std::u16string_view kILSAXDetentionBasin = u"ILSAXDetentionBasin";
inline constexpr std::u16string_view kILSAXHydrographData = u"ILSAXHydrographData";
inline constexpr std::u16string_view kILSAXOptionalRF3Data = u"ILSAXOptionalRF3Data";
inline constexpr std::u16string_view kILSAXOptionalRF4Data = u"ILSAXOptionalRF4Data";
inline constexpr std::u16string_view kILSAXRFData = u"ILSAXRFData";
inline constexpr std::u16string_view kILSAXReachXSection = u"ILSAXReachXSection";
// Written Ilsax, where the other names of this family have ILSAX. Comparing string views is
// case-sensitive, so the spelling must be kept as it is.
inline constexpr std::u16string_view kIlsaxNetworkSettings = u"IlsaxNetworkSettings";
inline constexpr std::u16string_view kLogRainfallData = u"LogRainfallData";
inline constexpr std::u16string_view kMapRainfallData = u"MapRainfallData";
inline constexpr std::u16string_view kNatural = u"Natural";
inline constexpr std::u16string_view kPipeSizes = u"PipeSizes";
inline constexpr std::u16string_view kPitInlets = u"PitInlets";
inline constexpr std::u16string_view kSurface2 = u"Surface2";
inline constexpr std::u16string_view kTrenchCircularPipe = u"TrenchCircularPipe";
inline constexpr std::u16string_view kTrenchRectangularPipe = u"TrenchRectangularPipe";
inline constexpr std::u16string_view kTrenchTemplate = u"TrenchTemplate";
// Sits with the drainage names, not in the sewer namespace, so it is reached as
// drainage::kUSewerPlotSettings.
inline constexpr std::u16string_view kUSewerPlotSettings = u"USewerPlotSettings";
inline constexpr std::u16string_view kData = u"Data";
inline constexpr std::u16string_view kLSectPlotSettings = u"LSectPlotSettings";
}  // namespace drainage

namespace sewer {
// A separate object from the drainage constant of the same name: changing the text here leaves
// that one as it is.
inline constexpr std::u16string_view kColourTable = u"ColourTable";
inline constexpr std::u16string_view kDefaultData = u"DefaultData";
inline constexpr std::u16string_view kPipeSizes = u"PipeSizes";
inline constexpr std::u16string_view kData = u"Data";
inline constexpr std::u16string_view kLSectPlotSettings = u"LSectPlotSettings";
}  // namespace sewer

// Angle thresholds kept beside the core names: cosine and tangent of 7.2 and of 1.8 degrees.
inline const double kCos7p2Degrees = std::cos(0.12566370614359174);
inline const double kCos1p8Degrees = std::cos(0.031415926535897934);
// About 0.1263, the rise per unit of run at 7.2 degrees. A slope can be compared with it without
// an arctangent, but a signed slope needs its absolute value first.
inline const double kTan7p2Degrees = std::tan(0.12566370614359174);
inline const double kTan1p8Degrees = std::tan(0.031415926535897934);

// Clip code of a point against the rectangle (0, 0)-(width, height): 1 left of it, else 2 right
// of it, else 4 above it; 8 is added whenever the point lies below 0.
inline int ClipCode(float x, float y, std::uint32_t width, std::uint32_t height) {
  int code = 0;
  // The tests form one chain and the first hit ends it, so being left or right hides being above:
  // with width 40 and height 30, (-1, 50) gives 1, not 5, while (10, 50) gives 4. The comparisons
  // are strict, so a point on the edge such as (40, 30) gives 0.
  if (x < 0) code = 1;
  else if (x > static_cast<float>(width)) code = 2;
  else if (y > static_cast<float>(height)) code = 4;
  // Outside the chain, so 8 can join 1 or 2: (50, -3) against 40 by 30 gives 2 + 8 = 10. It never
  // joins 4, because y cannot be above the height and below 0 at once.
  if (y < 0) code += 8;
  // Possible results are 0, 1, 2, 4, 8, 9 and 10. A NaN coordinate fails each comparison it is in
  // and so adds nothing to the code.
  return code;
}

}  // namespace office::table_names
