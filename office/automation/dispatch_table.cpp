/*
 * Maps numbered and named automation methods to typed C++ handlers and runs them. At compile time
 * each row derives its parameter and result types from the handler's own signature, so the two
 * cannot drift apart. A caller finds an id with LookUpDispatchId and passes it to InvokeEntry,
 * which checks the argument count, coerces the arguments in place, calls the adapter and collects
 * the result. Handlers write their output through references into that same argument array, so the
 * caller reads the outputs from there afterwards.
 */
#include "dispatch_table.h"

#include <array>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <tuple>
#include <type_traits>
#include <utility>

#include "internal/methods.h"
#include "internal/text_field.h"
#include "qvs_log.h"
#include "status_codes.h"

namespace office::automation {
namespace {

// The automation type of a handler's parameter type.
template <typename T>
constexpr ParamSpec SpecOf() {
  // The comparison is on the exact type, references included, because the reference is what marks
  // a parameter as by-reference (the second member). A const AutoString& counts as input only. The
  // assertion depends on T, so it fires only when a handler really uses a type that is not listed,
  // and then stops the build.
  if constexpr (std::is_same_v<T, std::int16_t>) return {VarType::kI2, false};
  else if constexpr (std::is_same_v<T, std::int32_t>) return {VarType::kI4, false};
  else if constexpr (std::is_same_v<T, std::int32_t&>) return {VarType::kI4, true};
  else if constexpr (std::is_same_v<T, double>) return {VarType::kR8, false};
  else if constexpr (std::is_same_v<T, double&>) return {VarType::kR8, true};
  else if constexpr (std::is_same_v<T, bool>) return {VarType::kBool, false};
  else if constexpr (std::is_same_v<T, const AutoString&>) return {VarType::kBstr, false};
  else if constexpr (std::is_same_v<T, AutoString&>) return {VarType::kBstr, true};
  else static_assert(sizeof(T) == 0, "a handler parameter of a type the interface does not carry");
}

// Void maps to kEmpty, which matches the default value that Adapter returns for such handlers.
template <typename R>
constexpr VarType ResultOf() {
  if constexpr (std::is_same_v<R, std::int16_t>) return VarType::kI2;
  else if constexpr (std::is_same_v<R, bool>) return VarType::kBool;
  else if constexpr (std::is_void_v<R>) return VarType::kEmpty;
  else static_assert(sizeof(R) == 0, "a handler result of a type the interface does not carry");
}

// The argument of a parameter type, taken from a coerced value.
template <typename T>
decltype(auto) ArgOf(AutoValue& v) {
  // With decltype(auto) the parentheses matter: v.i returns a copy, while (v.i) returns a
  // reference to the member. The by-reference cases need the reference so that what the handler
  // writes lands in the caller's argument. The int16 cast loses nothing, since Coerce has already
  // checked the range. A value must be coerced before it gets here, because its type tag is not
  // looked at.
  if constexpr (std::is_same_v<T, std::int16_t>) return static_cast<std::int16_t>(v.i);
  else if constexpr (std::is_same_v<T, std::int32_t>) return v.i;
  else if constexpr (std::is_same_v<T, std::int32_t&>) return (v.i);
  else if constexpr (std::is_same_v<T, double>) return v.d;
  else if constexpr (std::is_same_v<T, double&>) return (v.d);
  else if constexpr (std::is_same_v<T, bool>) return v.i != 0;
  else return (v.s);
}

// Needs only the two cases: ResultOf refuses other result types when the row is built, and Run
// deals with void itself.
template <typename R>
AutoValue ResultValue(R r) {
  if constexpr (std::is_same_v<R, std::int16_t>) return AutoValue::I2(r);
  else return AutoValue::Bool(r);
}

template <typename Signature>
struct Traits;
// Takes the signature without the leading proxy parameter, so params holds only what the client
// sends.
template <typename R, typename... A>
struct Traits<R(A...)> {
  static constexpr DispatchEntry Entry(const char* name) {
    static_assert(sizeof...(A) <= kMaxParams);
    DispatchEntry e{};
    e.name = name;
    // The empty first element keeps the array legal for a handler without parameters, as C++ has
    // no arrays of length zero. The real entries therefore start at index 1, and the loop reads k
    // + 1.
    const ParamSpec specs[] = {ParamSpec{}, SpecOf<A>()...};
    for (std::size_t k = 0; k < sizeof...(A); ++k) e.params[k] = specs[k + 1];
    e.param_count = sizeof...(A);
    e.result = ResultOf<R>();
    return e;
  }
};

// Gives each handler, whatever its signature, a static Call of one common shape whose address fits
// in a table row. The handler is a template argument, so nothing has to be stored per row and no
// object is created.
template <auto F>
struct Adapter;
template <typename R, typename... A, R (*F)(UKdrxProxy&, A...)>
struct Adapter<F> {
  using Signature = R(A...);
  static AutoValue Call(UKdrxProxy& proxy, std::span<AutoValue> args) {
    return Run(proxy, args, std::index_sequence_for<A...>{});
  }
  // The index sequence pairs each parameter type with its position: for a handler taking (I4,
  // double&) the call becomes F(proxy, args[0].i, args[1].d). The span is indexed without a check,
  // so its size must equal the parameter count; InvokeEntry makes sure of that first.
  template <std::size_t... K>
  static AutoValue Run(UKdrxProxy& proxy, std::span<AutoValue> args, std::index_sequence<K...>) {
    if constexpr (std::is_void_v<R>) {
      F(proxy, ArgOf<A>(args[K])...);
      return {};
    } else {
      return ResultValue<R>(F(proxy, ArgOf<A>(args[K])...));
    }
  }
};

// A row with its handler; the types come from the handler's signature.
template <auto F>
constexpr DispatchEntry Row(const char* name) {
  // Adapter matches only functions that take UKdrxProxy& first; a handler of another shape does
  // not compile here.
  DispatchEntry e = Traits<typename Adapter<F>::Signature>::Entry(name);
  e.handler = &Adapter<F>::Call;
  return e;
}

using I2 = std::int16_t;
using I4 = std::int32_t;
using In = const AutoString&;
using Io = AutoString&;
namespace m = methods;

// The position is the identifier: the first row is id 1 and the numbers in the margin mark every
// tenth id from 11. Inserting, removing or moving a row renumbers those after it, and clients that
// kept an id would then reach another method. DummyFunction stands twice, at 136 and 137, to hold
// both places; a lookup by name finds 136. More rows than kDispatchCount do not compile.
constexpr std::array<DispatchEntry, kDispatchCount> kTable = {
    Row<&m::GetPointDataByID>("GetPointDataByID"),
    Row<&m::GetPointDataByName>("GetPointDataByName"),
    Row<&m::AddPointData>("AddPointData"),
    Row<&m::GetNextPointData>("GetNextPointData"),
    Row<&m::DeletePointData>("DeletePointData"),
    Row<&m::GetLineDataById>("GetLineDataById"),
    Row<&m::GetLineDataByNames>("GetLineDataByNames"),
    Row<&m::AddLineData>("AddLineData"),
    Row<&m::GetNextLineData>("GetNextLineData"),
    Row<&m::DeleteLineData>("DeleteLineData"),
    Row<&m::GetTextData>("GetTextData"),  // 11
    Row<&m::AddTextData>("AddTextData"),
    Row<&m::GetNextTextData>("GetNextTextData"),
    Row<&m::DeleteTextData>("DeleteTextData"),
    Row<&m::GetTextString>("GetTextString"),
    Row<&m::SetTextString>("SetTextString"),
    Row<&m::GetExtendedData>("GetExtendedData"),
    Row<&m::SetExtendedData>("SetExtendedData"),
    Row<&m::GetScaleFactor>("GetScaleFactor"),
    Row<&m::SetScaleFactor>("SetScaleFactor"),
    Row<&m::EnumeratePointData>("EnumeratePointData"),  // 21
    Row<&m::EnumerateLineData>("EnumerateLineData"),
    Row<&m::EnumerateText>("EnumerateText"),
    Row<&m::EnumerateArcData>("EnumerateArcData"),
    Row<&m::EnumerateStringData>("EnumerateStringData"),
    Row<&m::EnumerateLotData>("EnumerateLotData"),
    Row<&m::EndEnumerator>("EndEnumerator"),
    Row<&m::GetLayerLength>("GetLayerLength"),
    Row<&m::GetLayerList>("GetLayerList"),
    Row<&m::GetSymbolLength>("GetSymbolLength"),
    Row<&m::GetSymbolList>("GetSymbolList"),  // 31
    Row<&m::GetLineStyleLength>("GetLineStyleLength"),
    Row<&m::GetLineStyleList>("GetLineStyleList"),
    Row<&m::GetTextStyleLength>("GetTextStyleLength"),
    Row<&m::GetTextStyleList>("GetTextStyleList"),
    Row<&m::AddArcData>("AddArcData"),
    Row<&m::GetArcDataById>("GetArcDataById"),
    Row<&m::GetArcDataByNames>("GetArcDataByNames"),
    Row<&m::GetNextArcData>("GetNextArcData"),
    Row<&m::DeleteArcData>("DeleteArcData"),
    Row<&m::CreateAnnotationText>("CreateAnnotationText"),  // 41
    Row<&m::CreateLinkedText>("CreateLinkedText"),
    Row<&m::DeleteLinkedText>("DeleteLinkedText"),
    Row<&m::GetNextPointID>("GetNextPointID"),
    Row<&m::SetNextPointID>("SetNextPointID"),
    Row<&m::GetStringDataById>("GetStringDataById"),
    Row<&m::GetStringDataByNames>("GetStringDataByNames"),
    Row<&m::AddStringData>("AddStringData"),
    Row<&m::GetNextStringData>("GetNextStringData"),
    Row<&m::DeleteStringData>("DeleteStringData"),
    Row<&m::GetVertexDataById>("GetVertexDataById"),  // 51
    Row<&m::GetVertexDataByNames>("GetVertexDataByNames"),
    Row<&m::GetStringDataByStrName>("GetStringDataByStrName"),
    Row<&m::GetVertexDataByStrName>("GetVertexDataByStrName"),
    Row<&m::GetLotDataById>("GetLotDataById"),
    Row<&m::GetLotDataByNames>("GetLotDataByNames"),
    Row<&m::AddLotData>("AddLotData"),
    Row<&m::GetNextLotData>("GetNextLotData"),
    Row<&m::DeleteLotData>("DeleteLotData"),
    Row<&m::GetVertexDataByLotId>("GetVertexDataByLotId"),
    Row<&m::GetLotVertexDataByNames>("GetLotVertexDataByNames"),  // 61
    Row<&m::GetLotDataByLotName>("GetLotDataByLotName"),
    Row<&m::GetVertexDataByLotName>("GetVertexDataByLotName"),
    Row<&m::EnumeratePolygonData>("EnumeratePolygonData"),
    Row<&m::GetNextPolygonData>("GetNextPolygonData"),
    Row<&m::GetPolygonDataById>("GetPolygonDataById"),
    Row<&m::GetPolygonDataByNames>("GetPolygonDataByNames"),
    Row<&m::GetPolygonDataByPolygonName>("GetPolygonDataByPolygonName"),
    Row<&m::AddPolygonData>("AddPolygonData"),
    Row<&m::DeletePolygonData>("DeletePolygonData"),
    Row<&m::GetVertexDataByPolygonId>("GetVertexDataByPolygonId"),  // 71
    Row<&m::GetPolygonVertexDataByNames>("GetPolygonVertexDataByNames"),
    Row<&m::GetVertexDataByPolygonName>("GetVertexDataByPolygonName"),
    Row<&m::GetLotArea>("GetLotArea"),
    Row<&m::GetPolygonArea>("GetPolygonArea"),
    Row<&m::UpdateAllViews>("UpdateAllViews"),
    Row<&m::ZoomAll>("ZoomAll"),
    Row<&m::ZoomWindow>("ZoomWindow"),
    Row<&m::PreviewDataDisplayed>("PreviewDataDisplayed"),
    Row<&m::StartPointList>("StartPointList"),
    Row<&m::AddToPointList>("AddToPointList"),  // 81
    Row<&m::EndPointList>("EndPointList"),
    Row<&m::GetProductVersion>("GetProductVersion"),
    Row<&m::StartSiteInfoList>("StartSiteInfoList"),
    Row<&m::AddToSiteInfoList>("AddToSiteInfoList"),
    Row<&m::EndSiteInfoList>("EndSiteInfoList"),
    Row<&m::AddLineDataArray>("AddLineDataArray"),
    Row<&m::AddArcDataArray>("AddArcDataArray"),
    Row<&m::StartRoadTransaction>("StartRoadTransaction"),
    Row<&m::EndRoadTransaction>("EndRoadTransaction"),
    Row<&m::AddRoadRoadHAlignmentPart>("AddRoadRoadHAlignmentPart"),  // 91
    Row<&m::AddRoadRoadVAlignmentPart>("AddRoadRoadVAlignmentPart"),
    Row<&m::AddRoadString>("AddRoadString"),
    Row<&m::AddRoadStringSet>("AddRoadStringSet"),
    Row<&m::StartXSectionSet>("StartXSectionSet"),
    Row<&m::AddRoadXSection>("AddRoadXSection"),
    Row<&m::EndXSectionSet>("EndXSectionSet"),
    Row<&m::AddRoad>("AddRoad"),
    Row<&m::CreateLayer>("CreateLayer"),
    Row<&m::AddPolylineData>("AddPolylineData"),
    Row<&m::AttachNotesToEntity>("AttachNotesToEntity"),  // 101
    Row<&m::AttachAttributesToEntity>("AttachAttributesToEntity"),
    Row<&m::AttachImagesToEntity>("AttachImagesToEntity"),
    Row<&m::DeletePolylineData>("DeletePolylineData"),
    Row<&m::AddRoadTemplate>("AddRoadTemplate"),
    Row<&m::StartTemplateXSectionSet>("StartTemplateXSectionSet"),
    Row<&m::AddTemplateXSection>("AddTemplateXSection"),
    Row<&m::EndTemplateXSectionSet>("EndTemplateXSectionSet"),
    Row<&m::DeleteRoad>("DeleteRoad"),
    Row<&m::GetRoadNames>("GetRoadNames"),
    Row<&m::GetRoadStringSet>("GetRoadStringSet"),  // 111
    Row<&m::GetRoadSurfaces>("GetRoadSurfaces"),
    Row<&m::GetRoadStringHAlignment>("GetRoadStringHAlignment"),
    Row<&m::GetRoadStringVAlignment>("GetRoadStringVAlignment"),
    Row<&m::GetRoadSurfaceXSectionCount>("GetRoadSurfaceXSectionCount"),
    Row<&m::GetRoadSurfaceNthXSection>("GetRoadSurfaceNthXSection"),
    Row<&m::GetListOfAllOpenSurveyDocuments>("GetListOfAllOpenSurveyDocuments"),
    Row<&m::SetProjectTo>("SetProjectTo"),
    Row<&m::SetFromProjection>("SetFromProjection"),
    Row<&m::SetFromEllipsoid>("SetFromEllipsoid"),
    Row<&m::SetFromGeoid>("SetFromGeoid"),  // 121
    Row<&m::AddProjectedPointToPointList>("AddProjectedPointToPointList"),
    Row<&m::GetCAD_Projection>("GetCAD_Projection"),
    Row<&m::GetCAD_Ellipsoid>("GetCAD_Ellipsoid"),
    Row<&m::GetCAD_Geoid>("GetCAD_Geoid"),
    Row<&m::SetCAD_Projection>("SetCAD_Projection"),
    Row<&m::SetCAD_Ellipsoid>("SetCAD_Ellipsoid"),
    Row<&m::SetCAD_Geoid>("SetCAD_Geoid"),
    Row<&m::StartDTMWrite>("StartDTMWrite"),
    Row<&m::AddDTMTriangle>("AddDTMTriangle"),
    Row<&m::EndDTMWrite>("EndDTMWrite"),  // 131
    Row<&m::GetKdrxLengthUnit>("GetKdrxLengthUnit"),
    Row<&m::SetKdrxLengthUnit>("SetKdrxLengthUnit"),
    Row<&m::ImportSurveyCodesFromXMLFile>("ImportSurveyCodesFromXMLFile"),
    Row<&m::ExportSurveyCodesToXMLFile>("ExportSurveyCodesToXMLFile"),
    Row<&m::DummyFunction>("DummyFunction"),
    Row<&m::DummyFunction>("DummyFunction"),
    Row<&m::GetCadCircle>("GetCadCircle"),
    Row<&m::SaveCadCircle>("SaveCadCircle"),
    Row<&m::DeleteCadCircle>("DeleteCadCircle"),
    Row<&m::RegenJob>("RegenJob"),  // 141
    Row<&m::OpenCAD_ProjectFile>("OpenCAD_ProjectFile"),
    Row<&m::StartLocalizationWrite>("StartLocalizationWrite"),
    Row<&m::AddLocalizationPoint>("AddLocalizationPoint"),
    Row<&m::EndLocalizationWrite>("EndLocalizationWrite"),
    Row<&m::ImportHalcyraFieldJob>("ImportHalcyraFieldJob"),
    Row<&m::ImportHalcyraOfficeExchangeFiles>("ImportHalcyraOfficeExchangeFiles"),
    Row<&m::CreateNewJob>("CreateNewJob"),
    Row<&m::ImportHcXML>("ImportHcXML"),
};

// Folds ASCII letters only and ignores the locale, so a method name matches the same way on every
// system.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k)
    if (Lower(a[k]) != Lower(b[k])) return false;
  return true;
}

// Rounds half to even, as automation coercion does.
bool RoundToInteger(double d, double low, double high, std::int32_t& out) {
  // NaN has to be caught first: it compares false with both limits, would pass the range check
  // below and reach a cast that is undefined for it.
  if (std::isnan(d)) return false;
  const double r = std::nearbyint(d);  // the default rounding mode rounds half to even
  // The check comes after rounding, so the rounded value decides. For int16, 32767.4 becomes 32767
  // and fits, while 32767.5 rounds to the even 32768 and is refused. Infinities fail here too.
  if (r < low || r > high) return false;
  out = static_cast<std::int32_t>(r);
  return true;
}

// Accepts a text only when strtod uses it up to the last character: "12" and " 12" are numbers,
// "12 " and "12abc" are not. An embedded NUL is refused as well, since strtod stops there and the
// end pointer falls short of the full size.
bool ParseNumber(const std::u16string& text, double& out) {
  std::string ascii;
  for (char16_t c : text) {
    if (c > 0x7f) return false;
    ascii.push_back(static_cast<char>(c));
  }
  // An empty text needs its own test: strtod would consume nothing, and the end pointer would
  // equal both start and end, which looks like success.
  if (ascii.empty()) return false;
  char* end = nullptr;
  out = std::strtod(ascii.c_str(), &end);
  return end == ascii.c_str() + ascii.size();
}

}  // namespace

