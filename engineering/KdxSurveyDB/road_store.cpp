// The road tables of the job database. They are made when the first road is stored, so a job
// without roads has none of them (and readers answer "no roads").
//
//   roads(id, name, template, template_set)              one row per road, ordered by id
//   road_strings(road, seq, name, alignment, alignment_name, first_point, start_chain, vertical)
//       alignment: 0 none, 1 from the survey database (named, with a first point), 2 plan only;
//       vertical: 1 when the string has vertical data (its points may still be none)
//   road_string_names(road, string, list, seq, name)     the string's two name lists (1 and 2)
//   road_alignment_elements(road, string, seq, type, length, x, y, heading, k0, k1)
//       type 0 straight, 1 arc, 2 transition; start point, heading in radians counter-clockwise
//       from +x, curvatures at both ends (positive turning left)
//   road_vips(road, string, seq, chainage, level, length)
//   road_surfaces(road, seq, name)
//   road_sections(road, surface, seq, chainage)
//   road_section_points(road, surface, section, seq, offset_across, level, label, flag)
//   road_chainage_selections(road, file, seq, from_chain, to_chain, step, omit)
//       a selection kept with the road under a file name; to_chain NULL for a single chainage
#include <sqlite3.h>

#include <cmath>

#include "db_sqlite.h"
#include "db_transaction.h"
#include "internal/sqlite_statement.h"
#include "road_data.h"
#include "survey_doc.h"

