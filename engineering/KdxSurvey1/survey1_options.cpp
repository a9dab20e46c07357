/*
 * Turns import, export and viewer requests into entries of the shared CallRecorder and answers
 * with the value the recorder gives back. The four exports go through one helper, which writes a
 * file once the recorded result is non-zero and a document is present. The imports leave the
 * document alone; where a count is reported, it comes from a second recorded call under the same
 * name with ".count" added. The menu update at the end bypasses the recorder and looks at the
 * configured external applications instead.
 */
#include "survey1_options.h"

#include <vector>

#include "cmd_target.h"
#include "export_file.h"
#include "external_apps.h"
#include "kdx_files.h"
#include "recorder.h"
#include "survey_doc.h"

namespace kdx {

namespace {

CallRecorder& Rec() { return CallRecorder::Instance(); }

// The recorded result, and the export file when the export succeeded.
bool Export(const char* function, std::vector<std::u16string> args, USurveyDoc* doc, const std::u16string& path,
            const std::u16string& format) {
  // Recording comes before the document check, so an export with a null document still appears
  // among the recorded calls although it writes nothing and answers false.
  bool ok = Rec().Call(function, std::move(args), 1) != 0;
  // The tests run left to right: a zero result skips the file, and doc is checked before it is
  // dereferenced. A failed write also makes the export answer false.
  return ok && doc && WriteExportFile(*doc, path, format);
}

}  // namespace

bool USurvey1Options::ExportOrtecUniqueFile(USurveyDoc* doc, USurveyView* view, const std::u16string& path,
                                            const std::u16string& text, bool exporter) {
  return Export("USurvey1Options::ExportOrtecUniqueFile", {RecArg(doc), RecArg(view), RecArg(path), RecArg(text), RecArg(exporter)},
                doc, path, u"KQZ");
}

bool USurvey1Options::ExportHalcyraOfficeXML(USurveyDoc* doc, const std::u16string& path, bool a, bool b, std::u16string& out) {
  // Nothing fills this text later, so the caller gets an empty string whether the export succeeds
  // or fails. It is also left out of the recorded arguments.
  out.clear();
  return Export("USurvey1Options::ExportHalcyraOfficeXML", {RecArg(doc), RecArg(path), RecArg(a), RecArg(b)}, doc, path,
                u"HalcyraXML");
}

bool USurvey1Options::ExportLandXML(USurveyDoc* doc, USurveyView* view, const std::u16string& path) {
  return Export("USurvey1Options::ExportLandXML", {RecArg(doc), RecArg(view), RecArg(path)}, doc, path, u"LANDXML");
}

bool USurvey1Options::ImportOrtecUniqueFile(USurveyDoc* doc, const std::u16string& path, USurveyView* view, int& count,
                                            bool flag) {
  bool ok = Rec().Call("USurvey1Options::ImportOrtecUniqueFile", {RecArg(doc), RecArg(path), RecArg(view), RecArg(flag)}, 1) != 0;
  // The count is fetched even when the import failed, so the caller's old value is always
  // overwritten, with 0 when nothing is scripted.
  count = static_cast<int>(Rec().Call("USurvey1Options::ImportOrtecUniqueFile.count", {}, 0));
  return ok;
}

bool ExportTervikJob(const std::u16string& path, int flags, USurveyDoc* doc) {
  return Export("ExportTervikJob", {RecArg(path), RecArg(flags), RecArg(doc)}, doc, path, u"RVD");
}

bool Execute3DViewer(const std::u16string& path) { return Rec().Call("Execute3DViewer", {RecArg(path)}, 0) != 0; }

void ImportTervikJob(const std::u16string& path, USurveyView* view, int flags) {
  Rec().Call("ImportTervikJob", {RecArg(path), RecArg(view), RecArg(flags)}, 0);
}

bool ImportAutoCAD(const std::u16string& type, const std::u16string& layerPrefix, USurveyDoc* doc, USurveyView* view,
                   std::u16string& path, int* count, void* transform, double dx, double dy, bool flag, int mode) {
  // The count pointer is not recorded, and path sits at index 4 of the recorded arguments; tests
  // read it by that position.
  bool ok = Rec().Call("ImportAutoCAD", {RecArg(type), RecArg(layerPrefix), RecArg(doc), RecArg(view), RecArg(path),
                                         RecArg(transform), RecArg(dx), RecArg(dy), RecArg(flag), RecArg(mode)},
                       1) != 0;
  // A null count skips the second recorded call as well as the assignment.
  if (count) *count = static_cast<int>(Rec().Call("ImportAutoCAD.count", {}, 0));
  return ok;
}

int ImportFromHXOExchangeFormat(USurveyDoc* doc, USurveyView* view, const std::u16string& path,
                                const std::u16string& source, bool flag) {
  // The default answer follows the file, 1 when it exists and 0 when not. The file check runs on
  // each call, because the default is worked out before the recorder is asked.
  return static_cast<int>(Rec().Call("ImportFromHXOExchangeFormat",
                                     {RecArg(doc), RecArg(view), RecArg(path), RecArg(source), RecArg(flag)},
                                     IsFileExisting(path) ? 1 : 0));
}

int ImportHcXMLFileAsExchange(const std::u16string& path, USurveyDoc* doc, USurveyView* view, int mode) {
  return static_cast<int>(Rec().Call("ImportHcXMLFileAsExchange", {RecArg(path), RecArg(doc), RecArg(view), RecArg(mode)},
                                     IsFileExisting(path) ? 1 : 0));
}

void UpdateExternalProgramCmdUI(platform::framework::CCmdUI* ui) {
  if (!ui) return;
  std::vector<ExternalAppData> entries;
  bool configured = false;
  // One matching entry is enough to enable the command. When the list cannot be read, configured
  // stays false and the command is disabled.
  if (GetApplicationNamesToRun(entries))
    for (const ExternalAppData& entry : entries) configured = configured || entry.group == u"Tools View";
  ui->Enable(configured);
}

}  // namespace kdx
