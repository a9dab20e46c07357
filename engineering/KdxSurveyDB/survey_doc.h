// The survey document: a job's survey data, kept in the job database (db_sqlite.h).
//
// In the office program the survey document is a sub-document of the job document, and the job
// document opens the job database "HXO.db" beside its working file and hands it over. Until that
// hook-up exists, a USurveyDoc is a plain object given its database: SetDatabase (or the
// constructor) is the seam where the job document will connect it. The document does not own the
// database; it must outlive the document's use of it.
//
// Look-ups by name answer 0 when there is no such object. Views and drawing are outside this
// library: the calls that reach them are recorded (recorder.h, component "KdxSurveyDB").
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "alignment_text.h"
#include "db_objects.h"
#include "survey_codes.h"
#include "kdx_types.h"
#include "object_id.h"
#include "point_entry.h"
#include "site_information.h"
#include "surface_model.h"
#include "survey_settings.h"

namespace kdx {

class UDBSQLite;
class PBX;
class URoadDataContainer;

// An entry of the job's text-style table.
struct UTextTableEntry {
  int number = 0;
  std::u16string name;
  std::u16string font;
  double height = 0.0;
  uint32_t colour = 7;  // what texts drawn in the style take when they ask for the style's colour
};

// The lists of named styles that a job keeps.
enum class StyleList : int { kSymbols = 1, kLineStyles = 2, kTextStyles = 3 };

class USurveyView;
struct USvyXmlLayer;

namespace detail {
class UndoHistory;
struct UndoStep;
}

// One line of a job symbol's drawing, in symbol units.
struct USymbolLine {
  UWPoint from;
  UWPoint to;
};

class USurveyDoc {
 public:
  explicit USurveyDoc(UDBSQLite* db = nullptr);
  virtual ~USurveyDoc();
  USurveyDoc(const USurveyDoc&) = delete;
  USurveyDoc& operator=(const USurveyDoc&) = delete;

  // Also forgets the undo history, which belongs to the database it was recorded on.
  void SetDatabase(UDBSQLite* db);
  // The open job database, or null.
  UDBSQLite* GetDatabase() const;

  // Layers. Names are compared without regard to case.
  ObjectId GetLayerId(const std::u16string& name) const;
  ObjectId FindLayer(const std::u16string& name) const { return GetLayerId(name); }
  std::u16string GetLayerName(ObjectId layer) const;
  // Stores a new layer (it gets its identifier) and answers the identifier, 0 on failure (also
  // when the name is taken).
  ObjectId Add(UDBLayer& layer);
  // Makes a layer of the name unless one exists; answers its identifier (0 on failure).
  ObjectId AddLayer(const std::u16string& name, bool off = false, bool f2 = false, bool f3 = false, bool f4 = false);
  // Switches the layer on; false when it does not exist.
  bool SetLayerActive(ObjectId layer);
  ObjectId GetCurrentLayerId() const;
  // Makes the layer current (kept in the settings: saveSettings makes it durable); false when
  // no such layer exists.
  bool SetCurrentLayerId(ObjectId layer, bool notify = true);

  // Points by number.
  ObjectId GetPointId(const UPointNumber& number) const;
  ObjectId GetPoint(const std::u16string& number) const { return GetPointId(UPointNumber(number)); }
  // The next free point number from the current one on (a number's trailing digits count up;
  // "A9" is followed by "A10"); `start`, when not empty, replaces the current number.
  std::u16string GetNextPointNumber(const std::u16string& start) const;
  void SetCurrentPointNumber(const std::u16string& number);

  // A new object of the identifier's kind, loaded; null for an identifier that does not load.
  std::unique_ptr<UDBObject> GetDBObject(ObjectId id);

  // Named styles: the names in number order; Add answers the new entry's number (0 on failure).
  std::vector<std::u16string> GetLayerList(int flags = 0) const;
  std::vector<std::u16string> GetSymbolList() const { return GetStyleNames(StyleList::kSymbols); }
  std::vector<std::u16string> GetLineStyleList() const { return GetStyleNames(StyleList::kLineStyles); }
  std::vector<std::u16string> GetTextTableList() const { return GetStyleNames(StyleList::kTextStyles); }
  int AddStyle(StyleList list, const std::u16string& name);
  // Makes each layer of a survey-code XML file that the job lacks, with its colour; answers the
  // number made, 0 when none (survey_codes_xml.cpp).
  int CreateLayerFromXMLData(const std::vector<USvyXmlLayer>& layers);
  // The number of the style of that name (compared without case), -1 when the list has none; the
  // name of a number, empty when the list has none (survey_doc_styles.cpp).
  int GetStyleNumber(StyleList list, const std::u16string& name) const;
  std::u16string GetStyleName(StyleList list, int number) const;
  int AddTextStyle(const UTextTableEntry& entry);
  // Text-style entries by name or number; false when absent.
  bool Load(UTextTableEntry& entry, const std::u16string& name) const;
  bool Load(UTextTableEntry& entry, int number) const;

