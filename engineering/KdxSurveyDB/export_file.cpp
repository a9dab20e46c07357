/*
 * Builds the whole export in memory, then writes it to a temporary file and renames that over the
 * target. Each walks one object type across the job and hands its objects to a lambda, which adds
 * a line to the shared body and raises the shared record count. The trailer comes last because it
 * carries that count.
 */
#include "export_file.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "db_objects.h"
#include "db_sqlite.h"
#include "paths.h"
#include "survey_doc.h"
#include "utf.h"

namespace kdx {

namespace {

// Blanking after the conversion is sound because in UTF-8 the bytes of these three characters do
// not occur inside a multibyte sequence.
std::string Field(std::u16string_view text) {
  std::string out = platform::text::U8(text);
  for (char& c : out)
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  return out;
}

// NaN marks a missing value, such as the height of a point that has none. Seventeen digits let a
// double be read back exactly: 0.1 gives 0.10000000000000001.
std::string Num(double v) {
  if (std::isnan(v)) return "-";
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.17g", v);
  return buffer;
}

template <typename T, typename Write>
void Each(USurveyDoc& doc, Write write) {
  T object(&doc);
  if (!object.Enumerate(UWRect{}, kEnumWholeJob | kEnumAllLayers)) return;
  while (object.Next() != 0) write(object);
}

}  // namespace

bool WriteExportFile(USurveyDoc& doc, const std::u16string& path, const std::u16string& format) {
  if (!doc.GetDatabase()) return false;
  std::string body;
  int records = 0;
  auto line = [&](const std::string& text) {
    body += text + "\n";
    ++records;
  };
  // A point that does not load gives an empty field, so a line record still has its three fields.
  auto number = [&](ObjectId id) {
    UDBPoint p(&doc);
    return p.Load(id) ? Field(p.GetName()) : std::string();
  };
  Each<UDBLayer>(doc, [&](UDBLayer& l) { line("layer\t" + std::to_string(l.GetId()) + "\t" + Field(l.GetName())); });
  Each<UDBPoint>(doc, [&](UDBPoint& p) {
    UWPoint at = p.GetPosition();
    line("point\t" + Field(p.GetName()) + "\t" + Num(at.x) + "\t" + Num(at.y) + "\t" + Num(p.GetHeight()));
  });
  Each<UDBLine>(doc, [&](UDBLine& l) { line("line\t" + number(l.GetStartPoint()) + "\t" + number(l.GetEndPoint())); });
  auto polyline = [&](UDBPolyLine& p) {
    line("polyline\t" + std::to_string(static_cast<int>(p.GetKind())) + "\t" + Field(p.GetName()) + "\t" +
         std::to_string(p.GetCount()));
  };
  Each<UDBPolyLine>(doc, polyline);
  Each<UDBPolygon>(doc, polyline);
  Each<UDBText>(doc, [&](UDBText& t) {
    line("text\t" + Num(t.GetInsertPoint().x) + "\t" + Num(t.GetInsertPoint().y) + "\t" + Field(t.GetText()));
  });
  // Two layers and three points make five records, so the trailer reads "end", a tab and 5.
  std::string text = "HALCYRA-EXPORT\t" + Field(format) + "\t1\n" + body + "end\t" + std::to_string(records) + "\n";

  // Written beside the target and renamed over it.
  std::filesystem::path target(platform::paths::ToPosixPath(path));
  std::filesystem::path temp = target;
  temp += ".part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    // After the flush a failed open or write shows here, before the rename could put a partial
    // file over an existing target.
    if (!out) {
      std::error_code ec;
      std::filesystem::remove(temp, ec);
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temp, target, ec);
  if (!ec) return true;
  std::filesystem::remove(temp, ec);
  return false;
}

}  // namespace kdx
