// The job's self-description: the preview picture of the survey, stored as "Preview Thumbnails"
// beside "Job Details" and "Diary Records" in the storage "MiscellaneousData", and the preview
// file "preview<n>.prv" that carries a copy of that storage into a job archive.
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <unordered_map>

#include "db_sqlite.h"
#include "files.h"
#include "job_doc_util.h"
#include "job_paths.h"
#include "kdrx_doc.h"
#include "kdx_settings.h"
#include "survey1_options.h"
#include "survey_doc.h"
#include "utf.h"

namespace office {
namespace fs = std::filesystem;
namespace stg = platform::storage;

namespace {

// Side of the square picture in pixels. The size of the pixel buffer, the scale in ToPixel, the
// row arithmetic in Plot and the step cap in Line all follow from it.
constexpr int kPreviewSize = 320;
constexpr uint32_t kPreviewInk = 0xFFFFFFFFu;
constexpr uint32_t kPreviewBackground = 0xFF000000u;
constexpr char16_t kPreviewStream[] = u"Preview Thumbnails";
// Both the stored preview and the preview file reach their storage through this one entry index,
// so they work on the same sub-document.
constexpr int kMiscellaneousEntry = 42;

struct Point2 {
  double x, y;
};

// The survey's points and lines, read from the job database.
struct SurveyShapes {
  // Keyed by id because a line names its two ends by point id, while polylines already hold
  // resolved positions.
  std::unordered_map<int64_t, Point2> points;
  std::vector<std::pair<int64_t, int64_t>> lines;
  std::vector<std::vector<Point2>> polylines;
};

// Each query stands alone: one that cannot be prepared leaves its part empty and the others still
// run. A failed prepare sets the statement to null, which sqlite3_finalize accepts.
SurveyShapes ReadShapes(sqlite3* db) {
  SurveyShapes shapes;
  if (!db) return shapes;
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT id, x, y FROM points", -1, &st, nullptr) == SQLITE_OK)
    while (sqlite3_step(st) == SQLITE_ROW)
      shapes.points[sqlite3_column_int64(st, 0)] = {sqlite3_column_double(st, 1), sqlite3_column_double(st, 2)};
  sqlite3_finalize(st);
  if (sqlite3_prepare_v2(db, "SELECT start_id, end_id FROM lines", -1, &st, nullptr) == SQLITE_OK)
    while (sqlite3_step(st) == SQLITE_ROW) shapes.lines.emplace_back(sqlite3_column_int64(st, 0), sqlite3_column_int64(st, 1));
  sqlite3_finalize(st);
  // Vertices either name a point or carry their own position.
  if (sqlite3_prepare_v2(db,
                         "SELECT v.owner, coalesce(p.x, v.x), coalesce(p.y, v.y) FROM vertices v "
                         "LEFT JOIN points p ON p.id = v.point_id ORDER BY v.owner, v.seq",
                         -1, &st, nullptr) == SQLITE_OK) {
    int64_t owner = std::numeric_limits<int64_t>::min();
    while (sqlite3_step(st) == SQLITE_ROW) {
      // A vertex with neither a known point nor a position of its own yields NULL, which would be
      // read as 0.0 and stretch the extents to the origin. Skipping it joins its neighbours
      // directly.
      if (sqlite3_column_type(st, 1) == SQLITE_NULL || sqlite3_column_type(st, 2) == SQLITE_NULL) continue;
      // The rows come sorted by owner, so a change of owner starts a new polyline: owners 7, 7, 9
      // give one of two vertices and one of a single vertex.
      if (sqlite3_column_int64(st, 0) != owner) {
        owner = sqlite3_column_int64(st, 0);
        shapes.polylines.emplace_back();
      }
      shapes.polylines.back().push_back({sqlite3_column_double(st, 1), sqlite3_column_double(st, 2)});
    }
  }
  sqlite3_finalize(st);
  return shapes;
}

// Maps world positions into the picture: the square window of half-size `half` around `centre`,
// with north up.
class Canvas {
 public:
  // Keeps a reference, so the bitmap must outlive the canvas, and its pixels must already be
  // sized, since Plot writes by index without growing them.
  Canvas(kdx::UBitmap& bitmap, Point2 centre, double half) : bitmap_(bitmap), centre_(centre), half_(half) {}