  // The job's road data (road_data.h), made on first use; null without an open database.
  URoadDataContainer* GetRoadDataContainer();

  // Copies every object, layer, style and setting of this survey data into `target` (which
  // loses what it held); objects keep their identifiers, so the id map stays empty. False when
  // either has no open database or the copy failed.
  bool CopyDocument(USurveyDoc& target);
  // Old identifier -> new identifier of the last copy, for references that must follow.
  const std::map<ObjectId, ObjectId>& GetIdMap() const { return idMap_; }
  void ClearIdMap() { idMap_.clear(); }

  // The selection: the objects the user picked in a view (in the order picked). The list is null
  // while nothing is selected.
  void SetSelection(std::vector<ObjectId> objects) { selection_ = std::move(objects); }
  const std::vector<ObjectId>* GetSelectionList() const { return selection_.empty() ? nullptr : &selection_; }
  ObjectId GetSelectedObject() const { return selection_.size() == 1 ? selection_.front() : 0; }
  // Selects every point of the job; answers the number selected.
  int SelectAll(void* map, std::uint32_t flags);
  // Ends the selection (the views show nothing selected); `notify` is accepted for the views.
  void EndSelection(bool notify);

  // Modified flag of the survey data.
  void SetModified(bool modified) { modified_ = modified; }
  bool IsModified() const { return modified_; }
  // How the document is to be saved: 1 minimised.
  uint32_t m_nSaveMinimised = 0;

  // Fix-up bits of the survey data (kept in the job database's settings, so saveSettings makes
  // them durable).
  uint32_t GetFixUpFlags() const;
  void SetFixUpFlags(uint32_t flags);
  // The pick tolerance in pixels (default 5), kept in the job database's settings like the
  // fix-up bits.
  int GetSnapTolerance() const;
  void SetSnapTolerance(int pixels);
  // Set when the drawing must be regenerated after opening.
  bool m_bRegen = false;

  // Views and drawing (recorded calls).
  void UpdateAllViews(void* sender, intptr_t hint, void* object);
  void Regen();
  USurveyView* GetActiveOrFirstSurveyView() const { return nullptr; }

  // Calls out to the survey library's other parts (survey_calls.cpp): recorded, answering what
  // a test scripted or the default named. The exports also write an export file (export_file.h).
  bool ExportAcad(const std::u16string& path, USurveyView* view, int mode);  // default true
  bool ExportV5(const std::u16string& path, USurveyView* view);              // default true
  void ConvertCutFilltoSurfaceModel();
  bool UpdateAttributesDisplayProperty();  // default true
  bool UpdatePolylinesBreaklineFlag();     // default true
  // The geodetic calculator: answers its result (default false) and fills `answer` with the
  // scripted text (default empty) and `value` with the scripted number (default 0).
  static bool GetGeodeticParameters(const std::u16string& request, std::u16string& answer, int& value);
  // Loads a version-5 job's data through its configuration (default true).
  bool Load(PBX& config);

  // Annotation of alignments (survey_doc_annotation.cpp).
  UAlignmentTextContainer* GetAlignmentTextData() { return &alignmentText_; }
  UStationEquationTable* GetStationEquationTable() { return &stationEquations_; }
  // Job symbols are the styles of list 1; a symbol's drawing is kept with it. GetSymbolId
  // answers -1 for a name the job does not have; CreateSymbol answers the new number, 0 on
  // failure (also when the name is taken).
  int GetSymbolId(const std::u16string& name) const { return GetStyleNumber(StyleList::kSymbols, name); }
  int CreateSymbol(const std::u16string& name, const std::vector<USymbolLine>& lines, const UWPoint& insertPoint);
  bool GetSymbolDrawing(int number, std::vector<USymbolLine>& lines, UWPoint& insertPoint) const;
  // Current settings of new objects (kept in the settings, so saveSettings makes them durable).
  int GetCurrentSymbol() const;
  void SetCurrentSymbol(int symbol);
  uint32_t GetCurrentColour() const;  // 7 unless set
  void SetCurrentColour(uint32_t colour);
  std::u16string GetTextStyleName() const;
  void SetTextStyleName(const std::u16string& name);
  // Text sizes are kept in paper units; the text scale (world units per 1000 paper units, 1000
  // unless set) turns them into world units.
  double GetTextScale() const;
  void SetTextScale(double scale);
  double PaperToWorldSize(double paper) const { return paper * GetTextScale() / 1000.0; }
  // The object the user works on (not stored).
  ObjectId GetCurrentObject() const { return currentObject_; }
  void SetCurrentObject(ObjectId id) { currentObject_ = id; }
  // Refreshes the property bar (a recorded call).
  void UpdatePropertyBar(int what);
  // The settings the views draw with (survey_settings.h); they live as long as the document.
  USurveySettings& GetSurveySettings() { return settings_; }
  const USurveySettings& GetSurveySettings() const { return settings_; }

