/*
 * Keeps survey objects as rows of SQLite tables. UDBObject builds its SELECT, INSERT and UPDATE
 * from the table name and column list a class supplies, and leaves the values to that class's
 * BindColumns and ReadColumns; dependent rows such as vertices go through the children methods.
 * Save and Delete run their statements in one transaction, so an object and its children change
 * together. Identifier 0 means not yet saved, and the kind is part of the identifier, so queries
 * can select a kind by range. Enumerate collects identifiers, which Next then loads one by one
 * into the same object.
 */
#include "db_objects.h"

#include <sqlite3.h>

#include <algorithm>
#include <string>

#include "db_sqlite.h"
#include "db_transaction.h"
#include "internal/sqlite_statement.h"
#include "survey_doc.h"

namespace kdx {

using detail::Statement;

namespace {

// The identifiers of one kind lie in [kind << 26, (kind + 1) << 26).
int64_t KindLow(ObjectKind kind) { return static_cast<int64_t>(MakeObjectId(kind, 0)); }
// The last identifier of the kind, itself included, to suit SQL's BETWEEN. For a kind numbered 1
// the range is 67108864 to 134217727.
int64_t KindHigh(ObjectKind kind) { return KindLow(kind) + kObjectSerialMask; }

// The statement passed in must use ?1 for the argument and ?2 and ?3 for the bounds of the kind.
// The bounds matter for vertices, where polylines and polygons are both owners.
std::vector<ObjectId> Ids(sqlite3* db, const std::string& sql, ObjectId arg, ObjectKind kind) {
  std::vector<ObjectId> ids;
  Statement stmt(db, sql);
  stmt.Bind(1, static_cast<int64_t>(arg)).Bind(2, KindLow(kind)).Bind(3, KindHigh(kind));
  while (stmt.Step()) ids.push_back(static_cast<ObjectId>(stmt.Int(0)));
  return ids;
}

}  // namespace

// ---- UDBObject ----

UDBObject::UDBObject(USurveyDoc* doc, ObjectId id) : doc_(doc), id_(id) {}
UDBObject::~UDBObject() = default;

// Null without a document or an open database. The public methods test this before they prepare a
// statement.
sqlite3* UDBObject::Db() const {
  UDBSQLite* db = doc_ ? doc_->GetDatabase() : nullptr;
  return db ? db->handle() : nullptr;
}

// Reads the row and then the children into this object, replacing what it held. An identifier of
// another kind is refused before any query is made.
bool UDBObject::Load(ObjectId id) {
  sqlite3* db = Db();
  if (!db || id == 0 || GetObjectKind(id) != GetKind()) return false;
  std::string sql = "SELECT ";
  for (const char* column : Columns()) sql += std::string(column) + ", ";
  // Drops the comma and space after the last column name.
  sql.resize(sql.size() - 2);
  sql += std::string(" FROM ") + Table() + " WHERE id = ?1";
  Statement stmt(db, sql);
  stmt.Bind(1, static_cast<int64_t>(id));
  if (!stmt.Step()) return false;
  ObjectId previous = id_;
  // The identifier is set before the children are read, because LoadChildren selects its rows by
  // GetId(). It is put back when they cannot be read.
  id_ = id;
  ReadColumns(stmt, 0);
  if (!LoadChildren()) {
    id_ = previous;
    return false;
  }
  return true;
}

// Gives one more than the highest identifier of this kind in the table, so gaps are not filled,
// but the number of a deleted last object is given out again. That is one reason why Delete must
// also clear links and extended data: a new object would otherwise inherit them.
ObjectId UDBObject::NextFreeId() const {
  Statement stmt(Db(), std::string("SELECT max(id) FROM ") + Table() + " WHERE id BETWEEN ?1 AND ?2");
  stmt.Bind(1, KindLow(GetKind())).Bind(2, KindHigh(GetKind()));
  // max() returns one row even when nothing matches, with NULL in it, hence the test for null. The
  // first object of a kind then gets serial number 1, and serial 0 is not used.
  int64_t last = stmt.Step() && !stmt.IsNull(0) ? stmt.Int(0) : KindLow(GetKind());
  if (last >= KindHigh(GetKind())) return 0;  // the kind's 26-bit serial numbers are used up
  return static_cast<ObjectId>(last + 1);
}

// Parameter ?1 is the identifier and column i is ?(i + 2). For lines, with seven columns, the
// values run from ?1 to ?8. It relies on Save having checked the database and begun the
// transaction.
bool UDBObject::Insert() {
  ObjectId id = NextFreeId();
  if (id == 0) return false;
  auto columns = Columns();
  std::string sql = std::string("INSERT INTO ") + Table() + "(id";
  std::string values = "?1";
  for (size_t i = 0; i < columns.size(); ++i) {
    sql += std::string(", ") + columns[i];
    values += ", ?" + std::to_string(i + 2);
  }
  sql += ") VALUES(" + values + ")";
  Statement stmt(Db(), sql);
  stmt.Bind(1, static_cast<int64_t>(id));
  BindColumns(stmt, 2);
  if (!stmt.Run()) return false;
  // Set only after the row is in, but before Save calls SaveChildren, which needs the identifier
  // as the owner of its rows.
  id_ = id;
  return true;
}

bool UDBObject::Update() {
  auto columns = Columns();
  std::string sql = std::string("UPDATE ") + Table() + " SET ";
  for (size_t i = 0; i < columns.size(); ++i)
    sql += std::string(i ? ", " : "") + columns[i] + " = ?" + std::to_string(i + 2);
  sql += " WHERE id = ?1";
  Statement stmt(Db(), sql);
  stmt.Bind(1, static_cast<int64_t>(id_));
  BindColumns(stmt, 2);
  // SQLite counts a matched row as changed even when its values stay the same, so a count of 0
  // means that the row no longer exists.
  return stmt.Run() && sqlite3_changes(Db()) == 1;
}

// Identifier 0 inserts a new row, any other updates the existing one. The three arguments are
// accepted and not used.
bool UDBObject::Save(int, bool, bool) {
  UDBSQLite* db = doc_ ? doc_->GetDatabase() : nullptr;
  if (!db || !db->BeginTransaction()) return false;
  ObjectId before = id_;
  bool ok = (id_ == 0 ? Insert() : Update()) && SaveChildren();
  // A failed step undoes the rows written before it (savepoint or transaction).
  ok = db->EndTransaction(ok) && ok;
  if (!ok) {
    // Insert may have set a new identifier whose row has just been rolled back. Going back to 0
    // makes the next Save insert again instead of updating a row that is not there.
    id_ = before;
    return false;
  }
  doc_->SetModified(true);
  return true;
}

// Removes the row, then the rows that refer to it, then what the class itself owns. A failure at
// any step, including a refusal by DeleteChildren, rolls back the whole deletion.
bool UDBObject::Delete(int, bool) {
  UDBSQLite* database = doc_ ? doc_->GetDatabase() : nullptr;
  if (!database || id_ == 0 || !database->BeginTransaction()) return false;
  sqlite3* db = database->handle();
  Statement row(db, std::string("DELETE FROM ") + Table() + " WHERE id = ?1");
  // Deleting an object whose row is already gone is a failure, not a silent success.
  bool ok = row.Bind(1, static_cast<int64_t>(id_)).Run() && sqlite3_changes(db) == 1;
  // These run for every kind; for an object without vertices the first one simply matches nothing.
  // Links are removed in both directions, so no other object keeps a link to the deleted
  // identifier.
  const char* dependents[] = {
      "DELETE FROM vertices WHERE owner = ?1",
      "DELETE FROM extended_data WHERE object_id = ?1",
      "DELETE FROM links WHERE object_id = ?1 OR linked_id = ?1",
  };
  for (const char* sql : dependents) {
    if (!ok) break;
    Statement stmt(db, sql);
    ok = stmt.Bind(1, static_cast<int64_t>(id_)).Run();
  }
  if (ok) ok = DeleteChildren();
  // EndTransaction stands first so that it also runs after a failure and closes the transaction.
  if (!database->EndTransaction(ok) || !ok) return false;
  // The object in memory keeps its values but counts as unsaved, so a later Save would insert it
  // as a new row.
  id_ = 0;
  doc_->SetModified(true);
  return true;
}

std::u16string UDBObject::GetExtendedData(int kind) const {
  sqlite3* db = Db();
  if (!db || id_ == 0) return {};
  Statement stmt(db, "SELECT text FROM extended_data WHERE object_id = ?1 AND kind = ?2");
  stmt.Bind(1, static_cast<int64_t>(id_)).Bind(2, static_cast<int64_t>(kind));
  return stmt.Step() ? stmt.Text(0) : std::u16string();
}

// An empty text deletes the record instead of storing it; GetExtendedData returns an empty string
// in either case. A non-empty text replaces the earlier one of the same kind, so callers that want
// to add must read the old text first, as AddAttributeObjectData does.
bool UDBObject::SaveExtendedData(int kind, const std::u16string& text) {
  sqlite3* db = Db();
  if (!db || id_ == 0) return false;
  UDBSQLiteTransaction scope(doc_);
  Statement stmt(db, text.empty() ? "DELETE FROM extended_data WHERE object_id = ?1 AND kind = ?2"
                                  : "INSERT OR REPLACE INTO extended_data(object_id, kind, text) VALUES(?1, ?2, ?3)");
  stmt.Bind(1, static_cast<int64_t>(id_)).Bind(2, static_cast<int64_t>(kind));
  // The DELETE statement has no third parameter, so the text is bound only for the INSERT.
  if (!text.empty()) stmt.Bind(3, text);
  return stmt.Run();
}

// Stores the link in one direction, from this object to the other. Linking the same pair again
// succeeds and adds no second row.
bool UDBObject::LinkObject(ObjectId other) {
  sqlite3* db = Db();
  if (!db || id_ == 0 || other == 0) return false;
  UDBSQLiteTransaction scope(doc_);
  Statement stmt(db, "INSERT OR IGNORE INTO links(object_id, linked_id) VALUES(?1, ?2)");
  return stmt.Bind(1, static_cast<int64_t>(id_)).Bind(2, static_cast<int64_t>(other)).Run();
}

bool UDBObject::UnlinkObject(ObjectId other) {
  sqlite3* db = Db();
  if (!db || id_ == 0) return false;
  UDBSQLiteTransaction scope(doc_);
  Statement stmt(db, "DELETE FROM links WHERE object_id = ?1 AND linked_id = ?2");
  // Run comes first because sqlite3_changes reports on the statement just executed. Removing a
  // link that does not exist returns false, and a link stored the other way round is not touched.
  return stmt.Bind(1, static_cast<int64_t>(id_)).Bind(2, static_cast<int64_t>(other)).Run() &&
         sqlite3_changes(db) == 1;
}

int UDBObject::GetTotalAnnotationLinkageCount() const {
  sqlite3* db = Db();
  if (!db || id_ == 0) return 0;
  Statement stmt(db, "SELECT count(*) FROM links WHERE object_id = ?1");
  stmt.Bind(1, static_cast<int64_t>(id_));
  return stmt.Step() ? static_cast<int>(stmt.Int(0)) : 0;
}

// The index counts from 0 in the order of the linked identifiers, and 0 is returned past the end.
// Removing a link shifts the later indexes, so a loop that unlinks as it goes should not advance
// its index.
ObjectId UDBObject::GetLinkedObjectId(int index) const {
  sqlite3* db = Db();
  if (!db || id_ == 0 || index < 0) return 0;
  Statement stmt(db, "SELECT linked_id FROM links WHERE object_id = ?1 ORDER BY linked_id LIMIT 1 OFFSET ?2");
  stmt.Bind(1, static_cast<int64_t>(id_)).Bind(2, static_cast<int64_t>(index));
  return stmt.Step() ? static_cast<ObjectId>(stmt.Int(0)) : 0;
}

// Takes the identifiers at this moment, so rows may be added or deleted while Next walks the list;
// objects added later are not visited. The window and flags are applied in Next. The object owns
// the returned enumeration, and the next call to Enumerate destroys it.
UDBEnumeration* UDBObject::Enumerate(const UWRect& window, uint32_t flags) {
  sqlite3* db = Db();
  if (!db) return nullptr;
  auto enumeration = std::make_unique<UDBEnumeration>();
  enumeration->window = window;
  enumeration->flags = flags;
  Statement stmt(db, std::string("SELECT id FROM ") + Table() + " WHERE id BETWEEN ?1 AND ?2 ORDER BY id");
  stmt.Bind(1, KindLow(GetKind())).Bind(2, KindHigh(GetKind()));
  while (stmt.Step()) enumeration->ids.push_back(static_cast<ObjectId>(stmt.Int(0)));
  enumeration->ids.shrink_to_fit();  // kept while the enumeration is open
  enumeration_ = std::move(enumeration);
  return enumeration_.get();
}

// Loads the next matching object into this one and returns its identifier, or 0 at the end. Each
// step overwrites the fields, so unsaved changes must be saved before the next call.
ObjectId UDBObject::Next() {
  if (!enumeration_ || !doc_) return 0;
  UDBEnumeration& e = *enumeration_;
  // An empty window sets no limit on place, just as the whole-job flag does.
  bool anyPlace = e.window.IsEmpty() || (e.flags & kEnumWholeJob);
  while (e.next < e.ids.size()) {
    ObjectId id = e.ids[e.next++];
    if (!Load(id)) continue;  // deleted since the enumeration started
    if (!anyPlace && !InWindow(e.window)) continue;
    // Layers themselves are exempt from this test, as they lie on no layer. An object is skipped
    // only when its layer loads and is not active; if the layer cannot be loaded, the object is
    // still returned.
    if (!(e.flags & kEnumAllLayers) && GetKind() != ObjectKind::kLayer) {
      UDBLayer layer(doc_);
      if (layer.Load(layer_) && !layer.IsActive()) continue;
    }
    return id;
  }
  return 0;
}

// f is the position of the first column. When saving it is 2, as ?1 is the identifier; when
// loading it is 0, as the SELECT leaves the identifier out. A point's x at f + 4 is thus parameter
// ?6 and result column 4.
void UDBObject::BindCommon(Statement& s, int f) const {
  s.Bind(f, int64_t{layer_}).Bind(f + 1, int64_t{colour_}).Bind(f + 2, int64_t{flags_});
}

void UDBObject::ReadCommon(const Statement& s, int f) {
  layer_ = static_cast<ObjectId>(s.Int(f));
  colour_ = static_cast<uint32_t>(s.Int(f + 1));
  flags_ = static_cast<uint32_t>(s.Int(f + 2));
}

// Takes five positions, f to f + 4, so the classes built on it start their own columns at f + 5.
void UDBLinework::BindLinework(Statement& s, int f) const {
  BindCommon(s, f);
  s.Bind(f + 3, int64_t{lineStyle_}).Bind(f + 4, int64_t{thickness_});
}

void UDBLinework::ReadLinework(const Statement& s, int f) {
  ReadCommon(s, f);
  lineStyle_ = static_cast<int>(s.Int(f + 3));
  thickness_ = static_cast<uint16_t>(s.Int(f + 4));
}

// Reads the current coordinates from the points table. On failure the position passed in is left
// as it was.
bool UDBObject::PointPosition(ObjectId point, UWPoint& position) const {
  sqlite3* db = Db();
  if (!db || GetObjectKind(point) != ObjectKind::kPoint) return false;
  Statement stmt(db, "SELECT x, y, z FROM points WHERE id = ?1");
  stmt.Bind(1, static_cast<int64_t>(point));
  if (!stmt.Step()) return false;
  position = UWPoint{stmt.Real(0), stmt.Real(1), stmt.Real(2)};
  return true;
}

// ---- UDBLayer ----

namespace {
// Each list sets the order for the BindColumns and ReadColumns of its class, so a new column must
// be added to the list and to both methods at the same offset. The arc list has to begin with the
// line list, because UDBArc calls UDBLine's methods for those columns.
constexpr const char* kLayerColumns[] = {"name", "colour", "flags", "thickness", "line_style", "symbol", "point_mark"};
constexpr const char* kPointColumns[] = {"layer", "colour", "flags", "number", "x", "y", "z", "code", "symbol", "point_mark"};
constexpr const char* kLineColumns[] = {"layer", "colour", "flags", "line_style", "thickness", "start_id", "end_id"};
constexpr const char* kArcColumns[] = {"layer", "colour", "flags", "line_style", "thickness", "start_id", "end_id", "centre_id", "form"};
constexpr const char* kCircleColumns[] = {"layer", "colour", "flags", "line_style", "thickness", "centre_id", "radius"};
constexpr const char* kTextColumns[] = {"layer", "colour", "flags", "x", "y", "z", "text", "font", "style", "height",
                                        "rotation", "attr1", "attr2", "attr3", "mark"};
constexpr const char* kPolyLineColumns[] = {"layer", "colour", "flags", "line_style", "thickness", "name", "sub_type",
                                            "fill_colour", "fill_density", "hatch_style", "fill_mode", "centroid_x",
                                            "centroid_y", "type", "height_flag", "height"};
}  // namespace

const char* UDBLayer::Table() const { return "layers"; }
std::span<const char* const> UDBLayer::Columns() const { return kLayerColumns; }
// A layer has no layer column, so the common columns do not apply here and the offsets start with
// the name.
void UDBLayer::BindColumns(Statement& s, int f) const {
  s.Bind(f, name_).Bind(f + 1, int64_t{colour_}).Bind(f + 2, int64_t{flags_}).Bind(f + 3, int64_t{thickness_});
  s.Bind(f + 4, int64_t{lineStyle_}).Bind(f + 5, int64_t{symbol_}).Bind(f + 6, int64_t{pointMark_});
}
void UDBLayer::ReadColumns(const Statement& s, int f) {
  name_ = s.Text(f);
  colour_ = static_cast<uint32_t>(s.Int(f + 1));
  flags_ = static_cast<uint32_t>(s.Int(f + 2));
  thickness_ = static_cast<uint16_t>(s.Int(f + 3));
  lineStyle_ = static_cast<int>(s.Int(f + 4));
  symbol_ = static_cast<int>(s.Int(f + 5));
  pointMark_ = static_cast<int>(s.Int(f + 6));
}

// Delete calls this after it has removed the layer's row. Returning false for layer 1 therefore
// brings that row back through the rollback.
bool UDBLayer::DeleteChildren() {
  // The default layer stays; the objects of a deleted layer move to it.
  if (GetId() == 1) return false;
  for (const char* table : {"points", "lines", "arcs", "circles", "texts", "polylines"}) {
    Statement stmt(Db(), std::string("UPDATE ") + table + " SET layer = 1 WHERE layer = ?1");
    if (!stmt.Bind(1, static_cast<int64_t>(GetId())).Run()) return false;
  }
  return true;
}

// ---- UDBPoint ----

const char* UDBPoint::Table() const { return "points"; }
std::span<const char* const> UDBPoint::Columns() const { return kPointColumns; }
void UDBPoint::BindColumns(Statement& s, int f) const {
  BindCommon(s, f);
  s.Bind(f + 3, name_);
  s.Bind(f + 4, position_.x).Bind(f + 5, position_.y).Bind(f + 6, position_.z).Bind(f + 7, code_);
  s.Bind(f + 8, int64_t{symbol_}).Bind(f + 9, int64_t{pointMark_});
}
void UDBPoint::ReadColumns(const Statement& s, int f) {
  ReadCommon(s, f);
  name_ = s.Text(f + 3);
  position_ = UWPoint{s.Real(f + 4), s.Real(f + 5), s.Real(f + 6)};
  code_ = s.Text(f + 7);
  symbol_ = static_cast<int>(s.Int(f + 8));
  pointMark_ = static_cast<int>(s.Int(f + 9));
}

// Finds the lines that start or end at this point; ?1 is bound once and serves both tests.
std::vector<ObjectId> UDBPoint::GetAllLines() const {
  return Ids(Db(), "SELECT id FROM lines WHERE (start_id = ?1 OR end_id = ?1) AND id BETWEEN ?2 AND ?3 ORDER BY id",
             GetId(), ObjectKind::kLine);
}
std::vector<ObjectId> UDBPoint::GetAllArcs() const {
  return Ids(Db(), "SELECT id FROM arcs WHERE (start_id = ?1 OR end_id = ?1) AND id BETWEEN ?2 AND ?3 ORDER BY id",
             GetId(), ObjectKind::kArc);
}
// A polyline may pass through the same point more than once, so DISTINCT returns it a single time.
std::vector<ObjectId> UDBPoint::GetAllPolylines() const {
  return Ids(Db(), "SELECT DISTINCT owner FROM vertices WHERE point_id = ?1 AND owner BETWEEN ?2 AND ?3 ORDER BY owner",
             GetId(), ObjectKind::kPolyLine);
}
std::vector<ObjectId> UDBPoint::GetAllPolygons() const {
  return Ids(Db(), "SELECT DISTINCT owner FROM vertices WHERE point_id = ?1 AND owner BETWEEN ?2 AND ?3 ORDER BY owner",
             GetId(), ObjectKind::kPolygon);
}

// ---- UDBLine, UDBArc ----

const char* UDBLine::Table() const { return "lines"; }
std::span<const char* const> UDBLine::Columns() const { return kLineColumns; }
void UDBLine::BindColumns(Statement& s, int f) const {
  BindLinework(s, f);
  s.Bind(f + 5, int64_t{start_}).Bind(f + 6, int64_t{end_});
}
void UDBLine::ReadColumns(const Statement& s, int f) {
  ReadLinework(s, f);
  start_ = static_cast<ObjectId>(s.Int(f + 5));
  end_ = static_cast<ObjectId>(s.Int(f + 6));
}
// Tests the two end points, looked up in the points table, and either one inside is enough. An end
// whose point cannot be found counts as outside.
bool UDBLine::InWindow(const UWRect& window) const {
  UWPoint p;
  return (PointPosition(start_, p) && window.Contains(p.x, p.y)) || (PointPosition(end_, p) && window.Contains(p.x, p.y));
}

const char* UDBArc::Table() const { return "arcs"; }
std::span<const char* const> UDBArc::Columns() const { return kArcColumns; }
void UDBArc::BindColumns(Statement& s, int f) const {
  UDBLine::BindColumns(s, f);
  s.Bind(f + 7, int64_t{centre_}).Bind(f + 8, int64_t{form_});
}
void UDBArc::ReadColumns(const Statement& s, int f) {
  UDBLine::ReadColumns(s, f);
  centre_ = static_cast<ObjectId>(s.Int(f + 7));
  form_ = static_cast<int>(s.Int(f + 8));
}

// ---- UDBCircle ----

const char* UDBCircle::Table() const { return "circles"; }
std::span<const char* const> UDBCircle::Columns() const { return kCircleColumns; }
void UDBCircle::BindColumns(Statement& s, int f) const {
  BindLinework(s, f);
  s.Bind(f + 5, int64_t{centre_}).Bind(f + 6, radius_);
}
void UDBCircle::ReadColumns(const Statement& s, int f) {
  ReadLinework(s, f);
  centre_ = static_cast<ObjectId>(s.Int(f + 5));
  radius_ = s.Real(f + 6);
}
// The centre alone decides; the radius plays no part.
bool UDBCircle::InWindow(const UWRect& window) const {
  UWPoint p;
  return PointPosition(centre_, p) && window.Contains(p.x, p.y);
}

// ---- UDBText ----

const char* UDBText::Table() const { return "texts"; }
std::span<const char* const> UDBText::Columns() const { return kTextColumns; }
void UDBText::BindColumns(Statement& s, int f) const {
  BindCommon(s, f);
  s.Bind(f + 3, insert_.x).Bind(f + 4, insert_.y).Bind(f + 5, insert_.z).Bind(f + 6, text_).Bind(f + 7, font_);
  // The rotation is stored in radians, which is also what ReadColumns passes to UAngle.
  s.Bind(f + 8, int64_t{styleSheet_}).Bind(f + 9, height_).Bind(f + 10, rotation_.Radians());
  s.Bind(f + 11, int64_t{attributes_[0]}).Bind(f + 12, int64_t{attributes_[1]}).Bind(f + 13, int64_t{attributes_[2]});
  s.Bind(f + 14, int64_t{mark_});
}
void UDBText::ReadColumns(const Statement& s, int f) {
  ReadCommon(s, f);
  insert_ = UWPoint{s.Real(f + 3), s.Real(f + 4), s.Real(f + 5)};
  text_ = s.Text(f + 6);
  font_ = s.Text(f + 7);
  styleSheet_ = static_cast<int>(s.Int(f + 8));
  height_ = s.Real(f + 9);
  rotation_ = UAngle(s.Real(f + 10));
  for (int i = 0; i < 3; ++i) attributes_[i] = static_cast<uint16_t>(s.Int(f + 11 + i));
  mark_ = static_cast<uint8_t>(s.Int(f + 14));
}

// ---- UDBPoint's symbol drawing ----

bool UDBPoint::SaveChildren() {
  const bool plain = symbolScaleX_ == 1.0 && symbolScaleY_ == 1.0 && symbolRotation_ == 0.0;
  if (plain) return DeleteChildren();
  Statement stmt(Db(), "INSERT OR REPLACE INTO point_symbols(id, scale_x, scale_y, rotation) VALUES(?1, ?2, ?3, ?4)");
  stmt.Bind(1, static_cast<int64_t>(GetId())).Bind(2, symbolScaleX_).Bind(3, symbolScaleY_).Bind(4, symbolRotation_);
  return stmt.Run();
}

// A missing row is the normal case and not an error. The defaults are assigned explicitly because
// Next loads one point after another into the same object, which would otherwise keep the symbol
// of the previous one.
bool UDBPoint::LoadChildren() {
  Statement stmt(Db(), "SELECT scale_x, scale_y, rotation FROM point_symbols WHERE id = ?1");
  stmt.Bind(1, static_cast<int64_t>(GetId()));
  const bool found = stmt.Step();
  symbolScaleX_ = found ? stmt.Real(0) : 1.0;
  symbolScaleY_ = found ? stmt.Real(1) : 1.0;
  symbolRotation_ = found ? stmt.Real(2) : 0.0;
  return true;
}

bool UDBPoint::DeleteChildren() {
  Statement stmt(Db(), "DELETE FROM point_symbols WHERE id = ?1");
  return stmt.Bind(1, static_cast<int64_t>(GetId())).Run();
}

// ---- UDBPolyLine, UDBPolygon, UDBDimension ----

const char* UDBPolyLine::Table() const { return "polylines"; }
std::span<const char* const> UDBPolyLine::Columns() const { return kPolyLineColumns; }
void UDBPolyLine::BindColumns(Statement& s, int f) const {
  BindLinework(s, f);
  s.Bind(f + 5, name_).Bind(f + 6, int64_t{subType_});
  s.Bind(f + 7, int64_t{fillColour_}).Bind(f + 8, int64_t{fillDensity_}).Bind(f + 9, int64_t{hatchStyle_});
  s.Bind(f + 10, int64_t{fillMode_}).Bind(f + 11, centroid_.x).Bind(f + 12, centroid_.y).Bind(f + 13, int64_t{type_});
  s.Bind(f + 14, int64_t{heightFlag_ ? 1 : 0}).Bind(f + 15, height_);
}
void UDBPolyLine::ReadColumns(const Statement& s, int f) {
  ReadLinework(s, f);
  name_ = s.Text(f + 5);
  subType_ = static_cast<int>(s.Int(f + 6));
  fillColour_ = static_cast<uint32_t>(s.Int(f + 7));
  fillDensity_ = static_cast<int>(s.Int(f + 8));
  hatchStyle_ = static_cast<int>(s.Int(f + 9));
  fillMode_ = static_cast<int>(s.Int(f + 10));
  centroid_ = UWPoint{s.Real(f + 11), s.Real(f + 12), 0.0};
  type_ = static_cast<int>(s.Int(f + 13));
  heightFlag_ = s.Int(f + 14) != 0;
  height_ = s.Real(f + 15);
}

// Writes the vertex list afresh, with the index as seq. The delete matters when the list has
// become shorter, since the surplus rows would otherwise remain.
bool UDBPolyLine::SaveChildren() {
  sqlite3* db = Db();
  Statement clear(db, "DELETE FROM vertices WHERE owner = ?1");
  if (!clear.Bind(1, static_cast<int64_t>(GetId())).Run()) return false;
  Statement insert(db, "INSERT INTO vertices(owner, seq, point_id, x, y, z, value) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  for (size_t i = 0; i < vertices_.size(); ++i) {
    const UDBVertex& v = vertices_[i];
    insert.Reset();
    insert.Bind(1, static_cast<int64_t>(GetId())).Bind(2, static_cast<int64_t>(i)).Bind(3, int64_t{v.point});
    // A vertex tied to a point stores no coordinates of its own. Its place is read from the point
    // when needed, so it follows when the point is moved.
    if (v.point != 0) {
      insert.BindNull(4).BindNull(5).BindNull(6);
    } else {
      insert.Bind(4, v.position.x).Bind(5, v.position.y).Bind(6, v.position.z);
    }
    if (!insert.Bind(7, v.value).Run()) return false;
  }
  return true;
}

bool UDBPolyLine::LoadChildren() {
  Statement stmt(Db(), "SELECT point_id, x, y, z, value FROM vertices WHERE owner = ?1 ORDER BY seq");
  stmt.Bind(1, static_cast<int64_t>(GetId()));
  vertices_.clear();
  while (stmt.Step()) {
    vertices_.push_back(UDBVertex{static_cast<ObjectId>(stmt.Int(0)), UWPoint{stmt.Real(1), stmt.Real(2), stmt.Real(3)},
                                  stmt.Real(4)});
  }
  return true;
}

// Returns the vertex as held, or an empty one for an index out of range. For a vertex tied to a
// point, use GetVertexPosition to get the coordinates.
UDBVertex UDBPolyLine::GetAt(int index) const {
  if (index < 0 || index >= GetCount()) return {};
  return vertices_[static_cast<size_t>(index)];
}

// The count is cut to what is left: with 5 vertices, index 3 and count 10, min(10, 2) removes the
// last two.
void UDBPolyLine::RemovePtsAt(int index, int count) {
  if (index < 0 || count <= 0 || index >= GetCount()) return;
  auto first = vertices_.begin() + index;
  vertices_.erase(first, first + std::min(count, GetCount() - index));
}

// Vertices whose point cannot be found are left out, so the result can be shorter than the vertex
// list and its indexes need not match. GetVertexPosition reports such a vertex with false instead.
std::vector<UWPoint> UDBPolyLine::GetPositions() const {
  std::vector<UWPoint> positions;
  for (const UDBVertex& v : vertices_) {
    UWPoint p = v.position;
    if (v.point != 0 && !PointPosition(v.point, p)) continue;
    positions.push_back(p);
  }
  return positions;
}

bool UDBPolyLine::GetVertexPosition(int index, UWPoint& position) const {
  if (index < 0 || index >= GetCount()) return false;
  const UDBVertex& v = vertices_[static_cast<size_t>(index)];
  if (v.point == 0) {
    position = v.position;
    return true;
  }
  return PointPosition(v.point, position);
}

// Looks at the vertices only; one of them inside the window is enough.
bool UDBPolyLine::InWindow(const UWRect& window) const {
  for (const UWPoint& p : GetPositions())
    if (window.Contains(p.x, p.y)) return true;
  return false;
}

// Sums the cross products of neighbouring vertices, which gives twice the signed area in plan;
// heights are ignored. For (0,0), (4,0), (4,3), (0,3) the terms are 0, 12, 12 and 0, so the area
// is 24 / 2 = 12. The absolute value makes the direction of the vertices irrelevant, and no
// vertices give 0.
double UDBPolygon::GetArea() const {
  std::vector<UWPoint> p = GetPositions();
  double twice = 0.0;
  for (size_t i = 0; i < p.size(); ++i) {
    const UWPoint& a = p[i];
    // The modulo joins the last vertex to the first, so the closing side counts without a repeated
    // vertex.
    const UWPoint& b = p[(i + 1) % p.size()];
    twice += a.x * b.y - b.x * a.y;
  }
  return std::abs(twice) / 2.0;
}

// Weights each side by the cross product used in GetArea. For the 4 by 3 rectangle there, twice is
// 24, cx is 96 + 48 = 144 and cy is 36 + 72 = 108, which gives (144 / 72, 108 / 72) = (2, 1.5). In
// a clockwise polygon the signs cancel in the division. Only the member is set; Save writes it to
// the database.
void UDBPolygon::SetCentroid() {
  std::vector<UWPoint> p = GetPositions();
  double twice = 0.0, cx = 0.0, cy = 0.0;
  for (size_t i = 0; i < p.size(); ++i) {
    const UWPoint& a = p[i];
    const UWPoint& b = p[(i + 1) % p.size()];
    double cross = a.x * b.y - b.x * a.y;
    twice += cross;
    cx += (a.x + b.x) * cross;
    cy += (a.y + b.y) * cross;
  }
  if (twice == 0.0) {
    // No area: the mean of the vertices (none: no centroid).
    centroid_ = UWPoint{std::nan(""), std::nan(""), 0.0};
    if (p.empty()) return;
    // The weighted sums can differ from 0 even when the area is 0. The crossed figure (0,0),
    // (2,2), (2,0), (0,2) leaves cx at -8, while the mean of its vertices is (1, 1).
    cx = cy = 0.0;
    for (const UWPoint& v : p) cx += v.x, cy += v.y;
    centroid_ = UWPoint{cx / p.size(), cy / p.size(), 0.0};
    return;
  }
  centroid_ = UWPoint{cx / (3.0 * twice), cy / (3.0 * twice), 0.0};
}

}  // namespace kdx