// The span refers to static storage and stays valid for the whole run; the element at index k
// belongs to id k + 1.
std::span<const DispatchEntry> DispatchTable() { return kTable; }

const DispatchEntry* FindEntry(int id) {
  if (id < 1 || id > kDispatchCount) return nullptr;
  return &kTable[static_cast<std::size_t>(id - 1)];
}

// Searches from the front, so the first of two equal names wins. The answer 0 means not found and
// is no valid id: FindEntry returns null for it.
int LookUpDispatchId(std::string_view name) {
  for (std::size_t k = 0; k < kTable.size(); ++k)
    if (SameNameIgnoringCase(kTable[k].name, name)) return static_cast<int>(k + 1);
  return 0;
}

// Converts in two steps, first to a double and then to the target type. The text "2.5" passed for
// a kI2 parameter parses to 2.5 and rounds to 2; a kI4 of 40000 for the same parameter is an
// overflow. Numbers are not turned into text, and text is not turned into a boolean. On an error
// the value keeps its old type and content.
CallError Coerce(AutoValue& value, VarType target) {
  if (value.type == target) return CallError::kNone;
  // Everything but strings as a double first (integers of 32 bits fit exactly).
  double number = 0.0;
  switch (value.type) {
    case VarType::kI2:
    case VarType::kI4: number = value.i; break;
    // True counts as -1, the automation convention for a boolean with all bits set, so true passed
    // for an integer parameter arrives as -1 and not as 1.
    case VarType::kBool: number = value.i ? -1.0 : 0.0; break;
    case VarType::kR8: number = value.d; break;
    case VarType::kBstr:
      if (target == VarType::kBstr) return CallError::kNone;
      if (target == VarType::kBool || !value.s.present || !ParseNumber(value.s.text, number))
        return CallError::kTypeMismatch;
      break;
    case VarType::kEmpty: return CallError::kTypeMismatch;
  }
  AutoValue out;
  out.type = target;
  switch (target) {
    case VarType::kI2:
      if (!RoundToInteger(number, std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max(),
                          out.i))
        return CallError::kOverflow;
      break;
    case VarType::kI4:
      if (!RoundToInteger(number, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(),
                          out.i))
        return CallError::kOverflow;
      break;
    case VarType::kR8: out.d = number; break;
    // The number is tested unrounded, so 0.4 is true although it would round to 0 as an integer.
    case VarType::kBool: out.i = number != 0.0 ? 1 : 0; break;
    case VarType::kBstr:
    case VarType::kEmpty: return CallError::kTypeMismatch;
  }
  // Replaces the whole value only after success; a text that was parsed is dropped with the old
  // value.
  value = std::move(out);
  return CallError::kNone;
}