  // Undo (survey_undo.cpp). StartUndo opens a step that records every change made to the job
  // database until the matching EndUndo (steps nest; the outermost counts); a step with changes
  // goes on the undo list and clears the redo list. Undo and Redo put a step's changes back or
  // forward in one transaction; false when there is nothing to do or the database refused.
  void StartUndo(int id);
  void EndUndo();
  bool Undo();
  bool Redo();
  bool CanUndo() const;
  bool CanRedo() const;
  // The identifier given to StartUndo of the step Undo would undo, 0 when none.
  int GetUndoId() const;
  // Records a change of the survey codes as an undo step. Undoing it hands the codes to the
  // handler with operation 1 (delete them again), redoing it with operation 2 (add them).
  void StoreUndo(const SurveyCodeList& codes);
  using SurveyCodeUndoHandler = std::function<bool(const SurveyCodeList& codes, int operation)>;
  void SetSurveyCodeUndoHandler(SurveyCodeUndoHandler handler) { codeUndoHandler_ = std::move(handler); }
  // Records a plot window's origin and scale before a move as an undo step. Undo and redo
  // hand them to the handler, which exchanges them with the drawing's present ones.
  void StoreUndo(const std::u16string& drawing, const UWPoint& origin, double scale);
  using PlotWindowUndoHandler = std::function<bool(const std::u16string& drawing, UWPoint& origin, double& scale)>;
  void SetPlotWindowUndoHandler(PlotWindowUndoHandler handler) { plotUndoHandler_ = std::move(handler); }
  // Whether plot windows are shown on the survey (a view setting, not stored).
  bool IsShowPlotWindowsOn() const { return showPlotWindows_; }
  void SetShowPlotWindows(bool on) { showPlotWindows_ = on; }
  // Points delivered in bulk (point_import.cpp), in one transaction: each entry becomes a point of
  // its number on the current layer; an existing number is overwritten when `replace` is set and
  // passed by otherwise, as is an entry without a number. The other flags are recorded only.
  // Answers the number of points stored, or -1 when one could not be stored (nothing is then
  // stored).
  int ImportPointFromDataObjects(USurveyView* view, const std::vector<UPointEntryDataObject>& points, bool replace,
                                 bool f2, bool f3, bool f4, bool f5);
  // The site information handed to this job (kept while the job is open).
  KdrxSiteInformationCollection& GetSiteMachines() { return siteMachines_; }
  // Surface models (surface_model.cpp): the first of that name (null when none), removal with its
  // triangles (false when it was not removed), the container new models are made in, and the
  // names of all models in the order they were made.
  std::unique_ptr<USurfaceModelDoc> GetSurfaceModel(const std::u16string& name);
  bool DeleteSurfaceModel(USurfaceModelDoc& model);
  UMeshContainer GetMeshContainer();
  std::vector<std::u16string> GetSurfaceModelNames() const;

 private:
  std::vector<std::u16string> GetStyleNames(StyleList list) const;
  // Puts one undo step back (redo false) or forward.
  bool ApplyStep(detail::UndoStep& step, bool redo);
  bool MoveStep(bool redo);

  UDBSQLite* db_;
  std::unique_ptr<URoadDataContainer> roads_;
  bool modified_ = false;
  std::map<ObjectId, ObjectId> idMap_;
  std::vector<ObjectId> selection_;
  UAlignmentTextContainer alignmentText_{this};
  UStationEquationTable stationEquations_{this};
  ObjectId currentObject_ = 0;
  std::unique_ptr<detail::UndoHistory> undo_;
  SurveyCodeUndoHandler codeUndoHandler_;
  PlotWindowUndoHandler plotUndoHandler_;
  bool showPlotWindows_ = false;
  KdrxSiteInformationCollection siteMachines_;
  USurveySettings settings_;
};

}  // namespace kdx
