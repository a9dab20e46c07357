/*
 * Stores a horizontal alignment as one row in alignments plus its intersection points in
 * alignment_hips, and finds the annotation that belongs to it. UDBObject's Load, Save and Delete
 * call the column and children methods here, so the points are written and removed in the same
 * transaction as the row. End chainage, extents and the window test are not stored but computed by
 * building the geometry from the points on each call. Annotation is reached through the links
 * table and recognised by kind, flags and links, not by the link alone.
 */
#include "db_alignment.h"

#include <sqlite3.h>

#include "db_sqlite.h"
#include "db_transaction.h"
#include "internal/sqlite_statement.h"
#include "survey_doc.h"

namespace kdx {

using detail::Statement;

namespace {
// The order here fixes the offsets in BindColumns and ReadColumns: name is f + 3 and start_chain
// is f + 4 in both.
constexpr const char* kAlignmentColumns[] = {"layer", "colour", "flags", "name", "start_chain"};

}  // namespace

bool IsAlignmentAnnotation(USurveyDoc* doc, ObjectId id) {
  switch (GetObjectKind(id)) {
    case ObjectKind::kText: {
      UDBText text(doc);
      return text.Load(id) && IsAlignmentText(text);
    }
    case ObjectKind::kPoint: {
      UDBPoint point(doc);
      // The count covers links that start at the point. The link from the alignment to the point
      // is stored under the alignment's identifier, so it does not count here.
      return point.Load(id) && IsAlignmentTextPoint(point) && point.GetTotalAnnotationLinkageCount() == 0;
    }
    case ObjectKind::kDimension: {
      UDBDimension dimension(doc);
      return dimension.Load(id) && IsNPLine(dimension) && IsAlignmentTextLabel(dimension);
    }
    default:
      return false;
  }
}

const char* UDBAlignment::Table() const { return "alignments"; }
std::span<const char* const> UDBAlignment::Columns() const { return kAlignmentColumns; }

void UDBAlignment::BindColumns(Statement& s, int f) const {
  BindCommon(s, f);
  s.Bind(f + 3, name_).Bind(f + 4, startChain_);
}

void UDBAlignment::ReadColumns(const Statement& s, int f) {
  ReadCommon(s, f);
  name_ = s.Text(f + 3);
  startChain_ = s.Real(f + 4);
}

// Replaces the whole list instead of comparing it with the stored one. The position in hips_
// becomes seq, which LoadChildren sorts by to restore the order. Station equations are left alone
// by a save and go only with the alignment, in DeleteChildren.
bool UDBAlignment::SaveChildren() {
  sqlite3* db = Db();
  Statement clear(db, "DELETE FROM alignment_hips WHERE owner = ?1");
  if (!clear.Bind(1, static_cast<int64_t>(GetId())).Run()) return false;
  Statement insert(db, "INSERT INTO alignment_hips VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
  for (size_t i = 0; i < hips_.size(); ++i) {
    const UWHip& h = hips_[i];
    insert.Reset();
    insert.Bind(1, static_cast<int64_t>(GetId())).Bind(2, static_cast<int64_t>(i)).Bind(3, h.point.x).Bind(4, h.point.y);
    insert.Bind(5, h.radius).Bind(6, h.spiralIn).Bind(7, h.spiralOut).Bind(8, int64_t{h.mode});
    if (!insert.Run()) return false;
  }
  return true;
}

bool UDBAlignment::LoadChildren() {
  Statement stmt(Db(), "SELECT x, y, radius, spiral_in, spiral_out, mode FROM alignment_hips WHERE owner = ?1 ORDER BY seq");
  stmt.Bind(1, static_cast<int64_t>(GetId()));
  hips_.clear();
  while (stmt.Step()) {
    UWHip h;
    h.point = UWPoint{stmt.Real(0), stmt.Real(1), 0.0};
    h.radius = stmt.Real(2);
    h.spiralIn = stmt.Real(3);
    h.spiralOut = stmt.Real(4);
    h.mode = static_cast<uint32_t>(stmt.Int(5));
    hips_.push_back(h);
  }
  return true;
}

bool UDBAlignment::DeleteChildren() {
  Statement hips(Db(), "DELETE FROM alignment_hips WHERE owner = ?1");
  Statement equations(Db(), "DELETE FROM station_equations WHERE alignment_id = ?1");
  return hips.Bind(1, static_cast<int64_t>(GetId())).Run() &&
         equations.Bind(1, static_cast<int64_t>(GetId())).Run();
}

// Two rectangles overlap unless one lies wholly to one side of the other. Touching edges count as
// overlap: extents ending at x = 10 meet a window starting at x = 10, because 10 < 10 is false.
bool UDBAlignment::InWindow(const UWRect& window) const {
  UWRect extents = GetExtents();
  return !(extents.Right() < window.Left() || extents.Left() > window.Right() || extents.Top() < window.Bottom() ||
           extents.Bottom() > window.Top());
}

double UDBAlignment::GetEndChain(bool) const {
  UWAlignment geometry;
  return Convert(geometry) ? geometry.GetEndChain() : startChain_;
}

bool UDBAlignment::Convert(UWAlignment& geometry) const { return geometry.Build(hips_, startChain_); }

UWRect UDBAlignment::GetExtents() const {
  UWAlignment geometry;
  if (!Convert(geometry)) return {};
  return geometry.ConvertToPolyline().GetExtents();
}

void UDBAlignment::GetLinkedObject(std::vector<ObjectId>& list, int) const {
  list.clear();
  const int count = GetTotalAnnotationLinkageCount();
  sqlite3* db = Db();
  if (!db || count == 0) return;
  Statement stmt(db, "SELECT linked_id FROM links WHERE object_id = ?1 ORDER BY linked_id");
  stmt.Bind(1, static_cast<int64_t>(GetId()));
  while (stmt.Step()) list.push_back(static_cast<ObjectId>(stmt.Int(0)));
}

bool UDBAlignment::HasAlignmentText() const {
  std::vector<ObjectId> linked;
  GetLinkedObject(linked);
  for (ObjectId id : linked)
    if (IsAlignmentAnnotation(GetDocument(), id)) return true;
  return false;
}

// The identifiers are collected before the first delete, because deleting an object also removes
// its rows from links. Linked objects that are not annotation stay, and an identifier that yields
// no object is skipped without failing the call.
bool UDBAlignment::DeleteAlignmentTextData(int undo, bool flag) {
  std::vector<ObjectId> linked;
  GetLinkedObject(linked);
  UDBSQLiteTransaction scope(GetDocument());
  for (ObjectId id : linked) {
    if (!IsAlignmentAnnotation(GetDocument(), id)) continue;
    std::unique_ptr<UDBObject> object = GetDocument()->GetDBObject(id);
    if (object && !object->Delete(undo, flag)) {
      // The deletions already made in this loop are undone with the scope, so the annotation is
      // never left half removed.
      scope.Abandon();
      return false;
    }
  }
  return true;
}

// Save has to come first: a new alignment gets its identifier there, and LinkObject refuses to
// link from identifier 0. The first link that fails ends the loop and abandons the saved row as
// well.
bool UDBAlignment::SaveAndLinkObject(const std::vector<ObjectId>& list, int undo, bool f1, bool f2, bool f3) {
  UDBSQLiteTransaction scope(GetDocument());
  bool ok = Save(undo, f1, f2);
  (void)f3;
  for (ObjectId id : list) {
    if (!ok) break;
    ok = LinkObject(id);
  }
  if (!ok) scope.Abandon();
  return ok;
}

}  // namespace kdx
