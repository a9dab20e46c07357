// Stand-in for the survey options library: the importers and exporters our code calls.
//
// Every call is recorded (engineering/recorder). Exports answer the scripted result (default
// true) and, when it is true, write the export file of KdxSurveyDB/export_file.h with their
// format name ("KQZ", "HalcyraXML", "LANDXML", "RVD"). Imports answer the scripted result
// (default true) and the scripted count (default 0) and change nothing.
#pragma once

#include <string>

namespace platform::framework {
class CCmdUI;
}

namespace kdx {

class USurveyDoc;
class USurveyView;

class USurvey1Options {
 public:
  static bool ExportOrtecUniqueFile(USurveyDoc* doc, USurveyView* view, const std::u16string& path,
                                    const std::u16string& text, bool exporter);
  static bool ExportHalcyraOfficeXML(USurveyDoc* doc, const std::u16string& path, bool a, bool b, std::u16string& out);
  bool ExportLandXML(USurveyDoc* doc, USurveyView* view, const std::u16string& path);
  static bool ImportOrtecUniqueFile(USurveyDoc* doc, const std::u16string& path, USurveyView* view, int& count, bool flag);
};

// Shows a 3D view file in the 3D viewer program; answers whether the viewer took it (recorded;
// default false: no viewer is installed, and the file opens in the program's own 3D view).
bool Execute3DViewer(const std::u16string& path);

// Exports a road job (".rvd", ".rkls", ".rkj").
bool ExportTervikJob(const std::u16string& path, int flags, USurveyDoc* doc);

// Imports a field or road job (".rkj", ".rkls", ".rvd", ".rvdzip") into the survey document of
// `view`; answers nothing.
void ImportTervikJob(const std::u16string& path, USurveyView* view, int flags);

// Imports an office exchange file into `doc`; `source` names the program that wrote it. Answers
// the scripted result, by default non-zero when the file exists.
int ImportFromHXOExchangeFormat(USurveyDoc* doc, USurveyView* view, const std::u16string& path,
                                const std::u16string& source, bool flag);

// The exchange library's importer of the field software's XML: the same as above.
int ImportHcXMLFileAsExchange(const std::u16string& path, USurveyDoc* doc, USurveyView* view, int mode);

// Imports a drawing; `type` is "dwg" or "dxf", `layerPrefix` the prefix of new layers.
bool ImportAutoCAD(const std::u16string& type, const std::u16string& layerPrefix, USurveyDoc* doc, USurveyView* view,
                   std::u16string& path, int* count, void* transform, double dx, double dy, bool flag, int mode);

// Enables the "Tools View" command exactly when external applications of that group are
// configured.
void UpdateExternalProgramCmdUI(platform::framework::CCmdUI* ui);

}  // namespace kdx
