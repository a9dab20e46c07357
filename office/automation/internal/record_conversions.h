// Exchange records to survey-database objects and back. A conversion from a record sets every
// field but the layer and stores nothing; the method puts the object on its layer (PutOnLayer,
// which may create the layer) only when it is about to store it, so that a refused call creates
// no layer. Conversions from a record answer kStatusOk, or kStatusOutOfRange for a value that the
// object cannot hold (a thickness that is negative, not a number, or 655.36 units or more); the
// object is then unchanged.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db_objects.h"
#include "records.h"

namespace office {
class KdrxDoc;
}

namespace office::automation {

// What the conversions need: the survey document and its job.
struct ConvertContext {
  kdx::USurveyDoc* doc = nullptr;
  office::KdrxDoc* job = nullptr;
};

// A colour of a record as a colour index: a value with any bit of its top byte set is a direct
// colour (its low 24 bits), mapped through the job's colour table; any other value is an index.
std::uint32_t RecordColourToIndex(const ConvertContext& c, std::uint32_t colour);
// A line-style number by name: the built-in names first (any case), then the job's styles; 0
// when neither has it.
int LineStyleFromName(const ConvertContext& c, const std::u16string& name);
// Thickness: the record's real in units, the object's hundredths. False when out of range.
bool ThicknessFromRecord(double units, std::uint16_t& hundredths);
double ThicknessToRecord(std::uint16_t hundredths);
// The layer of a record's layer name (upper-cased, trimmed; empty is layer 1), created when the job
// has none of that name. 0 when it cannot be created.
kdx::ObjectId LayerFromName(const ConvertContext& c, const std::u16string& record_name);
// Puts the object on the layer named by the record's field; false when the layer cannot be made.
bool PutOnLayer(const ConvertContext& c, kdx::UDBObject& object, const std::u16string& record_name);
// A point by its name (0 when none); the name of a point (empty when it does not load).
kdx::ObjectId PointIdFromName(const ConvertContext& c, const std::u16string& name);
std::u16string PointNameOf(const ConvertContext& c, kdx::ObjectId point);

std::int16_t PointFromRecord(const ConvertContext& c, const UExPoint& r, kdx::UDBPoint& p);
void PointToRecord(const ConvertContext& c, const kdx::UDBPoint& p, UExPoint& r);
std::int16_t LineFromRecord(const ConvertContext& c, const UExLine& r, kdx::UDBLine& l);
void LineToRecord(const ConvertContext& c, const kdx::UDBLine& l, UExLine& r);
std::int16_t ArcFromRecord(const ConvertContext& c, const UExArc& r, kdx::UDBArc& a);
void ArcToRecord(const ConvertContext& c, const kdx::UDBArc& a, UExArc& r);
std::int16_t CircleFromRecord(const ConvertContext& c, const UExCircle& r, kdx::UDBCircle& o);
void CircleToRecord(const ConvertContext& c, const kdx::UDBCircle& o, UExCircle& r);
std::int16_t LayerFromRecord(const ConvertContext& c, const UExLayer& r, kdx::UDBLayer& l);
std::int16_t PolylineFromRecord(const ConvertContext& c, const UExPolyline& r,
                                const std::vector<UExPolylineVertex>& vertices, kdx::UDBDimension& d);
std::int16_t TextFromRecord(const ConvertContext& c, const UExText& r, kdx::UDBText& t);
void TextToRecord(const ConvertContext& c, const kdx::UDBText& t, UExText& r);

// Strings, lots and polygons with their vertex lists (entries naming no point are skipped on
// input; vertices whose point does not load give no entry on output).
std::int16_t StringFromRecord(const ConvertContext& c, const UExString& r,
                              const std::vector<UExStringVertexName>& vertices, kdx::UDBPolyLine& s);
void StringToRecord(const ConvertContext& c, const kdx::UDBPolyLine& s, UExString& r,
                    std::vector<UExStringVertexName>& vertices);
std::int16_t LotFromRecord(const ConvertContext& c, const UExLot& r, const std::vector<UExStringVertexName>& vertices,
                           kdx::UDBPolygon& p);
void LotToRecord(const ConvertContext& c, const kdx::UDBPolygon& p, UExLot& r,
                 std::vector<UExStringVertexName>& vertices);
std::int16_t PolygonFromRecord(const ConvertContext& c, const UExPolygon& r,
                               const std::vector<UExStringVertexName>& vertices, kdx::UDBPolygon& p);
void PolygonToRecord(const ConvertContext& c, const kdx::UDBPolygon& p, UExPolygon& r,
                     std::vector<UExStringVertexName>& vertices);

// The polygon sub-type of a record's sub-type text ("POLYGON" 0 to "PLATFORM" 3, exact), -1 for
// any other text; and the text of a sub-type (empty for one outside 0 to 3).
int SubTypeFromText(const std::u16string& text);
std::u16string SubTypeText(int sub_type);

}  // namespace office::automation
