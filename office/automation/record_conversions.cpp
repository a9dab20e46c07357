/*
 * Translates between the fixed-layout exchange records and the document's database objects, in
 * both directions. Going in, names of points, layers, styles and symbols are resolved to ids or
 * numbers through the document, and thickness becomes whole hundredths; going out, the same values
 * are turned back into names and units. Shared templates handle linework and vertex figures, and
 * the per-type functions add their own fields. The inward functions leave the layer of an object
 * to PutOnLayer, which may add a layer to the document. The context's document must be present;
 * its job may be null.
 */
#include "internal/record_conversions.h"

#include <array>
#include <cmath>
#include <limits>

#include "internal/text_field.h"
#include "status_codes.h"
#include "kdrx_doc.h"
#include "named_table.h"
#include "survey_doc.h"

namespace office::automation {
namespace {

using kdx::StyleList;

// Leaves out 0x20, 0x40 and 0x80 as well as everything above the low 16 bits. Record flags of 0x35
// thus reach the point as 0x15, the height bit having been turned into the height itself.
constexpr std::uint32_t kPointFlagMask = 0xFF1F;
constexpr std::uint32_t kHasHeight = 0x20;
constexpr std::uint32_t kContour = 0x10;
constexpr std::uint32_t kPassedOn[] = {0x2000, 0x4000};
constexpr std::uint32_t kHeightExtra = 0x1000;

struct BuiltInStyle {
  std::u16string_view name;
  int number;
};
// Searched before the document's own line styles, so a style there with one of these names cannot
// be reached by name.
constexpr std::array<BuiltInStyle, 10> kBuiltInStyles = {{
    {u"KdrxLineType_Solid", 0},
    {u"KdrxLineType_Dot", 1},
    {u"KdrxLineType_Dash", 2},
    {u"KdrxLineType_LongDash", 3},
    {u"KdrxLineType_DotDash", 4},
    {u"KdrxLineType_Centre", 5},
    {u"KdrxLineType_Phantom", 6},
    {u"KdrxLineType_Phantom2", 7},
    {u"KdrxLineType_Phantom3", 8},
    {u"KdrxLineType_ByLayer", 0x8000},
}};

std::u16string LineStyleName(const ConvertContext& c, int number) {
  return c.doc->GetStyleName(StyleList::kLineStyles, number);
}

// Zero and negative numbers mean no symbol and give an empty name without asking the document.
std::u16string SymbolName(const ConvertContext& c, int number) {
  return number > 0 ? c.doc->GetStyleName(StyleList::kSymbols, number) : std::u16string();
}

// The extended-data fields that every record carries.
template <typename R>
void WriteExtendedData(const kdx::UDBObject& o, R& r, std::size_t note_limit) {
  // The limit is one less than the note array of the record: 63 for an array of 64, 47 for one of
  // 48. Only the length of kind 2 travels in the record; its text is fetched separately.
  WriteField(r.note, o.GetExtendedData(1), note_limit);
  r.long_data_length = static_cast<std::int32_t>(o.GetExtendedData(2).size());
}

// The fields that lines, arcs, circles, strings, lots and polygons share.
template <typename R, typename O>
std::int16_t LineworkFromRecord(const ConvertContext& c, const R& r, O& o) {
  std::uint16_t thickness = 0;
  // Checked before anything is set, so a refused thickness leaves the object as it was.
  if (!ThicknessFromRecord(r.thickness, thickness)) return kStatusOutOfRange;
  // An object being replaced arrives with its old flags; clearing all 16 bits first leaves just
  // those of the record.
  o.ClearFlags(0xFFFF);
  o.SetFlags(r.flags & 0xFFFF);
  o.SetColour(RecordColourToIndex(c, r.colour));
  o.SetLineStyle(LineStyleFromName(c, ReadField(r.line_style)));
  o.SetThickness(thickness);
  return kStatusOk;
}

template <typename R, typename O>
void LineworkToRecord(const ConvertContext& c, const O& o, R& r) {
  r.id = static_cast<std::int32_t>(o.GetId());
  // The colour goes out as the stored index. RecordColourToIndex passes values below 0x01000000
  // through unchanged, so such an index survives being sent back.
  r.colour = o.GetColour();
  r.thickness = ThicknessToRecord(o.GetThickness());
  WriteField(r.layer, c.doc->GetLayerName(o.GetLayer()));
  WriteField(r.line_style, LineStyleName(c, o.GetLineStyle()));
  r.flags = o.GetFlags();
}

// Strings, lots and polygons: vertices, linework and the trimmed name.
template <typename R>
std::int16_t FigureFromRecord(const ConvertContext& c, const R& r, const std::vector<UExStringVertexName>& vertices,
                              kdx::UDBPolyLine& s) {
  std::uint16_t thickness = 0;
  // LineworkFromRecord makes the same check, but only after the vertices have been added; testing
  // here refuses the record while the figure is still untouched.
  if (!ThicknessFromRecord(r.thickness, thickness)) return kStatusOutOfRange;
  for (const UExStringVertexName& v : vertices) {
    const kdx::ObjectId point = PointIdFromName(c, ReadField(v.point, 15));
    // A name that matches no point is skipped without an error, so the figure can end up with
    // fewer vertices than the record listed.
    if (point != 0) s.Add(point, v.bulge);
  }
  return LineworkFromRecord(c, r, s);
}

template <typename R>
void FigureToRecord(const ConvertContext& c, const kdx::UDBPolyLine& s, R& r,
                    std::vector<UExStringVertexName>& vertices, std::size_t note_limit) {
  vertices.clear();
  for (int k = 0; k < s.GetCount(); ++k) {
    const kdx::UDBVertex vertex = s.GetAt(k);
    kdx::UDBPoint point(c.doc);
    // Vertices hold point ids, and an entry needs the point's name; a vertex whose point does not
    // load gets no entry.
    if (!point.Load(vertex.point)) continue;
    UExStringVertexName entry{};
    WriteField(entry.point, point.GetName(), 15);
    entry.bulge = vertex.value;
    vertices.push_back(entry);
  }
  r.vertex_count = s.GetCount();
  LineworkToRecord(c, s, r);
  WriteField(r.name, s.GetName(), 15);
  WriteExtendedData(s, r, note_limit);
}

}  // namespace

// A value with an empty top byte is already an index: 7 stays 7. With any top bit set, the low 24
// bits are looked up in the job's colour table, so 0x01000010 asks for 0x000010. Without a job or
// a table the result is 0.
std::uint32_t RecordColourToIndex(const ConvertContext& c, std::uint32_t colour) {
  if ((colour & 0xFF000000u) == 0) return colour;
  kdx::UColourTable* table = c.job ? c.job->GetColourTable() : nullptr;
  return table ? table->GetId(colour & 0x00FFFFFFu) : 0;
}

// Built-in names match whatever the case of their ASCII letters. A negative number from the
// document means that the name is unknown.
int LineStyleFromName(const ConvertContext& c, const std::u16string& name) {
  for (const BuiltInStyle& style : kBuiltInStyles)
    if (EqualsIgnoringCase(style.name, name)) return style.number;
  const int number = c.doc->GetStyleNumber(StyleList::kLineStyles, name);
  return number >= 0 ? number : 0;  // no line-style library here: an unknown name is solid
}

bool ThicknessFromRecord(double units, std::uint16_t& hundredths) {
  const double scaled = units * 100.0;
  // The negated test catches NaN as well as negative values. The upper bound is tested before the
  // cast, because converting a double that does not fit the integer type is undefined.
  if (!(scaled >= 0.0) || std::trunc(scaled) > std::numeric_limits<std::uint16_t>::max()) return false;
  // Fractions of a hundredth are cut off, not rounded: 0.259 becomes 25, which ThicknessToRecord
  // gives back as 0.25.
  hundredths = static_cast<std::uint16_t>(std::trunc(scaled));
  return true;
}

double ThicknessToRecord(std::uint16_t hundredths) { return hundredths / 100.0; }

// Looks the layer up by its trimmed, upper-case name and creates it when missing. A blank name
// gives layer 1, and 0 means that the layer could not be added. Since it can change the document,
// callers that may still fail should run it inside their all-or-nothing step, as AddTextData does.
kdx::ObjectId LayerFromName(const ConvertContext& c, const std::u16string& record_name) {
  const std::u16string name = LayerNameFromRecord(record_name);
  if (name.empty()) return 1;
  if (kdx::ObjectId id = c.doc->GetLayerId(name)) return id;
  kdx::UDBLayer layer(c.doc, name);
  const kdx::ObjectId id = c.doc->Add(layer);
  if (id == 0) return 0;
  // Only a layer created just now is made active and shown in the views; an existing one keeps its
  // state.
  c.doc->SetLayerActive(id);
  c.doc->UpdateAllViews(nullptr, 2, nullptr);
  return id;
}

bool PutOnLayer(const ConvertContext& c, kdx::UDBObject& object, const std::u16string& record_name) {
  const kdx::ObjectId layer = LayerFromName(c, record_name);
  if (layer == 0) return false;
  object.SetLayer(layer);
  return true;
}

// FigureFromRecord relies on 0 standing for a name without a point.
kdx::ObjectId PointIdFromName(const ConvertContext& c, const std::u16string& name) {
  return c.doc->GetPointId(kdx::UPointNumber(name));
}

// An id that does not load gives an empty name, so the reading functions leave a blank field
// instead of failing.
std::u16string PointNameOf(const ConvertContext& c, kdx::ObjectId id) {
  kdx::UDBPoint point(c.doc);
  return point.Load(id) ? point.GetName() : std::u16string();
}

std::int16_t PointFromRecord(const ConvertContext& c, const UExPoint& r, kdx::UDBPoint& p) {
  p.SetName(ReadField(r.name));
  p.SetPosition(r.x, r.y);
  p.ClearFlags(0xFFFF);
  p.SetFlags(r.flags & kPointFlagMask);
  p.SetCode(ReadField(r.code, 15));
  if (r.flags & kHasHeight) {
    p.SetHeight(r.height);
    if (r.flags & kHeightExtra) p.SetFlags(kHeightExtra);
  } else {
    // NaN is how a point without a height is stored. PointToRecord tests for it to rebuild the
    // height flag, so a height of 0.0 stays a real height.
    p.SetHeight(std::numeric_limits<double>::quiet_NaN());
  }
  for (std::uint32_t bit : kPassedOn)
    if (r.flags & bit) p.SetFlags(bit);
  if (r.flags & kContour) p.SetContourable();
  else p.ClearContourable();
  p.SetColour(RecordColourToIndex(c, r.colour));
  p.SetPointMark(r.point_mark);
  const std::u16string symbol = ReadField(r.symbol);
  // A blank symbol field removes the symbol by setting 0, whereas LayerFromRecord leaves the
  // layer's symbol alone in that case.
  p.SetSymbol(symbol.empty() ? 0 : c.doc->GetStyleNumber(StyleList::kSymbols, symbol));
  return kStatusOk;
}

void PointToRecord(const ConvertContext& c, const kdx::UDBPoint& p, UExPoint& r) {
  r.id = static_cast<std::int32_t>(p.GetId());
  WriteField(r.name, p.GetName());
  WriteField(r.code, p.GetCode());
  r.x = p.GetPosition().x;
  r.y = p.GetPosition().y;
  r.height = p.GetHeight();
  r.colour = p.GetColour();
  r.point_mark = static_cast<std::uint16_t>(p.GetPointMark());
  WriteField(r.layer, c.doc->GetLayerName(p.GetLayer()));
  WriteField(r.symbol, SymbolName(c, p.GetSymbol()));
  // The height flag is not stored with the point: it says whether the point has a height.
  r.flags = (p.GetFlags() & ~kHasHeight) | (std::isnan(p.GetHeight()) ? 0 : kHasHeight);
  WriteExtendedData(p, r, 63);
}

std::int16_t LineFromRecord(const ConvertContext& c, const UExLine& r, kdx::UDBLine& l) {
  // The status covers the linework alone; the point ids are then stored just as the lookup returns
  // them.
  if (std::int16_t status = LineworkFromRecord(c, r, l); status != kStatusOk) return status;
  l.SetStartPoint(PointIdFromName(c, ReadField(r.start)));
  l.SetEndPoint(PointIdFromName(c, ReadField(r.end)));
  return kStatusOk;
}

void LineToRecord(const ConvertContext& c, const kdx::UDBLine& l, UExLine& r) {
  LineworkToRecord(c, l, r);
  WriteField(r.start, PointNameOf(c, l.GetStartPoint()));
  WriteField(r.end, PointNameOf(c, l.GetEndPoint()));
  WriteExtendedData(l, r, 63);
}

std::int16_t ArcFromRecord(const ConvertContext& c, const UExArc& r, kdx::UDBArc& a) {
  if (std::int16_t status = LineworkFromRecord(c, r, a); status != kStatusOk) return status;
  a.SetStartPoint(PointIdFromName(c, ReadField(r.start)));
  a.SetEndPoint(PointIdFromName(c, ReadField(r.end)));
  a.SetCentrePoint(PointIdFromName(c, ReadField(r.centre)));
  // The form is copied as it stands in both directions, with no check of its range.
  a.SetArcForm(r.arc_form);
  return kStatusOk;
}

void ArcToRecord(const ConvertContext& c, const kdx::UDBArc& a, UExArc& r) {
  LineworkToRecord(c, a, r);
  WriteField(r.start, PointNameOf(c, a.GetStartPoint()));
  WriteField(r.end, PointNameOf(c, a.GetEndPoint()));
  WriteField(r.centre, PointNameOf(c, a.GetCentrePoint()));
  r.arc_form = a.GetArcForm();
  WriteExtendedData(a, r, 63);
}

std::int16_t CircleFromRecord(const ConvertContext& c, const UExCircle& r, kdx::UDBCircle& o) {
  if (std::int16_t status = LineworkFromRecord(c, r, o); status != kStatusOk) return status;
  o.SetCentrePoint(PointIdFromName(c, ReadField(r.centre)));
  o.SetRadius(r.radius);
  return kStatusOk;
}

void CircleToRecord(const ConvertContext& c, const kdx::UDBCircle& o, UExCircle& r) {
  LineworkToRecord(c, o, r);
  WriteField(r.centre, PointNameOf(c, o.GetCentrePoint()));
  r.radius = o.GetRadius();
  WriteExtendedData(o, r, 63);
}

std::int16_t LayerFromRecord(const ConvertContext& c, const UExLayer& r, kdx::UDBLayer& l) {
  // The layer record counts whole units, and the layer stores hundredths in 16 bits. 65535 / 100
  // is 655: 655 becomes 65500 and fits, while 656 would need 65600. Testing before multiplying
  // also keeps the product from wrapping.
  if (r.thickness > std::numeric_limits<std::uint16_t>::max() / 100u) return kStatusOutOfRange;
  l.SetName(LayerNameFromRecord(ReadField(r.name)));
  std::uint32_t colour = RecordColourToIndex(c, r.colour);
  // Applied after the conversion, so it covers an index sent directly as well as one from the
  // colour table.
  if (colour & 0x8000) colour = 0;  // a layer has no by-layer colour
  l.SetColour(colour);
  l.SetPointMark(static_cast<int>(r.point_mark));
  l.SetThickness(static_cast<std::uint16_t>(r.thickness * 100u));
  const std::u16string symbol = ReadField(r.symbol);
  if (!symbol.empty()) l.SetSymbol(c.doc->GetStyleNumber(StyleList::kSymbols, symbol));
  l.SetLineStyle(LineStyleFromName(c, ReadField(r.line_style)));
  l.SetActive();
  return kStatusOk;
}

std::int16_t PolylineFromRecord(const ConvertContext& c, const UExPolyline& r,
                                const std::vector<UExPolylineVertex>& vertices, kdx::UDBDimension& d) {
  std::uint16_t thickness = 0;
  if (!ThicknessFromRecord(r.thickness, thickness)) return kStatusOutOfRange;
  d.SetType(6);
  d.SetColour(RecordColourToIndex(c, r.colour));
  d.SetLineStyle(LineStyleFromName(c, ReadField(r.line_style)));
  d.SetThickness(thickness);
  d.SetHeightFlag(true);
  d.SetHeight(r.height);
  // The record has one height for the whole polyline; it is stored on the dimension and also
  // becomes the z of each vertex. Vertices are added to those already there, so the object should
  // arrive empty.
  for (const UExPolylineVertex& v : vertices) d.Add(kdx::UWPoint{v.x, v.y, r.height}, v.bulge);
  return kStatusOk;
}

std::int16_t TextFromRecord(const ConvertContext& c, const UExText& r, kdx::UDBText& t) {
  t.SetInsertPoint(kdx::UWPoint{r.x, r.y, 0.0});
  t.ClearFlags(0xFFFF);
  t.SetFlags(r.flags & 0xFFFF);
  t.SetTextFont(ReadField(r.font));
  kdx::UTextTableEntry style;
  // A style name that the document cannot load leaves the text's style sheet unchanged; the
  // conversion still succeeds.
  if (c.doc->Load(style, ReadField(r.text_style))) t.SetTextStyleSheet(style.number);
  t.SetTextHeight(static_cast<double>(r.height));
  t.SetTextRotation(kdx::UAngle(static_cast<double>(r.rotation)));
  // The cast keeps the bits of negative values: -1 is stored as 65535, and TextToRecord turns it
  // back into -1.
  for (int k = 0; k < 3; ++k) t.SetAttribute(k, static_cast<std::uint16_t>(r.attribute[k]));
  t.SetMark(r.mark);
  t.SetColour(RecordColourToIndex(c, r.colour));
  return kStatusOk;
}

void TextToRecord(const ConvertContext& c, const kdx::UDBText& t, UExText& r) {
  r.id = static_cast<std::int32_t>(t.GetId());
  r.flags = t.GetFlags();
  r.x = t.GetInsertPoint().x;
  r.y = t.GetInsertPoint().y;
  WriteField(r.layer, c.doc->GetLayerName(t.GetLayer()));
  WriteField(r.font, t.GetTextFont());
  kdx::UTextTableEntry style;
  // If the style does not load, the field is not written and keeps what the record held before the
  // call.
  if (c.doc->Load(style, t.GetTextStyleSheet())) WriteField(r.text_style, style.name);
  r.height = static_cast<float>(t.GetTextHeight());
  r.rotation = static_cast<float>(t.GetTextRotation().Radians());
  r.colour = t.GetColour();
  for (int k = 0; k < 3; ++k) r.attribute[k] = static_cast<std::int16_t>(t.GetAttribute(k));
  r.mark = t.GetMark();
}

std::int16_t StringFromRecord(const ConvertContext& c, const UExString& r,
                              const std::vector<UExStringVertexName>& vertices, kdx::UDBPolyLine& s) {
  if (std::int16_t status = FigureFromRecord(c, r, vertices, s); status != kStatusOk) return status;
  // The name is set last, once thickness and vertices have been accepted. Blanks are trimmed at
  // both ends, but case is kept, unlike in layer names.
  s.SetName(TrimBlanks(ReadField(r.name)));
  return kStatusOk;
}

void StringToRecord(const ConvertContext& c, const kdx::UDBPolyLine& s, UExString& r,
                    std::vector<UExStringVertexName>& vertices) {
  FigureToRecord(c, s, r, vertices, 63);
}

// A lot is stored as a polygon. The record's hatch_style, fill_density and data fields are not
// read here.
std::int16_t LotFromRecord(const ConvertContext& c, const UExLot& r, const std::vector<UExStringVertexName>& vertices,
                           kdx::UDBPolygon& p) {
  if (std::int16_t status = FigureFromRecord(c, r, vertices, p); status != kStatusOk) return status;
  p.SetName(TrimBlanks(ReadField(r.name)));
  return kStatusOk;
}

void LotToRecord(const ConvertContext& c, const kdx::UDBPolygon& p, UExLot& r,
                 std::vector<UExStringVertexName>& vertices) {
  FigureToRecord(c, p, r, vertices, 47);
  // Entry k of data holds extended data of kind 3 + k, so the last entry, 3, holds kind 6.
  for (int k = 0; k < 4; ++k) WriteField(r.data[k], p.GetExtendedData(3 + k));
  r.hatch_style = p.GetHatchStyle();
  r.fill_density = p.GetFillDensity();
}

std::int16_t PolygonFromRecord(const ConvertContext& c, const UExPolygon& r,
                               const std::vector<UExStringVertexName>& vertices, kdx::UDBPolygon& p) {
  if (std::int16_t status = FigureFromRecord(c, r, vertices, p); status != kStatusOk) return status;
  // The record counts hatch styles from 1 so that 0 can mean no change to the fill. A hatch of 3
  // with a fill_value of 30 sets style 2 and density 70. The fill takes the same colour as the
  // linework.
  if (r.hatch != 0) {
    p.SetFillColor(RecordColourToIndex(c, r.colour));
    p.SetFillDensity(100 - r.fill_value);
    p.SetHatchStyle(r.hatch - 1);
    p.SetFillMode(0);
  }
  p.SetName(TrimBlanks(ReadField(r.name)));
  return kStatusOk;
}

void PolygonToRecord(const ConvertContext& c, const kdx::UDBPolygon& p, UExPolygon& r,
                     std::vector<UExStringVertexName>& vertices) {
  FigureToRecord(c, p, r, vertices, 47);
  const std::u16string sub_type = SubTypeText(p.GetSubType());
  // A sub-type without a text leaves the field as it was.
  if (!sub_type.empty()) WriteField(r.sub_type, sub_type);
}

// Compares against SubTypeText so that both directions share one list. The match is exact, case
// included, and -1 means unknown. A further case in SubTypeText is found here only if the bound of
// 4 is raised too.
int SubTypeFromText(const std::u16string& text) {
  for (int k = 0; k < 4; ++k)
    if (text == SubTypeText(k)) return k;
  return -1;
}

std::u16string SubTypeText(int sub_type) {
  switch (sub_type) {
    case 0: return u"POLYGON";
    case 1: return u"LOT";
    case 2: return u"BOUNDARY";
    case 3: return u"PLATFORM";
    default: return {};
  }
}

}  // namespace office::automation