namespace kdx {

using detail::Statement;

namespace {

// Every statement says IF NOT EXISTS, so the writers can run the whole script each time: it adds
// what a job lacks and leaves filled tables alone. No foreign keys are declared, so deleting a
// road does not take its rows in the other tables along; the code has to delete them itself.
constexpr const char* kRoadSchema = R"SQL(
CREATE TABLE IF NOT EXISTS roads(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE,
  template TEXT NOT NULL, template_set TEXT NOT NULL);
CREATE TABLE IF NOT EXISTS road_strings(road INTEGER NOT NULL, seq INTEGER NOT NULL, name TEXT NOT NULL,
  alignment INTEGER NOT NULL, alignment_name TEXT NOT NULL, first_point INTEGER NOT NULL, start_chain REAL,
  vertical INTEGER NOT NULL, PRIMARY KEY(road, seq));
CREATE TABLE IF NOT EXISTS road_string_names(road INTEGER NOT NULL, string INTEGER NOT NULL, list INTEGER NOT NULL,
  seq INTEGER NOT NULL, name TEXT NOT NULL, PRIMARY KEY(road, string, list, seq));
CREATE TABLE IF NOT EXISTS road_alignment_elements(road INTEGER NOT NULL, string INTEGER NOT NULL,
  seq INTEGER NOT NULL, type INTEGER NOT NULL, length REAL, x REAL, y REAL, heading REAL, k0 REAL, k1 REAL,
  PRIMARY KEY(road, string, seq));
CREATE TABLE IF NOT EXISTS road_vips(road INTEGER NOT NULL, string INTEGER NOT NULL, seq INTEGER NOT NULL,
  chainage REAL, level REAL, length REAL, PRIMARY KEY(road, string, seq));
CREATE TABLE IF NOT EXISTS road_surfaces(road INTEGER NOT NULL, seq INTEGER NOT NULL, name TEXT NOT NULL,
  PRIMARY KEY(road, seq));
CREATE TABLE IF NOT EXISTS road_sections(road INTEGER NOT NULL, surface INTEGER NOT NULL, seq INTEGER NOT NULL,
  chainage REAL, PRIMARY KEY(road, surface, seq));
CREATE TABLE IF NOT EXISTS road_section_points(road INTEGER NOT NULL, surface INTEGER NOT NULL,
  section INTEGER NOT NULL, seq INTEGER NOT NULL, offset_across REAL, level REAL, label TEXT NOT NULL,
  flag INTEGER NOT NULL, PRIMARY KEY(road, surface, section, seq));
CREATE TABLE IF NOT EXISTS road_chainage_selections(road INTEGER NOT NULL, file TEXT NOT NULL, seq INTEGER NOT NULL,
  from_chain REAL, to_chain REAL, step REAL, omit INTEGER NOT NULL, PRIMARY KEY(road, file, seq));
)SQL";

// The tables emptied when a road is stored again. road_chainage_selections is left out on purpose
// of that rule: a selection outlives a new import of its road, and DeleteRoad removes it
// separately. A new table with data that an import replaces belongs in this list and needs a
// `road` column.
constexpr const char* kChildTables[] = {"road_strings", "road_string_names", "road_alignment_elements",
                                        "road_vips",    "road_surfaces",     "road_sections",
                                        "road_section_points"};

// Null for a null document or one without a database. HasTables turns that null into false, so the
// methods that ask it first can use the handle without a check of their own.
sqlite3* HandleOf(const USurveyDoc* doc) {
  UDBSQLite* db = doc ? doc->GetDatabase() : nullptr;
  return db ? db->handle() : nullptr;
}

// The identifier of the road of a name; 0 when there is none.
int64_t RoadId(sqlite3* db, const std::u16string& name) {
  // 0 can stand for "no road" because SQLite numbers the rows of this table itself, starting from
  // 1.
  Statement find(db, "SELECT id FROM roads WHERE name = ?1");
  return find.Bind(1, name).Step() ? find.Int(0) : 0;
}

// Asks SQLite's own catalogue, so it also works on a job that has no road tables, where a query on
// the table itself could not be prepared.
bool TableExists(sqlite3* db, std::u16string_view name) {
  Statement stmt(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?1");
  return stmt.Bind(1, name).Step();
}

// Table names cannot be bound as SQL parameters, so they are joined into the text from the
// constant list. A failure midway leaves some tables already emptied; the caller must abandon its
// transaction to get those rows back.
bool DeleteChildren(sqlite3* db, int64_t road) {
  for (const char* table : kChildTables) {
    Statement stmt(db, std::string("DELETE FROM ") + table + " WHERE road = ?1");
    if (!stmt.Bind(1, road).Run()) return false;
  }
  return true;
}

// Writes the string's own row first and then its names, elements and vertical points, all keyed by
// the road and `seq`, the string's index within the road. It stops at the first refused row and
// cleans up nothing, so it must run inside the caller's transaction.
bool StoreString(sqlite3* db, int64_t road, int64_t seq, const URoadStringData& s) {
  const URoadAlignment* align = s.alignment ? &*s.alignment : nullptr;
  Statement row(db,
                "INSERT INTO road_strings(road, seq, name, alignment, alignment_name, first_point, start_chain, "
                "vertical) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
  row.Bind(1, road).Bind(2, seq).Bind(3, s.name);
  // The alignment decides first: without one the code is 0, even if planOnly is set. With one it
  // is 2 for plan data only and 1 otherwise, and GetString turns the code back into planOnly.
  row.Bind(4, int64_t{align ? (s.planOnly ? 2 : 1) : 0});
  // For plan data only, the name and first point are not kept: the row gets an empty name, since
  // the column refuses NULL, and point 0, which names no object.
  row.Bind(5, align && !s.planOnly ? align->GetName() : std::u16string());
  row.Bind(6, int64_t{align && !s.planOnly ? align->GetIdAt(0) : 0});
  row.Bind(7, align ? align->GetStartChain() : 0.0);
  // The flag keeps "no vertical data" apart from "vertical data without points". Both have no rows
  // in road_vips, so counting those could not tell them apart.
  row.Bind(8, int64_t{s.vertical ? 1 : 0});
  if (!row.Run()) return false;

  // The list number in the table is the array index plus one: 1 for the first names, 2 for the
  // second. GetString sorts the names back by the same numbers.
  const std::vector<std::u16string>* lists[] = {&s.firstNames, &s.secondNames};
  for (int64_t list = 1; list <= 2; ++list) {
    const auto& names = *lists[list - 1];
    for (size_t k = 0; k < names.size(); ++k) {
      Statement stmt(db, "INSERT INTO road_string_names(road, string, list, seq, name) VALUES(?1, ?2, ?3, ?4, ?5)");
      if (!stmt.Bind(1, road).Bind(2, seq).Bind(3, list).Bind(4, static_cast<int64_t>(k)).Bind(5, names[k]).Run())
        return false;
    }
  }
  if (align) {
    // The index becomes `seq`, which holds the order of the elements along the alignment;
    // GetString reads them back sorted by it.
    const auto& elements = align->Elements();
    for (size_t k = 0; k < elements.size(); ++k) {
      const HAlignmentSegment& e = elements[k];
      Statement stmt(db,
                     "INSERT INTO road_alignment_elements(road, string, seq, type, length, x, y, heading, k0, k1) "
                     "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
      stmt.Bind(1, road).Bind(2, seq).Bind(3, static_cast<int64_t>(k)).Bind(4, int64_t{e.type});
      stmt.Bind(5, e.length).Bind(6, e.start.x).Bind(7, e.start.y).Bind(8, e.heading).Bind(9, e.k0).Bind(10, e.k1);
      if (!stmt.Run()) return false;
    }
  }
  if (s.vertical) {
    for (size_t k = 0; k < s.vertical->size(); ++k) {
      const UVIP& v = (*s.vertical)[k];
      Statement stmt(db,
                     "INSERT INTO road_vips(road, string, seq, chainage, level, length) VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
      stmt.Bind(1, road).Bind(2, seq).Bind(3, static_cast<int64_t>(k));
      if (!stmt.Bind(4, v.GetPegChain()).Bind(5, v.m_level).Bind(6, v.GetLength()).Run()) return false;
    }
  }
  return true;
}

// Stores three levels: the surface, its sections and their points. A section is keyed by its index
// in the vector, and its points repeat that index as `section`, which is how ReadXSect finds them.
// As with StoreString, a failure leaves partial rows to the caller's transaction.
bool StoreSurface(sqlite3* db, int64_t road, int64_t seq, const URoadSurfaceData& surface) {
  Statement row(db, "INSERT INTO road_surfaces(road, seq, name) VALUES(?1, ?2, ?3)");
  if (!row.Bind(1, road).Bind(2, seq).Bind(3, surface.name).Run()) return false;
  for (size_t k = 0; k < surface.sections.size(); ++k) {
    const UXSect& section = surface.sections[k];
    const auto index = static_cast<int64_t>(k);
    Statement stmt(db, "INSERT INTO road_sections(road, surface, seq, chainage) VALUES(?1, ?2, ?3, ?4)");
    if (!stmt.Bind(1, road).Bind(2, seq).Bind(3, index).Bind(4, section.GetChainage()).Run()) return false;
    // `seq` counts from 0 whatever GetStart() answers; only the access to the element adds the
    // start.
    for (int j = 0; j < section.GetCount(); ++j) {
      const UXSectPt& p = section.Element(section.GetStart() + j);
      Statement point(db,
                      "INSERT INTO road_section_points(road, surface, section, seq, offset_across, level, label, flag) "
                      "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
      point.Bind(1, road).Bind(2, seq).Bind(3, index).Bind(4, int64_t{j});
      point.Bind(5, p.GetOffset()).Bind(6, p.m_level).Bind(7, p.m_label).Bind(8, int64_t{p.GetFlag()});
      if (!point.Run()) return false;
    }
  }
  return true;
}

// A known road keeps its row and identifier, which preserves both its place in GetRoadNames and
// its chainage selections, as these refer to the identifier. With A as 1 and B as 2, storing A
// again updates row 1, while a new C gets 3. If one batch names a road twice, the later entry
// replaces the earlier.
bool StoreRoad(sqlite3* db, const URoadData& road) {
  int64_t id = RoadId(db, road.name);
  if (id != 0) {
    Statement update(db, "UPDATE roads SET template = ?2, template_set = ?3 WHERE id = ?1");
    if (!update.Bind(1, id).Bind(2, road.templateName).Bind(3, road.templateSetName).Run()) return false;
    // The old rows must go before the new ones are written: strings and surfaces are numbered from
    // 0 again and would collide with the old primary keys.
    if (!DeleteChildren(db, id)) return false;
  } else {
    Statement insert(db, "INSERT INTO roads(name, template, template_set) VALUES(?1, ?2, ?3)");
    if (!insert.Bind(1, road.name).Bind(2, road.templateName).Bind(3, road.templateSetName).Run()) return false;
    // Has to be read before any string or surface is stored, because each of those inserts changes
    // the connection's last row identifier.
    id = sqlite3_last_insert_rowid(db);
  }
  for (size_t k = 0; k < road.strings.size(); ++k)
    if (!StoreString(db, id, static_cast<int64_t>(k), road.strings[k])) return false;
  for (size_t k = 0; k < road.surfaces.size(); ++k)
    if (!StoreSurface(db, id, static_cast<int64_t>(k), road.surfaces[k])) return false;
  return true;
}

// `sql` must take the road as ?1 and give the name in its first column. The order of the result is
// whatever the statement's ORDER BY says.
std::vector<std::u16string> NamesOf(sqlite3* db, const char* sql, int64_t road) {
  std::vector<std::u16string> names;
  Statement stmt(db, sql);
  stmt.Bind(1, road);
  while (stmt.Step()) names.push_back(stmt.Text(0));
  return names;
}

}  // namespace

// --- the container ---------------------------------------------------------------------------

bool URoadDataContainer::HasTables() const {
  // Looks for `roads` alone. A job can have that table and still lack road_chainage_selections, so
  // LoadChainageSelection checks for the latter as well.
  sqlite3* db = HandleOf(doc_);
  return db && TableExists(db, u"roads");
}

std::vector<std::u16string> URoadDataContainer::GetRoadNames() const {
  if (!HasTables()) return {};
  std::vector<std::u16string> names;
  Statement stmt(HandleOf(doc_), "SELECT name FROM roads ORDER BY id");
  while (stmt.Step()) names.push_back(stmt.Text(0));
  return names;
}

std::unique_ptr<URoadDoc> URoadDataContainer::GetRoadDoc(const std::u16string& name) {
  if (!HasTables()) return nullptr;
  const int64_t id = RoadId(HandleOf(doc_), name);
  // The road keeps a reference to this container, so the container must outlive it.
  return id == 0 ? nullptr : std::make_unique<URoadDoc>(*this, id, name);
}

bool URoadDataContainer::StoreRoads(const std::vector<URoadData>& roads) {
  sqlite3* db = HandleOf(doc_);
  if (!db) return false;
  // Names are checked before the transaction starts, so one nameless road rejects the whole batch
  // without touching the database.
  for (const URoadData& road : roads)
    if (road.name.empty()) return false;
  UDBSQLiteTransaction scope(doc_);
  if (!scope.active()) return false;
  // The tables are created inside the transaction, so abandoning a failed first import takes them
  // away again. An empty list of roads still creates them and succeeds.
  bool ok = detail::Exec(db, kRoadSchema);
  for (size_t k = 0; ok && k < roads.size(); ++k) ok = StoreRoad(db, roads[k]);
  if (!ok) scope.Abandon();
  // Stored surfaces may have moved or become shorter: a position of 9 would lie outside a surface
  // that now has five sections. Dropping the entries makes each surface start at its first section
  // again.
  positions_.clear();
  return ok;
}

bool URoadDataContainer::DeleteRoad(const std::u16string& name) {
  if (!HasTables()) return false;
  sqlite3* db = HandleOf(doc_);
  UDBSQLiteTransaction scope(doc_);
  if (!scope.active()) return false;
  // For an unknown name this is 0, which skips the deletions below, abandons the transaction and
  // answers false.
  const int64_t id = RoadId(db, name);
  // Jobs stored before selections existed lack their table.
  bool ok = id != 0 && detail::Exec(db, kRoadSchema) && DeleteChildren(db, id);
  if (ok) {
    // Needed because DeleteChildren leaves selections alone. SQLite may give the identifier of a
    // deleted last road to the next new one, which would otherwise inherit this road's selections.
    Statement selections(db, "DELETE FROM road_chainage_selections WHERE road = ?1");
    Statement remove(db, "DELETE FROM roads WHERE id = ?1");
    ok = selections.Bind(1, id).Run() && remove.Bind(1, id).Run();
  }
  if (!ok) scope.Abandon();
  // A reused identifier would likewise pick up old positions. For an unknown road the identifier
  // is 0 and nothing is erased.
  ForgetPositions(id);
  return ok;
}

bool URoadDataContainer::LoadChainageSelection(const std::u16string& road, std::u16string_view file,
                                               std::vector<UXSectChainageEntry>& entries) const {
  // Emptied before any check, so each false answer leaves the caller with an empty list rather
  // than earlier entries.
  entries.clear();
  if (!HasTables()) return false;
  sqlite3* db = HandleOf(doc_);
  if (!TableExists(db, u"road_chainage_selections")) return false;
  // The join finds the road by name within the same query, so an unknown road simply gives no
  // rows.
  Statement stmt(db,
                 "SELECT s.from_chain, s.to_chain, s.step, s.omit FROM road_chainage_selections s "
                 "JOIN roads r ON r.id = s.road WHERE r.name = ?1 AND s.file = ?2 ORDER BY s.seq");
  stmt.Bind(1, road).Bind(2, file);
  while (stmt.Step()) {
    UXSectChainageEntry entry;
    entry.m_dFrom = stmt.Real(0);
    entry.m_dTo = stmt.Real(1);  // NULL reads as NaN: a single chainage
    entry.m_dStep = stmt.Real(2);
    entry.m_bOmit = stmt.Int(3) != 0;
    entries.push_back(entry);
  }
  // A selection saved with no entries leaves no rows, so it reads back as false, just like one
  // that was never saved.
  return !entries.empty();
}

bool URoadDataContainer::SaveChainageSelection(const std::u16string& road, std::u16string_view file,
                                               const std::vector<UXSectChainageEntry>& entries) {
  if (!HasTables()) return false;
  sqlite3* db = HandleOf(doc_);
  UDBSQLiteTransaction scope(doc_);
  if (!scope.active()) return false;
  const int64_t id = RoadId(db, road);
  // Running the schema here adds the selection table to a job whose road tables were made without
  // it. An unknown road stops before that.
  bool ok = id != 0 && detail::Exec(db, kRoadSchema);
  if (ok) {
    // The old entries go first: the new ones reuse `seq` from 0, and when two entries replace
    // five, the last three must not remain.
    Statement clear(db, "DELETE FROM road_chainage_selections WHERE road = ?1 AND file = ?2");
    ok = clear.Bind(1, id).Bind(2, file).Run();
  }
  for (size_t k = 0; ok && k < entries.size(); ++k) {
    const UXSectChainageEntry& e = entries[k];
    Statement row(db,
                  "INSERT INTO road_chainage_selections(road, file, seq, from_chain, to_chain, step, omit) "
                  "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    row.Bind(1, id).Bind(2, file).Bind(3, static_cast<int64_t>(k)).Bind(4, e.m_dFrom);
    // A single chainage is stored as NULL, whatever non-finite value marked it.
    if (std::isfinite(e.m_dTo)) {
      row.Bind(5, e.m_dTo);
    } else {
      row.BindNull(5);
    }
    ok = row.Bind(6, e.m_dStep).Bind(7, int64_t{e.m_bOmit ? 1 : 0}).Run();
  }
  if (!ok) scope.Abandon();
  return ok;
}

void URoadDataContainer::ForgetPositions(int64_t road) {
  // The map's key is the pair (road, surface), so first.first is the road; this drops the
  // positions of all its surfaces.
  std::erase_if(positions_, [road](const auto& entry) { return entry.first.first == road; });
}

// --- a road and what it holds ----------------------------------------------------------------

URoadDoc::URoadDoc(URoadDataContainer& container, int64_t id, std::u16string name)
    : container_(container), id_(id), name_(std::move(name)) {
  // The name lists are read once, here. Storing the road again does not refresh them in an
  // existing object, whereas GetString and GetSurface query the tables at each call.
  sqlite3* db = HandleOf(container_.GetSurveyDoc());
  strings_ = NamesOf(db, "SELECT name FROM road_strings WHERE road = ?1 ORDER BY seq", id_);
  surfaces_ = NamesOf(db, "SELECT name FROM road_surfaces WHERE road = ?1 ORDER BY seq", id_);
}

// Rebuilds what StoreString wrote, table by table, and adds the chain block, which belongs to the
// road rather than to the string. The result is a copy in memory, so later changes to the database
// do not reach it.
std::unique_ptr<URoadString> URoadDoc::GetString(const std::u16string& name) const {
  USurveyDoc* doc = container_.GetSurveyDoc();
  sqlite3* db = HandleOf(doc);
  Statement row(db,
                "SELECT seq, alignment, alignment_name, first_point, start_chain, vertical FROM road_strings "
                "WHERE road = ?1 AND name = ?2 ORDER BY seq LIMIT 1");
  // Nothing makes string names unique within a road, so the first one stored wins. `row` stays on
  // this result until the end, since its other columns are read further down; it must not be
  // stepped or reset before that.
  if (!row.Bind(1, id_).Bind(2, name).Step()) return nullptr;
  const int64_t seq = row.Int(0);
  const int64_t alignment = row.Int(1);
  URoadStringData data;
  data.name = name;
  {
    Statement names(db, "SELECT list, name FROM road_string_names WHERE road = ?1 AND string = ?2 ORDER BY list, seq");
    names.Bind(1, id_).Bind(2, seq);
    while (names.Step()) (names.Int(0) == 1 ? data.firstNames : data.secondNames).push_back(names.Text(1));
  }
  if (alignment != 0) {
    std::vector<HAlignmentSegment> elements;
    Statement stmt(db,
                   "SELECT type, length, x, y, heading, k0, k1 FROM road_alignment_elements "
                   "WHERE road = ?1 AND string = ?2 ORDER BY seq");
    stmt.Bind(1, id_).Bind(2, seq);
    while (stmt.Step()) {
      HAlignmentSegment e;
      e.type = static_cast<int>(stmt.Int(0));
      e.length = stmt.Real(1);
      // The table holds only x and y of the start point, so its third coordinate is set to 0.
      e.start = {stmt.Real(2), stmt.Real(3), 0.0};
      e.heading = stmt.Real(4);
      e.k0 = stmt.Real(5);
      e.k1 = stmt.Real(6);
      elements.push_back(e);
    }
    data.planOnly = alignment == 2;
    data.alignment = URoadAlignment(doc, row.Text(2), static_cast<ObjectId>(row.Int(3)), row.Real(4), std::move(elements));
  }
  // Decided by the stored flag and not by the number of points, so a string with empty vertical
  // data gets an empty list back instead of none.
  if (row.Int(5) != 0) {
    std::vector<UVIP> vips;
    Statement stmt(db, "SELECT chainage, level, length FROM road_vips WHERE road = ?1 AND string = ?2 ORDER BY seq");
    stmt.Bind(1, id_).Bind(2, seq);
    while (stmt.Step()) {
      UVIP v;
      v.SetPegChain(stmt.Real(0));
      v.m_level = stmt.Real(1);
      v.SetLength(stmt.Real(2));
      vips.push_back(v);
    }
    data.vertical = std::move(vips);
  }
  std::vector<ULSectPt> chainBlock;
  {
    // Covers the sections of all the road's surfaces and merges equal chainages: surfaces with
    // sections at 0, 20, 40 and at 0, 10, 20 give 0, 10, 20, 40. The points keep flag 0, so each
    // counts as labelled.
    Statement stmt(db, "SELECT DISTINCT chainage FROM road_sections WHERE road = ?1 ORDER BY chainage");
    stmt.Bind(1, id_);
    while (stmt.Step()) chainBlock.emplace_back(stmt.Real(0));
  }
  return std::make_unique<URoadString>(std::move(data), std::move(chainBlock));
}

std::unique_ptr<URoadSurface> URoadDoc::GetSurface(const std::u16string& name) const {
  sqlite3* db = HandleOf(container_.GetSurveyDoc());
  Statement row(db, "SELECT seq FROM road_surfaces WHERE road = ?1 AND name = ?2 ORDER BY seq LIMIT 1");
  if (!row.Bind(1, id_).Bind(2, name).Step()) return nullptr;
  const int64_t seq = row.Int(0);
  Statement count(db, "SELECT COUNT(*) FROM road_sections WHERE road = ?1 AND surface = ?2");
  count.Bind(1, id_).Bind(2, seq);
  // The count is taken once, and the surface object uses it as its limit from then on.
  const int n = count.Step() ? static_cast<int>(count.Int(0)) : 0;
  // PositionOf makes the entry at 0 on first use and later returns the same one, so two objects
  // for one surface share their position. The object holds a reference into the container's map;
  // adding other entries leaves it valid, but it ends when StoreRoads or DeleteRoad drops the
  // entry. Get the surface anew after either.
  return std::make_unique<URoadSurface>(container_, id_, seq, name, n, container_.PositionOf(id_, seq));
}

std::unique_ptr<URoadString> URoadDoc::GetCurrentString() const {
  return strings_.empty() ? nullptr : GetString(strings_.front());
}

URoadString::URoadString(URoadStringData data, std::vector<ULSectPt> chainBlock)
    : data_(std::move(data)), chainBlock_(std::move(chainBlock)) {
  // Only plan data is converted here; an alignment from the survey database is handed out
  // unconverted by GetAlign. When Convert fails, plan_ stays empty and GetPlanInfo answers null.
  if (data_.alignment && data_.planOnly) {
    UWAlignment plan;
    if (data_.alignment->Convert(&plan)) plan_ = std::move(plan);
  }
  // The block stores `this` as its string. That pointer stays right because the class cannot be
  // copied, and so not moved either.
  if (data_.vertical) vertical_.emplace(this, *data_.vertical);
}

const URoadAlignment* URoadString::GetAlign(bool) const {
  // GetAlign and GetPlanInfo exclude each other: planOnly hides the alignment here, and plan_ is
  // filled only when planOnly is set.
  return data_.alignment && !data_.planOnly ? &*data_.alignment : nullptr;
}

const UWAlignment* URoadString::GetPlanInfo(const void*) const { return plan_ ? &*plan_ : nullptr; }

bool URoadSurface::NextXSect() {
  // With five sections the last step goes from 3 to 4, and at 4 it refuses. An empty surface
  // refuses at once, as 1 is not below 0.
  if (position_ + 1 >= count_) return false;
  ++position_;
  return true;
}

bool URoadSurface::PrevXSect() {
  if (position_ <= 0) return false;
  --position_;
  return true;
}

bool URoadSurface::ReadXSect(UXSect& section) const {
  // Clear removes the points but not the chainage, so after a false answer the section has no
  // points and may still carry its earlier chainage.
  section.Clear();
  if (position_ < 0 || position_ >= count_) return false;
  sqlite3* db = HandleOf(container_.GetSurveyDoc());
  // The position counts rows in `seq` order, so position 2 reads the third section. The points are
  // then looked up by the `seq` this row returns, not by the position.
  Statement row(db,
                "SELECT seq, chainage FROM road_sections WHERE road = ?1 AND surface = ?2 ORDER BY seq "
                "LIMIT 1 OFFSET ?3");
  if (!row.Bind(1, road_).Bind(2, surface_).Bind(3, int64_t{position_}).Step()) return false;
  section.SetChainage(row.Real(1));
  Statement points(db,
                   "SELECT offset_across, level, label, flag FROM road_section_points "
                   "WHERE road = ?1 AND surface = ?2 AND section = ?3 ORDER BY seq");
  points.Bind(1, road_).Bind(2, surface_).Bind(3, row.Int(0));
  while (points.Step()) {
    UXSectPt p;
    p.SetOffset(points.Real(0));
    p.m_level = points.Real(1);
    p.m_label = points.Text(2);
    p.SetFlag(static_cast<uint32_t>(points.Int(3)));
    section.AddPt(p);
  }
  return true;
}

}  // namespace kdx
