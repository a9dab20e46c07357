// Roads: the road import (its pieces collected by the object's road importer, the roads built
// at its end) and the road queries, which answer with the same records, so that what a query
// gives can be imported again unchanged.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "alignment.h"
#include "internal/method_helpers.h"
#include "internal/methods.h"
#include "internal/text_field.h"
#include "kdrx_doc.h"
#include "road_data.h"
#include "road_importer.h"
#include "road_records.h"
#include "survey_doc.h"
#include "warc.h"

namespace office::automation::methods {
namespace {

using Importer = kdx::UTervikRoadImporter;

// GetRoadNames without road data.
constexpr std::int16_t kStatusNoRoadData = kStatusNotDeleted;

// The most entries a road list may hold; a longer one is out of range.
constexpr std::int32_t kMaxRoadListEntries = 1'000'000;

// The argument check of a list: the count neither negative nor above the cap, and the string
// holding that many entries (sizes in 64 bits).
template <typename E>
std::int16_t TakeList(const AutoString& list, std::int32_t count, std::vector<E>& entries) {
  if (count < 0) return kStatusBadArgument;
  if (count > kMaxRoadListEntries) return kStatusOutOfRange;
  return TakeEntries(list, count, entries) ? kStatusOk : kStatusBadArgument;
}

// The document step (when asked for) and the importer check: the importer to hand pieces to,
// or null with the status to answer. An import whose job has closed answers "no job".
Importer* ImporterOf(P& proxy, bool document_step, std::int16_t& status) {
  if (document_step) {
    CallFrame frame(proxy, Access::kRead);
    if (!frame.Doc()) {
      status = kStatusNoJob;
      return nullptr;
    }
  }
  if (proxy.RoadImportJobClosed()) {
    status = kStatusNoJob;
    return nullptr;
  }
  status = proxy.RoadImporter() ? kStatusOk : kStatusNotAdded;
  return proxy.RoadImporter();
}

// The document step (when asked for) and the importer check; then `hand` gives the importer its
// piece and the answer is 0.
template <typename Hand>
std::int16_t HandOver(P& proxy, bool document_step, Hand hand) {
  std::int16_t status = kStatusOk;
  Importer* importer = ImporterOf(proxy, document_step, status);
  if (!importer) return status;
  hand(*importer);
  return kStatusOk;
}

kdx::UWPoint PointOf(double x, double y) { return {x, y, 0.0}; }

Importer::HAL_Segment SegmentOf(const CExchangeRoadHalSegment& r) {
  Importer::HAL_Segment s;
  s.type = r.type;
  s.start = PointOf(r.start_x, r.start_y);
  s.end = PointOf(r.end_x, r.end_y);
  s.third = PointOf(r.third_x, r.third_y);
  s.startChain = r.start_chainage;
  s.endChain = r.end_chainage;
  s.startRadius = r.start_radius;
  s.endRadius = r.end_radius;
  s.length = r.length;
  return s;
}

// The segments as the importer takes them: an arc of a wide sweep (a bulge of 0.9 or more) goes
// in as two halves split at its midpoint, each keeping the arc's type, third point and radii.
std::vector<Importer::HAL_Segment> SegmentsOf(const std::vector<CExchangeRoadHalSegment>& entries) {
  std::vector<Importer::HAL_Segment> segments;
  for (const CExchangeRoadHalSegment& entry : entries) {
    Importer::HAL_Segment s = SegmentOf(entry);
    if (s.type == 3) {
      const kdx::UWArc arc(s.start, s.end, s.third, s.startRadius < 0.0 ? 2 : 0);
      if (std::fabs(arc.GetBulgeFactor()) >= 0.9) {
        Importer::HAL_Segment first = s, second = s;
        first.end = second.start = arc.MidPt();
        first.endChain = second.startChain = s.startChain + s.length / 2.0;
        first.length = second.length = s.length / 2.0;
        segments.push_back(first);
        segments.push_back(second);
        continue;
      }
    }
    segments.push_back(s);
  }
  return segments;
}

// A section point with the record's offset, level and the first 14 characters of its label.
kdx::UXSectPt SectionPointOf(kdx::UXSectPt working, const CExchangeRoadXSectionPoint& r) {
  working.SetOffset(r.offset, true);
  working.m_level = r.level;
  working.m_label = ReadField(r.label, 14);
  return working;
}

// Writes `text` and its terminating zero over the start of the caller's string.
void WriteText(AutoString& out, const std::u16string& text) {
  std::copy(text.begin(), text.end(), out.text.begin());
  out.text[text.size()] = u'\0';
}

// The name list of a road query: the names joined by "|", answered with its size in code units
// (terminator included) and written when the caller's string takes it.
void AnswerNameList(const std::vector<std::u16string>& names, AutoString& list, I4& size) {
  std::u16string joined;
  for (std::size_t k = 0; k < names.size(); ++k) {
    if (k) joined += u'|';
    joined += names[k];
  }
  size = static_cast<I4>(joined.size() + 1);
  if (HoldsBytes(list, 2LL * size)) WriteText(list, joined);
}

template <typename R>
void WriteEntries(AutoString& out, std::size_t at, const std::vector<R>& entries) {
  if (!entries.empty()) std::memcpy(out.Bytes() + at, entries.data(), entries.size() * sizeof(R));
}

// The steps that every road query but GetRoadNames begins with: document and road data (both
// -1018), the names present (-1013), then `check` (answers a status, 0 to go on), then the road
// (-1018).
template <typename Check>
std::int16_t FindRoad(CallFrame& frame, const AutoString& road_name, std::initializer_list<const AutoString*> names,
                      std::unique_ptr<kdx::URoadDoc>& road, Check check) {
  kdx::URoadDataContainer* data = frame.Doc() ? frame.Doc()->GetRoadDataContainer() : nullptr;
  if (!data) return kStatusInvalid;
  if (!road_name.present) return kStatusBadArgument;
  for (const AutoString* name : names)
    if (!name->present) return kStatusBadArgument;
  if (const std::int16_t status = check(); status != kStatusOk) return status;
  road = data->GetRoadDoc(TextOf(road_name));
  return road ? kStatusOk : kStatusInvalid;
}

std::int16_t FindRoad(CallFrame& frame, const AutoString& road_name, std::initializer_list<const AutoString*> names,
                      std::unique_ptr<kdx::URoadDoc>& road) {
  return FindRoad(frame, road_name, names, road, [] { return kStatusOk; });
}

// The steps of the alignment queries up to the road string: FindRoad with the header string
// holding a record H, then the string (-1018).
template <typename H>
std::int16_t FindRoadString(CallFrame& frame, const AutoString& road_name, const AutoString& string_name,
                            const AutoString& header, std::unique_ptr<kdx::URoadString>& string) {
  std::unique_ptr<kdx::URoadDoc> road;
  const std::int16_t status = FindRoad(frame, road_name, {&string_name}, road, [&] {
    return HoldsRecord<H>(header) ? kStatusOk : kStatusBadArgument;
  });
  if (status != kStatusOk) return status;
  string = road->GetString(TextOf(string_name));
  return string ? kStatusOk : kStatusInvalid;
}

// Answers the number of records and writes them when there are any and the caller's string
// takes them all.
template <typename R>
void AnswerEntries(const std::vector<R>& records, AutoString& out, I4& count) {
  count = static_cast<I4>(records.size());
  if (count != 0 && HoldsBytes(out, static_cast<long long>(count) * static_cast<long long>(sizeof(R))))
    WriteEntries(out, 0, records);
}

// A name list of one road: its strings or its surfaces.
std::int16_t RoadNameList(P& proxy, const AutoString& road_name, AutoString& list, I4& size,
                          const std::vector<std::u16string>& (kdx::URoadDoc::*names)() const) {
  size = 0;
  CallFrame frame(proxy, Access::kRead);
  std::unique_ptr<kdx::URoadDoc> road;
  if (const std::int16_t status = FindRoad(frame, road_name, {}, road); status != kStatusOk) return status;
  AnswerNameList(((*road).*names)(), list, size);
  return kStatusOk;
}

// A plan alignment as the exchange records: the header all zeros but for its start point, which
// is the first segment's start. An arc's third point is its midpoint, so that the records can be
// imported again as they are.
void ConvertPlanAlignment(const kdx::UWAlignment& plan, CExchangeRoadHalHeader& header,
                          std::vector<CExchangeRoadHalSegment>& segments) {
  header = CExchangeRoadHalHeader{};
  segments.clear();
  kdx::UHorizontalAlignmentBySegments by_segments;
  by_segments.ConvertFromUWAlignment(plan);
  double chain = by_segments.GetStartChain();
  kdx::HAlignmentSegment e;
  for (int k = 0; by_segments.GetNthSegment(k, &e); ++k) {
    CExchangeRoadHalSegment r{};
    r.start_chainage = chain;
    r.end_chainage = chain + e.length;
    r.length = e.length;
    kdx::UWPoint p;
    kdx::UWVector direction;
    if (plan.ComputePoint(r.start_chainage, 0.0, &p, &direction)) r.start_x = p.x, r.start_y = p.y;
    if (plan.ComputePoint(r.end_chainage, 0.0, &p, &direction)) r.end_x = p.x, r.end_y = p.y;
    const double sign = e.IsLeftTurn() ? 1.0 : -1.0;
    if (e.type == 1) {
      r.type = 3;
      r.start_radius = r.end_radius = e.GetRadius1() * sign;
      if (plan.ComputePoint(chain + e.length / 2.0, 0.0, &p, &direction)) r.third_x = p.x, r.third_y = p.y;
    } else if (e.IsSpiral()) {
      r.type = 4;
      if (e.IsExit()) r.start_radius = e.GetRadius1() * sign;
      else r.end_radius = e.GetRadius2() * sign;
    } else {
      r.type = 1;
    }
    segments.push_back(r);
    chain = r.end_chainage;
  }
  if (!segments.empty()) {
    header.start_x = segments.front().start_x;
    header.start_y = segments.front().start_y;
  }
}

// A survey-database alignment: its plan records, its name, and its first point when it loads.
void ConvertDatabaseAlignment(const kdx::URoadAlignment& align, CExchangeRoadHalHeader& header,
                              std::vector<CExchangeRoadHalSegment>& segments) {
  kdx::UWAlignment plan;
  align.Convert(&plan);
  ConvertPlanAlignment(plan, header, segments);
  WriteField(header.name, align.GetName(), 63);
  kdx::UDBPoint point(align.GetDocument());
  if (align.GetIdAt(0) != 0 && point.Load(align.GetIdAt(0))) {
    header.start_x = point.GetPosition().x;
    header.start_y = point.GetPosition().y;
    WriteField(header.start_point, point.GetName(), 63);
  }
}

}  // namespace

// --- the import ------------------------------------------------------------------------------

I2 StartRoadTransaction(P& proxy) {
  proxy.DiscardRoadImport();
  CallFrame frame(proxy, Access::kRead);
  if (!frame.Doc()) return kStatusNoJob;
  proxy.StartRoadImport(std::make_unique<Importer>(frame.Doc()), frame.Job());
  return kStatusOk;
}

I2 EndRoadTransaction(P& proxy) {
  std::int16_t status = kStatusOk;
  Importer* importer = ImporterOf(proxy, true, status);
  if (!importer) return status;
  // The roads go into the job the import was started on, in a transaction of their own.
  if (!importer->CreateRoads()) return kStatusFailed;
  if (!importer->Roads().empty() && proxy.RoadImportJob()) proxy.RoadImportJob()->SetModifiedFlag(true);
  return kStatusOk;
}

I2 AddRoadRoadHAlignmentPart(P& proxy, Io header, I4 count, Io segments) {
  if (!HoldsRecord<CExchangeRoadHalHeader>(header)) return kStatusBadArgument;
  std::vector<CExchangeRoadHalSegment> entries;
  if (const std::int16_t status = TakeList(segments, count, entries); status != kStatusOk) return status;
  return HandOver(proxy, true, [&](Importer& importer) {
    const auto h = RecordIn<CExchangeRoadHalHeader>(header);
    auto alignment = std::make_unique<Importer::HAL_Alignment>();
    alignment->name = ReadField(h.name);
    alignment->startPoint = ReadField(h.start_point);
    alignment->startX = h.start_x;
    alignment->startY = h.start_y;
    alignment->segments = SegmentsOf(entries);
    importer.AddHorizontalAlignment(std::move(alignment));
  });
}

I2 AddRoadRoadVAlignmentPart(P& proxy, Io header, I4 count, Io points) {
  if (!HoldsRecord<CExchangeRoadName>(header)) return kStatusBadArgument;
  std::vector<CExchangeRoadValSegment> entries;
  if (const std::int16_t status = TakeList(points, count, entries); status != kStatusOk) return status;
  return HandOver(proxy, true, [&](Importer& importer) {
    auto alignment = std::make_unique<Importer::VAL_Alignment>();
    alignment->name = ReadField(RecordIn<CExchangeRoadName>(header).name);
    for (const CExchangeRoadValSegment& entry : entries) {
      kdx::UVIP vip;
      vip.SetPegChain(entry.chainage, true);
      vip.m_level = entry.level;
      vip.SetLength(entry.curve_length, true);
      alignment->vips.push_back(vip);
    }
    importer.AddVerticalAlignment(std::move(alignment));
  });
}

I2 AddRoadString(P& proxy, Io record) {
  if (!HoldsRecord<CExchangeRoadString>(record)) return kStatusBadArgument;
  return HandOver(proxy, true, [&](Importer& importer) {
    const auto r = RecordIn<CExchangeRoadString>(record);
    importer.AddRoadString({ReadField(r.name), {ReadField(r.first_reference)}, {ReadField(r.second_reference)}});
  });
}

I2 AddRoadStringSet(P& proxy, Io header, I4 count, Io names) {
  if (!HoldsRecord<CExchangeRoadName>(header)) return kStatusBadArgument;
  std::vector<CExchangeRoadName> entries;
  if (const std::int16_t status = TakeList(names, count, entries); status != kStatusOk) return status;
  return HandOver(proxy, true, [&](Importer& importer) {
    std::vector<std::u16string> list;
    for (const CExchangeRoadName& entry : entries) list.push_back(ReadField(entry.name));
    importer.AddRoadStringSet(ReadField(RecordIn<CExchangeRoadName>(header).name), list);
  });
}

I2 StartXSectionSet(P& proxy, Io header) {
  if (!HoldsRecord<CExchangeRoadName>(header)) return kStatusBadArgument;
  return HandOver(proxy, true, [&](Importer& importer) {
    importer.CreateXSectSet(ReadField(RecordIn<CExchangeRoadName>(header).name));
  });
}

I2 AddRoadXSection(P& proxy, double chainage, I4 count, Io points) {
  std::vector<CExchangeRoadXSectionPoint> entries;
  if (const std::int16_t status = TakeList(points, count, entries); status != kStatusOk) return status;
  return HandOver(proxy, false, [&](Importer& importer) {
    auto section = std::make_unique<kdx::UXSect>(256);
    section->SetChainage(chainage, true);
    kdx::UXSectPt working;
    working.SetFlag(1, true);
    for (const CExchangeRoadXSectionPoint& entry : entries) section->AddPt(SectionPointOf(working, entry));
    importer.AddXSection(std::move(section));
  });
}

I2 EndXSectionSet(P& proxy) {
  return HandOver(proxy, true, [&](Importer& importer) {
    importer.SaveXSectSet();
  });
}

I2 AddRoad(P& proxy, Io record) {
  if (!HoldsRecord<CExchangeRoad>(record)) return kStatusBadArgument;
  return HandOver(proxy, true, [&](Importer& importer) {
    const auto r = RecordIn<CExchangeRoad>(record);
    auto elements = std::make_unique<Importer::RD_Elements>();
    elements->element = {ReadField(r.name[0]), ReadField(r.name[3]), ReadField(r.name[4]),
                         ReadField(r.name[1]), ReadField(r.name[2]), std::u16string()};
    importer.AddRoadElements(std::move(elements));
  });
}

I2 AddRoadTemplate(P& proxy, Io name, I4 count, Io points) {
  if (!name.present) return kStatusBadArgument;
  std::vector<CExchangeRoadXSectionPoint> entries;
  if (const std::int16_t status = TakeList(points, count, entries); status != kStatusOk) return status;
  return HandOver(proxy, false, [&](Importer& importer) {
    auto road_template = std::make_unique<Importer::RD_Template>();
    road_template->name = TextOf(name);
    const kdx::UXSectPt working;
    for (const CExchangeRoadXSectionPoint& entry : entries)
      road_template->points.push_back(SectionPointOf(working, entry));
    importer.AddTemplate(std::move(road_template));
  });
}

I2 StartTemplateXSectionSet(P& proxy, Io header) {
  if (!HoldsRecord<CExchangeRoadName>(header)) return kStatusBadArgument;
  return HandOver(proxy, true, [&](Importer& importer) {
    importer.CreateTemplateXSectSet(ReadField(RecordIn<CExchangeRoadName>(header).name));
  });
}

I2 AddTemplateXSection(P& proxy, double /*not read*/, Io record) {
  if (!HoldsRecord<CExchangeRoadTemplateXSection>(record)) return kStatusBadArgument;
  return HandOver(proxy, true, [&](Importer& importer) {
    const auto r = RecordIn<CExchangeRoadTemplateXSection>(record);
    importer.AddTemplateXSection(std::make_unique<Importer::RD_TemplateXSect>(
        Importer::RD_TemplateXSect{r.chainage, ReadField(r.first_name), ReadField(r.second_name)}));
  });
}

I2 EndTemplateXSectionSet(P& proxy) {
  return HandOver(proxy, true, [&](Importer& importer) {
    importer.SaveTemplateXSectSet();
  });
}

I2 DeleteRoad(P& proxy, Io name) {
  if (!name.present) return kStatusBadArgument;
  CallFrame frame(proxy);
  if (!frame.Doc()) return kStatusNoJob;
  kdx::URoadDataContainer* data = frame.Doc()->GetRoadDataContainer();
  const std::u16string road = TextOf(name);
  if (!data || !data->GetRoadDoc(road) || !data->DeleteRoad(road)) return kStatusNotDeleted;
  frame.Changed();
  return kStatusOk;
}

// --- the queries -----------------------------------------------------------------------------

I2 GetRoadNames(P& proxy, Io list, I4& size) {
  size = 0;
  CallFrame frame(proxy, Access::kRead);
  if (!frame.Doc()) return kStatusNoJob;
  kdx::URoadDataContainer* data = frame.Doc()->GetRoadDataContainer();
  if (!data) return kStatusNoRoadData;
  AnswerNameList(data->GetRoadNames(), list, size);
  return kStatusOk;
}

I2 GetRoadStringSet(P& proxy, Io road_name, Io list, I4& size) {
  return RoadNameList(proxy, road_name, list, size, &kdx::URoadDoc::GetStringList);
}

I2 GetRoadSurfaces(P& proxy, Io road_name, Io list, I4& size) {
  return RoadNameList(proxy, road_name, list, size, &kdx::URoadDoc::GetSurfaceList);
}

I2 GetRoadStringHAlignment(P& proxy, Io road_name, Io string_name, Io header, Io segments, I4& count) {
  count = 0;
  CallFrame frame(proxy, Access::kRead);
  std::unique_ptr<kdx::URoadString> string;
  if (const std::int16_t status = FindRoadString<CExchangeRoadHalHeader>(frame, road_name, string_name, header, string);
      status != kStatusOk)
    return status;
  CExchangeRoadHalHeader h{};
  std::vector<CExchangeRoadHalSegment> records;
  if (const kdx::URoadAlignment* align = string->GetAlign(false)) ConvertDatabaseAlignment(*align, h, records);
  else if (const kdx::UWAlignment* plan = string->GetPlanInfo()) ConvertPlanAlignment(*plan, h, records);
  WriteBack(header, h);
  AnswerEntries(records, segments, count);
  return kStatusOk;
}

I2 GetRoadStringVAlignment(P& proxy, Io road_name, Io string_name, Io header, Io points, I4& count) {
  count = 0;
  CallFrame frame(proxy, Access::kRead);
  std::unique_ptr<kdx::URoadString> string;
  if (const std::int16_t status = FindRoadString<CExchangeRoadName>(frame, road_name, string_name, header, string);
      status != kStatusOk)
    return status;
  CExchangeRoadName h{};
  std::vector<CExchangeRoadValSegment> records;
  if (const kdx::URoadVCBlock* block = string->GetVCBlock()) {
    WriteField(h.name, block->GetString()->GetName(), 63);
    for (int k = 0; k < block->GetSize(); ++k) {
      const kdx::UVIP& vip = block->GetElement(k);
      records.push_back({vip.GetPegChain(true), vip.m_level, vip.GetLength(true)});
    }
  }
  WriteBack(header, h);
  AnswerEntries(records, points, count);
  return kStatusOk;
}

I2 GetRoadSurfaceXSectionCount(P& proxy, Io road_name, Io surface_name, I4& count) {
  count = 0;
  CallFrame frame(proxy, Access::kRead);
  std::unique_ptr<kdx::URoadDoc> road;
  if (const std::int16_t status = FindRoad(frame, road_name, {&surface_name}, road); status != kStatusOk)
    return status;
  const auto surface = road->GetSurface(TextOf(surface_name));
  if (!surface) return kStatusInvalid;
  count = surface->GetCount();
  return kStatusOk;
}

I2 GetRoadSurfaceNthXSection(P& proxy, Io road_name, Io surface_name, I4 index, Io section, I4& count) {
  // Unlike the other queries this one leaves the caller's count as it was when it fails.
  CallFrame frame(proxy, Access::kRead);
  std::unique_ptr<kdx::URoadDoc> road;
  if (const std::int16_t status = FindRoad(frame, road_name, {&surface_name}, road); status != kStatusOk)
    return status;
  const auto surface = road->GetSurface(TextOf(surface_name));
  if (!surface) return kStatusInvalid;
  const int n = surface->GetCount();
  if (index < 0 || index >= n) return kStatusInvalid;
  const int steps = index - surface->GetCurrentPos();
  for (int k = 0; k < std::abs(steps); ++k) {
    if (steps > 0) surface->NextXSect();
    else surface->PrevXSect();
  }

  kdx::UXSect read(256);
  surface->ReadXSect(read);
  const int k = read.GetCount();
  count = k;
  const long long bytes = static_cast<long long>(kXSectionHeaderBytes) + k * static_cast<long long>(sizeof(CExchangeRoadXSectionPoint));
  if (HoldsBytes(section, bytes)) {
    const double chainage = read.GetChainage(true);
    std::memcpy(section.Bytes(), &chainage, sizeof chainage);
    std::vector<CExchangeRoadXSectionPoint> records;
    for (int j = 0; j < k; ++j) {
      const kdx::UXSectPt& p = read.Element(read.GetStart() + j);
      CExchangeRoadXSectionPoint r{};
      r.offset = p.GetOffset(true);
      r.level = p.m_level;
      WriteField(r.label, p.m_label, 63);
      records.push_back(r);
    }
    WriteEntries(section, kXSectionHeaderBytes, records);
  }
  return kStatusOk;
}

}  // namespace office::automation::methods
