// The handlers of the dispatch table, one file per family (methods_*.cpp). Each takes the
// automation object and the row's arguments, already coerced; by-reference strings are changed in
// place and keep their length. Each answers a 16-bit status (status_codes.h) unless its row says
// otherwise.
#pragma once

#include <cstdint>

#include "variant.h"

namespace office::automation {

// Declares the functions that carry out dispatched calls, grouped by the kind of data they handle.
// InvokeEntry pairs arguments with parameters by position and coerces them before the handler
// runs, so the order, number and types of the parameters are the contract that clients see. The
// shared templates check the string's size first, then open a CallFrame, load or store the object
// and write the record back. Families with start, add and end calls spread one task over several
// calls in that order. A CallFrame spans a single call, so whatever they gather must be kept
// outside it.
class UKdrxProxy;

namespace methods {

using I2 = std::int16_t;
using I4 = std::int32_t;
using P = UKdrxProxy;
using In = const AutoString&;  // a string passed by value
using Io = AutoString&;        // a string passed by reference

// Points (methods_points.cpp).
I2 GetPointDataByID(P&, I4 id, Io record);
I2 GetPointDataByName(P&, In name, Io record);
// When an addition ends in FinishAdd, the new identifier is written into the caller's record. The
// same string can then go to the delete call, because DeleteByRecord finds its object by that
// field alone.
I2 AddPointData(P&, Io record, bool replace);
// In the shared GetNext shape the record's size is checked before the cursor moves, so a string
// that is too short does not cost the client an object. An unknown handle, or one for another
// class, gives kStatusNoMore, just like the end of the enumeration.
I2 GetNextPointData(P&, Io record, I4 handle);
// DeleteByRecord refuses an identifier of 0 before any load and answers kStatusViewBusy while a
// command runs in the active view.
I2 DeletePointData(P&, Io record);
I2 GetNextPointID(P&, Io name);
I2 SetNextPointID(P&, Io name);

// Lines, arcs and circles (methods_lines.cpp).
I2 GetLineDataById(P&, I4 id, Io record);
I2 GetLineDataByNames(P&, In start, In end, Io record);
// An object keeps its thickness as hundredths in 16 bits: 655.35 units becomes 65535, the largest
// value that fits, and 655.36 is refused.
I2 AddLineData(P&, Io record, bool replace);
I2 GetNextLineData(P&, Io record, I4 handle);
I2 DeleteLineData(P&, Io record);
I2 AddArcData(P&, Io record, bool replace);
I2 GetArcDataById(P&, I4 id, Io record);
I2 GetArcDataByNames(P&, In start, In end, Io record);
I2 GetNextArcData(P&, Io record, I4 handle);
I2 DeleteArcData(P&, Io record);
// TakeEntries refuses a negative count, and a count of 0 still needs a string that is present. The
// AllOrNothing overload that takes a document can undo one record while the others stay.
I2 AddLineDataArray(P&, I4 count, Io records);
I2 AddArcDataArray(P&, I4 count, Io records);
I2 GetCadCircle(P&, I4 id, Io record);
I2 SaveCadCircle(P&, Io record);
I2 DeleteCadCircle(P&, Io record);

// Texts, extended data and the scale factor (methods_texts.cpp).
I2 GetTextData(P&, I4 id, Io record);
I2 AddTextData(P&, Io record, bool replace);
I2 GetNextTextData(P&, Io record, I4 handle);
I2 DeleteTextData(P&, Io record);
I2 GetTextString(P&, Io text, I4 id);
// The text comes before the identifier here, the reverse of SetExtendedData; swapping them would
// change the types of the row.
I2 SetTextString(P&, Io text, I4 id);
I2 GetExtendedData(P&, I4 id, Io data);
I2 SetExtendedData(P&, I4 id, Io data);
I2 GetScaleFactor(P&, double& factor);
I2 SetScaleFactor(P&, double factor);

// Enumerations (methods_enumerations.cpp).
I2 EnumeratePointData(P&, Io window, I4 flags);
I2 EnumerateLineData(P&, Io window, I4 flags);
I2 EnumerateText(P&, Io window, I4 flags);
I2 EnumerateArcData(P&, Io window, I4 flags);
I2 EnumerateStringData(P&, Io window, I4 flags);
I2 EnumerateLotData(P&, Io window, I4 flags);
I2 EnumeratePolygonData(P&, Io window, I4 flags);
// The handle is 16 bits wide here but 32 in the calls that fetch the next object, so a handle
// above 32767 could not be passed to this call.
I2 EndEnumerator(P&, I2 handle);

// Layers and style lists (methods_layers.cpp).
I2 GetLayerLength(P&, I4& length);
I2 GetLayerList(P&, Io list, I4 size);
I2 GetSymbolLength(P&, Io length);
I2 GetSymbolList(P&, Io list, I4 size);
I2 GetLineStyleLength(P&, Io length);
I2 GetLineStyleList(P&, Io list, I4 size);
I2 GetTextStyleLength(P&, Io length);
I2 GetTextStyleList(P&, Io list, I4 size);
I2 CreateLayer(P&, Io record, bool update);

// Strings (methods_strings.cpp).
I2 GetStringDataById(P&, I4 id, Io record);
I2 GetStringDataByNames(P&, In first, In last, Io record);
I2 AddStringData(P&, Io record, Io vertices, bool replace);
I2 GetNextStringData(P&, Io record, I4 handle);
I2 DeleteStringData(P&, Io record);
// DeliverVertices clears the rest of the string: with room for 10 entries and 4 vertices, the last
// 6 entries become zero.
I2 GetVertexDataById(P&, I4 id, Io vertices);
I2 GetVertexDataByNames(P&, In first, In last, Io vertices);
// FindFigureByName compares names exactly, letter case included, and stops at the first accepted
// match, so a later figure of the same name is not reached. Its cost grows with the number of
// figures.
I2 GetStringDataByStrName(P&, In name, Io record);
I2 GetVertexDataByStrName(P&, In name, Io vertices);

// Lots, polygons, areas and polylines (methods_polygons.cpp).
I2 GetLotDataById(P&, I4 id, Io record);
I2 GetLotDataByNames(P&, In first, In second, Io record);
I2 AddLotData(P&, Io record, Io vertices, bool replace);
// Lots and polygons both convert to kdx::UDBPolygon, so the class check in CursorOf cannot tell
// their handles apart; that takes an accept test on the object.
I2 GetNextLotData(P&, Io record, I4 handle);
I2 DeleteLotData(P&, Io record);
I2 GetVertexDataByLotId(P&, I4 id, Io vertices);
I2 GetLotVertexDataByNames(P&, In first, In second, Io vertices);
I2 GetLotDataByLotName(P&, In name, Io record);
I2 GetVertexDataByLotName(P&, In name, Io vertices);
I2 GetNextPolygonData(P&, Io record, I4 handle);
I2 GetPolygonDataById(P&, I4 id, Io record);
I2 GetPolygonDataByNames(P&, In first, In second, Io record);
I2 GetPolygonDataByPolygonName(P&, In name, Io record);
// SubTypeFromText matches exactly: "POLYGON" gives 0, but "polygon" gives -1.
I2 AddPolygonData(P&, Io record, Io vertices, bool replace);
I2 DeletePolygonData(P&, Io record);
I2 GetVertexDataByPolygonId(P&, I4 id, Io vertices);
I2 GetPolygonVertexDataByNames(P&, In first, In second, Io vertices);
I2 GetVertexDataByPolygonName(P&, In name, Io vertices);
I2 GetLotArea(P&, I4 id, Io area);
I2 GetPolygonArea(P&, I4 id, Io area);
// PolylineFromRecord fills a kdx::UDBDimension, while kdx::UDBPolyLine is the class for strings.
// Its vertices are UExPolylineVertex entries, not the point-name entries of the other figures.
I2 AddPolylineData(P&, Io record, Io vertices);
I2 DeletePolylineData(P&, I4 id);

// Attachments and views (methods_attachments.cpp).
I2 UpdateAllViews(P&);
I2 ZoomAll(P&);
I2 ZoomWindow(P&, Io window);
I2 AttachNotesToEntity(P&, I4 id, Io notes);
I2 AttachAttributesToEntity(P&, I4 id, Io attributes);
I2 AttachImagesToEntity(P&, I4 id, Io files);
I2 RegenJob(P&);

// Annotations and linked texts (methods_annotations.cpp).
I2 CreateAnnotationText(P&, Io record, bool unused);
I2 CreateLinkedText(P&, Io record, Io text, bool unused);
I2 DeleteLinkedText(P&, I4 id, Io layer_filter);

// Roads: the import and the queries (methods_roads.cpp).
I2 StartRoadTransaction(P&);
I2 EndRoadTransaction(P&);
I2 AddRoadRoadHAlignmentPart(P&, Io header, I4 count, Io segments);
I2 AddRoadRoadVAlignmentPart(P&, Io header, I4 count, Io points);
I2 AddRoadString(P&, Io record);
I2 AddRoadStringSet(P&, Io header, I4 count, Io names);
I2 StartXSectionSet(P&, Io header);
I2 AddRoadXSection(P&, double chainage, I4 count, Io points);
I2 EndXSectionSet(P&);
I2 AddRoad(P&, Io record);
I2 AddRoadTemplate(P&, Io name, I4 count, Io points);
I2 StartTemplateXSectionSet(P&, Io header);
I2 AddTemplateXSection(P&, double unused, Io record);
I2 EndTemplateXSectionSet(P&);
I2 DeleteRoad(P&, Io name);
// The size is passed by reference, so the handler can change it for the caller; GetLayerList takes
// its size by value and cannot.
I2 GetRoadNames(P&, Io list, I4& size);
I2 GetRoadStringSet(P&, Io road, Io list, I4& size);
I2 GetRoadSurfaces(P&, Io road, Io list, I4& size);
I2 GetRoadStringHAlignment(P&, Io road, Io string, Io header, Io segments, I4& count);
I2 GetRoadStringVAlignment(P&, Io road, Io string, Io header, Io points, I4& count);
I2 GetRoadSurfaceXSectionCount(P&, Io road, Io surface, I4& count);
I2 GetRoadSurfaceNthXSection(P&, Io road, Io surface, I4 index, Io section, I4& count);

// Small job-level calls (methods_job.cpp).
I2 PreviewDataDisplayed(P&, I4 unused);
void DummyFunction(P&);
I2 GetKdrxLengthUnit(P&, I4& unit);
I2 SetKdrxLengthUnit(P&, I4 unit);

// Calls on whole jobs (methods_job_level.cpp).
I2 GetListOfAllOpenSurveyDocuments(P&, Io list, I4& size);
I2 ImportSurveyCodesFromXMLFile(P&, Io path, bool unused);
I2 ExportSurveyCodesToXMLFile(P&, Io path);
// ClientPath turns down a relative path, since the client's current folder is not this program's.
I2 OpenCAD_ProjectFile(P&, Io path);
I2 ImportHalcyraFieldJob(P&, Io path);
I2 ImportHalcyraOfficeExchangeFiles(P&, Io path);
I2 ImportHcXML(P&, Io path);
// The result is a bool, so it must not be compared with the status codes.
bool CreateNewJob(P&);
// Point lists, site information and the product version (methods_point_lists.cpp).
I2 StartPointList(P&);
// AddPointEntries relies on its caller to check the count against the string. It goes on past a
// bad entry: if the second of three has a forbidden character, the first and third are added and
// the answer is -1018.
I2 AddToPointList(P&, I4 count, Io entries);
I2 EndPointList(P&);
I2 GetProductVersion(P&, Io version);
I2 StartSiteInfoList(P&);
I2 AddToSiteInfoList(P&, I4 count, Io entries);
I2 EndSiteInfoList(P&);

// Coordinate systems, projected points, the job in front and localisation
// (methods_coordinates.cpp).
I2 SetProjectTo(P&, Io path);
I2 SetFromProjection(P&, Io text);
I2 SetFromEllipsoid(P&, Io text);
I2 SetFromGeoid(P&, Io text);
I2 AddProjectedPointToPointList(P&, I4 count, Io entries);
I2 GetCAD_Projection(P&, Io first, Io second, I4& first_size, I4& second_size);
I2 GetCAD_Ellipsoid(P&, Io text, I4& size);
I2 GetCAD_Geoid(P&, Io text, I4& size);
I2 SetCAD_Projection(P&, Io first, Io second);
I2 SetCAD_Ellipsoid(P&, Io text);
I2 SetCAD_Geoid(P&, Io text);
I2 StartLocalizationWrite(P&);
I2 AddLocalizationPoint(P&, Io first, Io second, double r1, double r2, double r3, double r4, double r5, double r6);
I2 EndLocalizationWrite(P&);

// Terrain model write (methods_terrain.cpp).
I2 StartDTMWrite(P&, Io name, bool replace);
// The nine coordinates use up kMaxParams, so one more parameter would need a larger limit.
I2 AddDTMTriangle(P&, double x1, double y1, double z1, double x2, double y2, double z2, double x3, double y3,
                  double z3);
I2 EndDTMWrite(P&);

}  // namespace methods
}  // namespace office::automation
