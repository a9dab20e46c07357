// Points delivered in bulk, imported into the survey document in one transaction.
//
// A bulk import carries up to millions of points, so new points are written through one prepared
// statement with identifiers counted on from the kind's highest, instead of one object save (and
// savepoint) each; the one transaction around all of them undoes everything when a row fails.
// Points that exist already are replaced through their object, as a single save would.
#include <sqlite3.h>

#include <cmath>

#include "db_objects.h"
#include "db_sqlite.h"
#include "db_transaction.h"
#include "internal/sqlite_statement.h"
#include "recorder.h"
#include "survey_doc.h"

namespace kdx {

namespace {

using detail::Statement;

constexpr int64_t kPointLow = int64_t{static_cast<uint32_t>(ObjectKind::kPoint)} << kObjectKindShift;
constexpr int64_t kPointHigh = kPointLow + kObjectSerialMask;

// The highest point identifier in use, or the kind's base when there is none; -1 on failure.
int64_t LastPointId(sqlite3* db) {
  Statement stmt(db, "SELECT max(id) FROM points WHERE id BETWEEN ?1 AND ?2");
  stmt.Bind(1, kPointLow).Bind(2, kPointHigh);
  if (!stmt.ok() || !stmt.Step()) return -1;
  return stmt.IsNull(0) ? kPointLow : stmt.Int(0);
}

}  // namespace

int USurveyDoc::ImportPointFromDataObjects(USurveyView* view, const std::vector<UPointEntryDataObject>& points,
                                           bool replace, bool f2, bool f3, bool f4, bool f5) {
  CallRecorder::Instance().Call(
      "USurveyDoc::ImportPointFromDataObjects",
      {RecArg(view), RecArg(points.size()), RecArg(replace), RecArg(f2), RecArg(f3), RecArg(f4), RecArg(f5)}, 0);
  UDBSQLite* database = GetDatabase();
  if (!database) return -1;
  UDBSQLiteTransaction scope(this);
  sqlite3* db = database->handle();
  const ObjectId layer = GetCurrentLayerId();
  // A new point takes what a new point object holds, on the current layer.
  const UDBPoint fresh(this);
  int64_t last = LastPointId(db);
  Statement find(db, "SELECT id FROM points WHERE number = ?1");
  Statement insert(db,
                   "INSERT INTO points(id, layer, colour, flags, number, x, y, z, code, symbol, point_mark) "
                   "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
  if (last < 0 || !find.ok() || !insert.ok()) {
    scope.Abandon();
    return -1;
  }
  int stored = 0;
  for (const UPointEntryDataObject& entry : points) {
    if (entry.number.IsEmpty()) continue;
    find.Reset();
    find.Bind(1, entry.number.Text());
    const ObjectId existing = find.Step() ? static_cast<ObjectId>(find.Int(0)) : 0;
    if (existing != 0 && !replace) continue;
    if (existing != 0) {
      UDBPoint point(this);
      bool ok = point.Load(existing);
      if (ok) {
        point.SetPosition(entry.x, entry.y);
        point.SetHeight(entry.height);
        point.SetCode(entry.code);
        ok = point.Save(4);
      }
      if (!ok) {
        scope.Abandon();
        return -1;
      }
      ++stored;
      continue;
    }
    if (last >= kPointHigh) {  // the kind's serial numbers are used up
      scope.Abandon();
      return -1;
    }
    insert.Reset();
    insert.Bind(1, last + 1)
        .Bind(2, int64_t{layer})
        .Bind(3, int64_t{fresh.GetColour()})
        .Bind(4, int64_t{fresh.GetFlags()})
        .Bind(5, entry.number.Text())
        .Bind(6, entry.x)
        .Bind(7, entry.y)
        .Bind(8, entry.height)
        .Bind(9, entry.code)
        .Bind(10, int64_t{fresh.GetSymbol()})
        .Bind(11, int64_t{fresh.GetPointMark()});
    if (!insert.Run()) {
      scope.Abandon();
      return -1;
    }
    ++last;
    ++stored;
  }
  if (stored > 0) SetModified(true);
  return stored;
}

}  // namespace kdx
