// Names shared by the program and the engineering libraries: the tables and settings they store
// in a job (in definition order; equal values belong to different areas), the update client's
// file and option names, and four trigonometric constants. Defined once for the whole program.
#pragma once

#include <array>
#include <string_view>

namespace office {

inline constexpr std::array<std::u16string_view, 94> kSharedTableNames{
    u"AcadLayerDefLookUpTable",
    u"AlignmentText",
    u"BandOfInterest",
    u"Batters",
    u"BoxingParams",
    u"CalculateSettingsData",
    u"CompoundBatterSelection",
    u"ConfigurationData",
    u"ConstructionReportCodeEntry",
    u"UXSectionData",
    u"UCrossSectionXYZData",
    u"Volumes",
    u"ConvertArcDlgOpt",
    u"DeedEntry",
    u"DisplaySettingsData",
    u"ColourTable",
    u"Data",
    u"DefaultData",
    u"FFyFactors",
    u"GutterProfiles",
    u"IFDRainfallData",
    u"ILSAXAddRFData",
    u"ILSAXDetentionBasin",
    u"ILSAXHydrographData",
    u"ILSAXOptionalRF3Data",
    u"ILSAXOptionalRF4Data",
    u"ILSAXRFData",
    u"ILSAXReachXSection",
    u"PitInlets",
    u"LSectPlotSettings",
    u"LogRainfallData",
    u"MapRainfallData",
    u"PipeSizes",
    u"FixedBatters",
    u"HDHtDifference",
    u"HVSD",
    u"UHeightDiffData",
    u"IlsaxNetworkSettings",
    u"xxx.xxxxxxxxx",
    u"ULSectLevelDiffSettings",
    u"ULSectPlotSettings",
    u"ULSectPlotTableEntry",
    u"ULSectSpecifyCutFill",
    u"ULSectSpecifyVolumes",
    u"LayerTransLookUpTable",
    u"LevelDifferencesData",
    u"DesignSurfacePlotSettings",
    u"LSectLevelDiffSettings",
    u"LSectPlotSettings",
    u"LSectSpecifyCutFill",
    u"LSectSpecifyVolumes",
    u"NaturalSurfacePlotSettings",
    u"OffsetLSectPlotSettings",
    u"StdLSectPlotSettings",
    u"SubgradeSurfacePlotSettings",
    u"SurfacePlotSettings",
    u"XSectPlotSettings",
    u"UEntityImgAttached_Settings",
    u"MinimumDepth",
    u"MossExportLookUpTable",
    u"UObstructionStringsData",
    u"UOffsetLSectPlotSettings",
    u"OmitChainage",
    u"PointDataObject",
    u"ResheetParams",
    u"Roads",
    u"CL",
    u"Data",
    u"SectionSelection",
    u"SectionSelections",
    u"ColourTable",
    u"Data",
    u"DefaultData",
    u"PipeSizes",
    u"LSectPlotSettings",
    u"TrenchCircularPipe",
    u"TrenchRectangularPipe",
    u"TrenchTemplate",
    u"USewerPlotSettings",
    u"UStdLSectPlotSettings",
    u"UStrataSurfaceExtractData",
    u"StripDepth",
    u"SuperSelections",
    u"Natural",
    u"Surface2",
    u"USurfacePlotSettings",
    u"TableDrains",
    u"TemplateSelections",
    u"TransferTables",
    u"Verges",
    u"UVolumesReportData",
    u"UXSectPlotSettings",
    u"UXSectPlotTableEntry",
    u"XSectSelecChainages",
};

// The cross-section chainages settings, read by the job document.
inline constexpr std::u16string_view kXSectSelecChainages = kSharedTableNames[93];

inline constexpr std::array<std::u16string_view, 7> kUpdateClientNames{
    u"silent_mode check_for_updates",
    u"_config.xml",
    u"update_mode features",
    u"_install.xml",
    u" override_live_update_url ",
    u"update_mode newversion",
    u"update_info.xml",
};

// cos and tan of 2*pi/50 and of pi/100.
inline constexpr double kCosFiftiethTurn = 0.9921147013144779;
inline constexpr double kCosTwoHundredthTurn = 0.9995065603657316;
inline constexpr double kTanFiftiethTurn = 0.12632937844610817;
inline constexpr double kTanTwoHundredthTurn = 0.03142626604335115;

}  // namespace office