// On a coercion error bad_argument holds the zero-based index of the argument at fault; for the
// other outcomes it stays -1. The result is written only once a handler has run, so after an error
// the caller should not read it.
CallError InvokeEntry(UKdrxProxy& proxy, int id, std::span<AutoValue> args, AutoValue& result, int& bad_argument) {
  bad_argument = -1;
  const DispatchEntry* entry = FindEntry(id);
  if (!entry) return CallError::kMemberNotFound;
  if (args.size() != entry->param_count) return CallError::kBadParamCount;
  for (std::size_t k = 0; k < args.size(); ++k) {
    // Works on the caller's array, so when the third argument fails the first two are already
    // converted. By-reference arguments are coerced too, since the handler binds directly to the
    // member that belongs to the target type.
    CallError e = Coerce(args[k], entry->params[k].type);
    if (e != CallError::kNone) {
      bad_argument = static_cast<int>(k);
      return e;
    }
  }
  if (!entry->handler) return CallError::kNotImplemented;
  // Clears a mark left from before, so that this call is judged by its own texts only. The mark
  // must then stay until the handler has returned, because CallFrame's destructor reads it to
  // abandon the write scope.
  ResetClientTextCheck();
  result = entry->handler(proxy, args);
  // A text with an unpaired surrogate would be stored as another text: the call was undone and
  // answers that its request is not valid.
  if (ClientTextRefused() && result.type == VarType::kI2) {
    QvsLogPrintfA("Automation: %s refused a text with an unpaired surrogate", entry->name);
    // Only int16 results carry a status that can be replaced; boolean and empty results go back as
    // the handler gave them. The call itself still answers kNone, so the client sees a status and
    // not a call error.
    result = AutoValue::I2(kStatusInvalid);
  }
  ResetClientTextCheck();
  return CallError::kNone;
}

}  // namespace office::automation