  void Dot(Point2 p) { Plot(ToPixel(p)); }

  void Line(Point2 a, Point2 b) {
    const Point2 pa = ToPixel(a), pb = ToPixel(b);
    // One step per pixel along the longer axis leaves no gaps: a span of 10 by 4 pixels takes 10
    // steps and plots 11 positions. The cap, 1280 steps, bounds the loop for far-off ends.
    const double steps = std::min(4.0 * kPreviewSize, std::ceil(std::max(std::fabs(pb.x - pa.x), std::fabs(pb.y - pa.y))));
    for (int i = 0; i <= static_cast<int>(steps); ++i) {
      // Both ends on the same position give zero steps; the loop then plots once, and this avoids
      // dividing by zero.
      const double t = steps > 0 ? i / steps : 0.0;
      Plot({pa.x + (pb.x - pa.x) * t, pa.y + (pb.y - pa.y) * t});
    }
  }

 private:
  Point2 ToPixel(Point2 p) const {
    // With half 50 the scale is 319 / 100 = 3.19, so the window's left edge falls on pixel 0 and
    // its right edge on 319. A window of no size gets scale 0, which puts a lone point at pixel
    // (0, 0).
    const double scale = half_ > 0 ? (kPreviewSize - 1) / (2 * half_) : 0.0;
    return {(p.x - (centre_.x - half_)) * scale, (centre_.y + half_ - p.y) * scale};
  }
  void Plot(Point2 pixel) {
    // Written as a negated range test so that a NaN coordinate is rejected too, before the casts
    // to an index.
    if (!(pixel.x >= 0 && pixel.y >= 0 && pixel.x < kPreviewSize && pixel.y < kPreviewSize)) return;
    bitmap_.pixels[static_cast<size_t>(pixel.y) * kPreviewSize + static_cast<size_t>(pixel.x)] = kPreviewInk;
  }

