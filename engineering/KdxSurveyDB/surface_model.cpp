/*
 * Stores surface models in two tables of the job database and reads them back through a small
 * object bound to one row. CreateDocument or Load does the binding by setting id_, and Add and
 * GetTriangles refuse to work while id_ is 0. next_seq_ is both the sequence number of the next
 * triangle and the triangle count. The survey document finds, lists and deletes models over the
 * same tables, and deletion unbinds the object it was given.
 */
#include "surface_model.h"

#include "db_sqlite.h"
#include "db_transaction.h"
#include "internal/sqlite_statement.h"
#include "recorder.h"
#include "survey_doc.h"

namespace kdx {

using detail::Statement;

namespace {

sqlite3* HandleOf(const USurveyDoc* doc) {
  UDBSQLite* db = doc ? doc->GetDatabase() : nullptr;
  return db ? db->handle() : nullptr;
}

bool EnsureSurfaceTables(sqlite3* db) {
  return detail::Exec(db,
                      "CREATE TABLE IF NOT EXISTS surface_models(id INTEGER PRIMARY KEY, name TEXT NOT NULL COLLATE "
                      "NOCASE);"
                      "CREATE TABLE IF NOT EXISTS surface_triangles(model INTEGER NOT NULL, seq INTEGER NOT NULL, "
                      "x1 REAL, y1 REAL, z1 REAL, x2 REAL, y2 REAL, z2 REAL, x3 REAL, y3 REAL, z3 REAL, "
                      "PRIMARY KEY(model, seq)) WITHOUT ROWID;");
}

// Lets the reading methods report "nothing stored" for a job that never had a model, without
// creating tables as a side effect of a lookup.
bool HasSurfaceTables(sqlite3* db) {
  Statement stmt(db, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'surface_models'");
  return stmt.Step() && stmt.Int(0) == 1;
}

}  // namespace

bool USurfaceModelDoc::CreateDocument(const std::u16string& name, const UMeshContainer& container) {
  if (container.GetDocument() != doc_) return false;
  sqlite3* db = HandleOf(doc_);
  if (!db || !EnsureSurfaceTables(db)) return false;
  Statement stmt(db, "INSERT INTO surface_models(name) VALUES(?1)");
  stmt.Bind(1, name);
  if (!stmt.Run()) return false;
  // The id column is an INTEGER PRIMARY KEY, so the last rowid is the new model's id. Read it
  // before another insert runs on this connection.
  id_ = sqlite3_last_insert_rowid(db);
  next_seq_ = 0;
  name_ = name;
  return true;
}

bool USurfaceModelDoc::Load(int64_t id) {
  sqlite3* db = HandleOf(doc_);
  if (!db || !HasSurfaceTables(db)) return false;
  // The triangle count becomes next_seq_. Numbering starts at 0 without gaps, so a model with rows
  // 0, 1 and 2 counts 3 and its next triangle gets 3.
  Statement stmt(db,
                 "SELECT name, (SELECT count(*) FROM surface_triangles WHERE model = ?1) FROM surface_models "
                 "WHERE id = ?1");
  stmt.Bind(1, id);
  if (!stmt.Step()) return false;
  id_ = id;
  name_ = stmt.Text(0);
  next_seq_ = stmt.Int(1);
  return true;
}

bool USurfaceModelDoc::Add(const UDBTriangle& triangle, bool, int, bool) {
  sqlite3* db = HandleOf(doc_);
  if (!db || id_ == 0 || triangle.GetModel() != this || triangle.GetDocument() != doc_) return false;
  Statement stmt(db, "INSERT INTO surface_triangles VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
  stmt.Bind(1, id_).Bind(2, next_seq_);
  for (int k = 0; k < 3; ++k) {
    const UDB3DPoint& p = triangle.Corner(k);
    // Parameters 1 and 2 are the model and the sequence number, so corner 0 fills 3 to 5, corner 1
    // fills 6 to 8 and corner 2 fills 9 to 11.
    stmt.Bind(3 + 3 * k, p.x).Bind(4 + 3 * k, p.y).Bind(5 + 3 * k, p.z);
  }
  if (!stmt.Run()) return false;
  // Advanced only after the insert succeeded, so a failed one leaves no gap and the count stays
  // right.
  ++next_seq_;
  return true;
}

bool USurfaceModelDoc::UpdateDTMSettings(bool f1, int mode, const double* values, bool f2, const void* boundary) {
  return CallRecorder::Instance().Call(
             "USurfaceModelDoc::UpdateDTMSettings",
             {RecArg(name_), RecArg(f1), RecArg(mode), RecArg(values), RecArg(f2), RecArg(boundary)}, 1) != 0;
}

bool USurfaceModelDoc::CreateContours() {
  return CallRecorder::Instance().Call("USurfaceModelDoc::CreateContours", {RecArg(name_)}, 1) != 0;
}

int64_t USurfaceModelDoc::GetTriangleCount() const { return next_seq_; }

std::vector<std::array<UDB3DPoint, 3>> USurfaceModelDoc::GetTriangles() const {
  std::vector<std::array<UDB3DPoint, 3>> triangles;
  sqlite3* db = HandleOf(doc_);
  if (!db || id_ == 0) return triangles;
  Statement stmt(db, "SELECT x1, y1, z1, x2, y2, z2, x3, y3, z3 FROM surface_triangles WHERE model = ?1 ORDER BY seq");
  stmt.Bind(1, id_);
  while (stmt.Step()) {
    std::array<UDB3DPoint, 3> t;
    // Columns come in threes per corner: k = 2 reads 6, 7 and 8. The table has no column for w, so
    // it is set to 0.
    for (int k = 0; k < 3; ++k)
      t[static_cast<std::size_t>(k)] = {stmt.Real(3 * k), stmt.Real(3 * k + 1), stmt.Real(3 * k + 2), 0.0};
    triangles.push_back(t);
  }
  return triangles;
}

// ---- the survey document's surface models ----

std::unique_ptr<USurfaceModelDoc> USurveyDoc::GetSurfaceModel(const std::u16string& name) {
  sqlite3* db = HandleOf(this);
  if (!db || !HasSurfaceTables(db)) return nullptr;
  // The name column is NOCASE, so "Site" also finds "SITE". Names are not unique in the table; the
  // lowest id wins.
  Statement stmt(db, "SELECT id FROM surface_models WHERE name = ?1 ORDER BY id LIMIT 1");
  stmt.Bind(1, name);
  if (!stmt.Step()) return nullptr;
  const int64_t id = stmt.Int(0);
  auto model = std::make_unique<USurfaceModelDoc>(this);
  if (!model->Load(id)) return nullptr;
  return model;
}

bool USurveyDoc::DeleteSurfaceModel(USurfaceModelDoc& model) {
  sqlite3* db = HandleOf(this);
  if (!db || model.doc_ != this || model.id_ == 0) return false;
  // Both deletes belong to one transaction, so that a failure of the second does not cost a model
  // its triangles.
  UDBSQLiteTransaction scope(this);
  Statement triangles(db, "DELETE FROM surface_triangles WHERE model = ?1");
  triangles.Bind(1, model.id_);
  Statement row(db, "DELETE FROM surface_models WHERE id = ?1");
  row.Bind(1, model.id_);
  // The change count refers to the last delete, the model's row. Zero means the row was already
  // gone, which counts as failure.
  if (!triangles.Run() || !row.Run() || sqlite3_changes(db) != 1) {
    scope.Abandon();
    return false;
  }
  // Unbinds the caller's object, so a later Add or a second delete through it returns false.
  model.id_ = 0;
  model.next_seq_ = 0;
  return true;
}

UMeshContainer USurveyDoc::GetMeshContainer() { return UMeshContainer(this); }

std::vector<std::u16string> USurveyDoc::GetSurfaceModelNames() const {
  std::vector<std::u16string> names;
  sqlite3* db = HandleOf(this);
  if (!db || !HasSurfaceTables(db)) return names;
  Statement stmt(db, "SELECT name FROM surface_models ORDER BY id");
  while (stmt.Step()) names.push_back(stmt.Text(0));
  return names;
}

}  // namespace kdx