  kdx::UBitmap& bitmap_;
  Point2 centre_;
  double half_;
};

}  // namespace

std::unique_ptr<kdx::UBitmap> KdrxDoc::MakePreviewBitmap() {
  if (!m_pSurveyDoc) return nullptr;
  auto bitmap = std::make_unique<kdx::UBitmap>();
  bitmap->width = bitmap->height = kPreviewSize;
  bitmap->pixels.assign(static_cast<size_t>(kPreviewSize) * kPreviewSize, kPreviewBackground);
  const SurveyShapes shapes = ReadShapes(m_pSQLiteDatabase && m_pSQLiteDatabase->isOpen() ? m_pSQLiteDatabase->handle() : nullptr);
  // The extents of everything drawn, squared around their centre.
  double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
  auto extend = [&](Point2 p) {
    minX = std::min(minX, p.x), maxX = std::max(maxX, p.x);
    minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
  };
  for (const auto& [id, p] : shapes.points) extend(p);
  for (const auto& polyline : shapes.polylines)
    for (const Point2& p : polyline) extend(p);
  // With no position taken in, the minimum is still +infinity and the maximum -infinity, so the
  // test fails. A single point passes, with both equal.
  if (!(minX <= maxX)) return bitmap;  // nothing to draw: black
  const double width = maxX - minX, height = maxY - minY;
  // The larger side sets the window so that proportions are kept: extents of 100 by 40 give a
  // window of 100 by 100, with 30 units left empty above and below.
  const double size = std::isnan(height) || width > height ? width : height;
  Canvas canvas(*bitmap, {(minX + maxX) / 2, (minY + maxY) / 2}, size / 2);
  for (const auto& [start, end] : shapes.lines) {
    const auto a = shapes.points.find(start), b = shapes.points.find(end);
    // A line whose start or end id is not among the points is left out.
    if (a != shapes.points.end() && b != shapes.points.end()) canvas.Line(a->second, b->second);
  }
  // Starting at 1 means a polyline of one vertex draws nothing, though it has counted in the
  // extents.
  for (const auto& polyline : shapes.polylines)
    for (size_t i = 1; i < polyline.size(); ++i) canvas.Line(polyline[i - 1], polyline[i]);
  for (const auto& [id, p] : shapes.points) canvas.Dot(p);
  return bitmap;
}

// Needs the entry to hold a storage, so SaveStorageSafely calls it after SaveAllDocuments and
// before the root is committed. That save goes on even when this returns false.
bool KdrxDoc::SavePreviewBitmap(const kdx::UBitmap& bitmap) {
  JobTableDoc* misc = GetEntry(kMiscellaneousEntry);
  return misc && misc->GetStorage() && kdx::SaveBitmapToStorage(*misc->GetStorage(), kPreviewStream, bitmap, 0);
}

// The path is filled in only on success; on every failure it stays empty.
bool KdrxDoc::MakePreviewFile(std::u16string& path) {
  path.clear();
  JobTableDoc* misc = GetEntry(kMiscellaneousEntry);
  if (!misc || !misc->GetStorage()) return false;
  const fs::path folder = jobpaths::Posix(PrivateTempFolder());
  if (folder.empty()) return false;
  // The first free name, taken by creating it exclusively, so that two programs saving at the
  // same time never share one; only when none is free, the first whose file can be deleted.
  std::u16string chosen;
  // The first pass only creates: with preview0 and preview1 present it takes preview2. The second
  // pass runs only if all 1000 names failed, and deletes before it creates.
  for (int pass = 0; pass < 2 && chosen.empty(); ++pass) {
    for (int n = 0; n < 1000 && chosen.empty(); ++n) {
      const std::u16string candidate = platform::text::U16((folder / ("preview" + std::to_string(n) + ".prv")).string());
      if (pass == 1 && platform::files::DeleteFile(candidate) != platform::kErrorSuccess) continue;
      if (platform::files::OpenFile(candidate, platform::files::kGenericWrite, platform::files::kShareAll,
                                    platform::files::Disposition::kCreateNew))
        chosen = candidate;
    }
  }
  kdxutils::UStorage file;
  if (!file.CreateFileW(chosen)) {
    platform::files::DeleteFile(chosen);
    return false;
  }
  stg::StoragePtr copy;
  if (file.GetStorage()->CreateStorage(kMiscellaneousStorage, stg::STGM_CREATE | stg::STGM_SHARE_EXCLUSIVE | stg::STGM_READWRITE,
                                       &copy) != stg::S_OK ||
      misc->GetStorage()->CopyTo(*copy) != stg::S_OK || copy->Commit(stg::STGC_DEFAULT) != stg::S_OK) {
    // The sub-storage is let go before its file is closed, and the file is closed before it is
    // deleted.
    copy.reset();
    file.CloseFile();
    platform::files::DeleteFile(chosen);
    return false;
  }
  copy.reset();
  // The inner storage was committed into the file above; this outer commit is what writes it to
  // disk, so the order matters.
  const bool committed = file.Commit();
  file.CloseFile();
  if (!committed) {
    platform::files::DeleteFile(chosen);
    return false;
  }
  path = chosen;
  return true;
}

bool KdrxDoc::ExportDataXmlToTemp(bool first, bool second, std::u16string& path) {
  path.clear();
  kdx::USurveyDoc* survey = GetSurveyDocument();
  const std::u16string folder = kdx::GetTempDir(true);
  if (!survey || folder.empty()) return false;
  // "HalcyraOfficeData.xml", or with a number before the extension when that name is held.
  for (int n = -1; n < 1000 && path.empty(); ++n) {
    const std::u16string candidate =
        folder + u"HalcyraOfficeData" + (n < 0 ? u"" : platform::text::U16(std::to_string(n))) + u".xml";
    // An earlier export under this name is deleted and its name reused; the number goes up only
    // when the delete fails.
    if (!jobpaths::Exists(candidate) || platform::files::DeleteFile(candidate) == 0) path = candidate;
  }
  if (path.empty()) return false;
  std::u16string message;
  if (kdx::USurvey1Options::ExportHalcyraOfficeXML(survey, path, first, second, message)) return true;
  // A failed export may leave a partial file, so it is removed and the path cleared.
  platform::files::DeleteFile(path);
  path.clear();
  return false;
}

}  // namespace office
