// Layout of the job database. Every object table has the identifier as its primary key; the kind
// of an identifier is its top six bits (object_id.h), so each table holds one identifier range.
//
//   settings(name, value)                      job-wide settings (current layer, next point, ...)
//   layers(id, name, colour, flags, thickness, line_style, symbol, point_mark)
//   points(id, layer, colour, flags, number, x, y, z, code, symbol, point_mark)
//   lines(id, layer, colour, flags, line_style, thickness, start_id, end_id)
//   arcs(... as lines ..., centre_id, form)
//   circles(id, layer, colour, flags, line_style, thickness, centre_id, radius)
//   texts(id, layer, colour, flags, x, y, z, text, font, style, height, rotation, attr1, attr2,
//         attr3, mark)
//   polylines(id, layer, colour, flags, line_style, thickness, name, sub_type, fill_colour,
//             fill_density, hatch_style, fill_mode, centroid_x, centroid_y, type, height_flag,
//             height)                          strings, polygons and dimensions
//   vertices(owner, seq, point_id, x, y, z, value)
//   extended_data(object_id, kind, text)
//   links(object_id, linked_id)
//   styles(list, number, name, font, height, colour)
//                                              symbols (1), line styles (2), text styles (3)
//
// Annotation tables, added to a database of this version when it is opened (CREATE ... IF NOT
// EXISTS), so files written before them still open:
//   alignments(id, layer, colour, flags, name, start_chain)
//   alignment_hips(owner, seq, x, y, radius, spiral_in, spiral_out, mode)
//   alignment_text(name, draw_ticks, tick_size, preview_only, keep_upright, layer,
//                  chainage_source, code_position, straight_interval, curve_interval,
//                  label_geometry)           annotation settings by alignment name
//   alignment_text_entries(name, seq, start_chainage, end_chainage, offset, side, flip,
//                          text_style, number_format)
//   station_equations(alignment_id, seq, chainage, back_station, ahead_station)
//   symbol_lines(number, seq, x1, y1, x2, y2), symbol_origins(number, x, y)
//                                              the drawing of a job symbol (styles list 1)
//   point_symbols(id, scale_x, scale_y, rotation)  how a point's symbol is drawn, when not plain
//
// Heights are NULL when a point has none. Point numbers are unique; layer names are unique
// without regard to case.
#include "survey_schema.h"

#include <sqlite3.h>

#include <string>
#include <string_view>

#include "db_sqlite.h"
#include "sqlite_statement.h"

namespace kdx::detail {

namespace {

constexpr const char* kSchema = R"sql(
CREATE TABLE settings(name TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE layers(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE COLLATE NOCASE,
  colour INTEGER NOT NULL, flags INTEGER NOT NULL, thickness INTEGER NOT NULL,
  line_style INTEGER NOT NULL, symbol INTEGER NOT NULL, point_mark INTEGER NOT NULL);
CREATE TABLE points(id INTEGER PRIMARY KEY, layer INTEGER NOT NULL, colour INTEGER NOT NULL,
  flags INTEGER NOT NULL, number TEXT NOT NULL UNIQUE, x REAL NOT NULL, y REAL NOT NULL, z REAL,
  code TEXT NOT NULL, symbol INTEGER NOT NULL, point_mark INTEGER NOT NULL);
CREATE TABLE lines(id INTEGER PRIMARY KEY, layer INTEGER NOT NULL, colour INTEGER NOT NULL,
  flags INTEGER NOT NULL, line_style INTEGER NOT NULL, thickness INTEGER NOT NULL,
  start_id INTEGER NOT NULL, end_id INTEGER NOT NULL);
CREATE INDEX lines_start ON lines(start_id);
CREATE INDEX lines_end ON lines(end_id);
CREATE TABLE arcs(id INTEGER PRIMARY KEY, layer INTEGER NOT NULL, colour INTEGER NOT NULL,
  flags INTEGER NOT NULL, line_style INTEGER NOT NULL, thickness INTEGER NOT NULL,
  start_id INTEGER NOT NULL, end_id INTEGER NOT NULL, centre_id INTEGER NOT NULL,
  form INTEGER NOT NULL);
CREATE INDEX arcs_start ON arcs(start_id);
CREATE INDEX arcs_end ON arcs(end_id);
CREATE TABLE circles(id INTEGER PRIMARY KEY, layer INTEGER NOT NULL, colour INTEGER NOT NULL,
  flags INTEGER NOT NULL, line_style INTEGER NOT NULL, thickness INTEGER NOT NULL,
  centre_id INTEGER NOT NULL, radius REAL NOT NULL);
CREATE TABLE texts(id INTEGER PRIMARY KEY, layer INTEGER NOT NULL, colour INTEGER NOT NULL,
  flags INTEGER NOT NULL, x REAL NOT NULL, y REAL NOT NULL, z REAL, text TEXT NOT NULL,
  font TEXT NOT NULL, style INTEGER NOT NULL, height REAL NOT NULL, rotation REAL NOT NULL,
  attr1 INTEGER NOT NULL, attr2 INTEGER NOT NULL, attr3 INTEGER NOT NULL, mark INTEGER NOT NULL);
CREATE TABLE polylines(id INTEGER PRIMARY KEY, layer INTEGER NOT NULL, colour INTEGER NOT NULL,
  flags INTEGER NOT NULL, line_style INTEGER NOT NULL, thickness INTEGER NOT NULL,
  name TEXT NOT NULL, sub_type INTEGER NOT NULL, fill_colour INTEGER NOT NULL,
  fill_density INTEGER NOT NULL, hatch_style INTEGER NOT NULL, fill_mode INTEGER NOT NULL,
  centroid_x REAL, centroid_y REAL, type INTEGER NOT NULL, height_flag INTEGER NOT NULL,
  height REAL NOT NULL);
CREATE TABLE vertices(owner INTEGER NOT NULL, seq INTEGER NOT NULL, point_id INTEGER NOT NULL,
  x REAL, y REAL, z REAL, value REAL NOT NULL, PRIMARY KEY(owner, seq)) WITHOUT ROWID;
CREATE INDEX vertices_point ON vertices(point_id) WHERE point_id <> 0;
CREATE TABLE extended_data(object_id INTEGER NOT NULL, kind INTEGER NOT NULL, text TEXT NOT NULL,
  PRIMARY KEY(object_id, kind)) WITHOUT ROWID;
CREATE TABLE links(object_id INTEGER NOT NULL, linked_id INTEGER NOT NULL,
  PRIMARY KEY(object_id, linked_id)) WITHOUT ROWID;
CREATE TABLE styles(list INTEGER NOT NULL, number INTEGER NOT NULL, name TEXT NOT NULL COLLATE NOCASE,
  font TEXT NOT NULL DEFAULT '', height REAL NOT NULL DEFAULT 0, colour INTEGER NOT NULL DEFAULT 7,
  PRIMARY KEY(list, number), UNIQUE(list, name));
INSERT INTO layers VALUES(1, '$$DEFAULT', 7, 0, 0, 0, 0, 0);
INSERT INTO settings VALUES('CurrentLayer', '1');
)sql";

constexpr const char* kAnnotationSchema = R"sql(
CREATE TABLE IF NOT EXISTS alignments(id INTEGER PRIMARY KEY, layer INTEGER NOT NULL,
  colour INTEGER NOT NULL, flags INTEGER NOT NULL, name TEXT NOT NULL, start_chain REAL NOT NULL);
CREATE TABLE IF NOT EXISTS alignment_hips(owner INTEGER NOT NULL, seq INTEGER NOT NULL,
  x REAL NOT NULL, y REAL NOT NULL, radius REAL NOT NULL, spiral_in REAL NOT NULL,
  spiral_out REAL NOT NULL, mode INTEGER NOT NULL, PRIMARY KEY(owner, seq)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS alignment_text(name TEXT PRIMARY KEY COLLATE NOCASE,
  draw_ticks INTEGER NOT NULL, tick_size REAL NOT NULL, preview_only INTEGER NOT NULL,
  keep_upright INTEGER NOT NULL, layer TEXT NOT NULL, chainage_source INTEGER NOT NULL,
  code_position INTEGER NOT NULL, straight_interval REAL NOT NULL, curve_interval REAL NOT NULL,
  label_geometry INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS alignment_text_entries(name TEXT NOT NULL COLLATE NOCASE,
  seq INTEGER NOT NULL, start_chainage REAL NOT NULL, end_chainage REAL NOT NULL,
  offset REAL NOT NULL, side INTEGER NOT NULL, flip INTEGER NOT NULL, text_style TEXT NOT NULL,
  number_format TEXT NOT NULL, PRIMARY KEY(name, seq)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS station_equations(alignment_id INTEGER NOT NULL, seq INTEGER NOT NULL,
  chainage REAL NOT NULL, back_station REAL NOT NULL, ahead_station REAL NOT NULL,
  PRIMARY KEY(alignment_id, seq)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS symbol_lines(number INTEGER NOT NULL, seq INTEGER NOT NULL,
  x1 REAL NOT NULL, y1 REAL NOT NULL, x2 REAL NOT NULL, y2 REAL NOT NULL,
  PRIMARY KEY(number, seq)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS symbol_origins(number INTEGER PRIMARY KEY, x REAL NOT NULL, y REAL NOT NULL);
CREATE TABLE IF NOT EXISTS point_symbols(id INTEGER PRIMARY KEY, scale_x REAL NOT NULL,
  scale_y REAL NOT NULL, rotation REAL NOT NULL);
)sql";

}  // namespace

bool EnsureAnnotationSchema(sqlite3* db) {
  {
    Statement probe(db, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'point_symbols'");
    if (probe.Step() && probe.Int(0) == 1) return true;
  }
  if (!Exec(db, "BEGIN IMMEDIATE")) return false;
  if (!Exec(db, kAnnotationSchema)) {
    Exec(db, "ROLLBACK");
    return false;
  }
  return Exec(db, "COMMIT");
}

namespace {

bool HasColumn(sqlite3* db, const char* table, std::u16string_view column) {
  Statement stmt(db, std::string("SELECT count(*) FROM pragma_table_info('") + table + "') WHERE name = ?1");
  stmt.Bind(1, column);
  return stmt.Step() && stmt.Int(0) == 1;
}

// Dimensions were once numbered as kind 8: such a database has rows in that identifier range.
constexpr int64_t kOldDimensionLow = int64_t{8} << 26;
constexpr int64_t kOldDimensionHigh = (int64_t{9} << 26) - 1;
constexpr int64_t kDimensionShift = int64_t{10 - 8} << 26;

bool HasOldDimensionIds(sqlite3* db) {
  Statement stmt(db, "SELECT 1 FROM polylines WHERE id BETWEEN ?1 AND ?2 LIMIT 1");
  stmt.Bind(1, kOldDimensionLow).Bind(2, kOldDimensionHigh);
  return stmt.Step();
}

}  // namespace

bool UpgradeSurveySchema(sqlite3* db) {
  const bool addColour = !HasColumn(db, "styles", u"colour");
  const bool renumber = HasOldDimensionIds(db);
  if (!addColour && !renumber) return true;
  if (!Exec(db, "BEGIN IMMEDIATE")) return false;
  bool ok = !addColour || Exec(db, "ALTER TABLE styles ADD COLUMN colour INTEGER NOT NULL DEFAULT 7");
  if (ok && renumber) {
    // Every place an identifier is stored moves with the dimension: its row, its vertices, its
    // extended data and the links from and to it.
    const char* steps[] = {
        "UPDATE polylines SET id = id + ?3 WHERE id BETWEEN ?1 AND ?2",
        "UPDATE vertices SET owner = owner + ?3 WHERE owner BETWEEN ?1 AND ?2",
        "UPDATE extended_data SET object_id = object_id + ?3 WHERE object_id BETWEEN ?1 AND ?2",
        "UPDATE links SET object_id = object_id + ?3 WHERE object_id BETWEEN ?1 AND ?2",
        "UPDATE links SET linked_id = linked_id + ?3 WHERE linked_id BETWEEN ?1 AND ?2",
    };
    for (const char* sql : steps) {
      Statement stmt(db, sql);
      ok = stmt.Bind(1, kOldDimensionLow).Bind(2, kOldDimensionHigh).Bind(3, kDimensionShift).Run();
      if (!ok) break;
    }
  }
  if (!ok) {
    Exec(db, "ROLLBACK");
    return false;
  }
  return Exec(db, "COMMIT");
}

bool CreateSurveySchema(sqlite3* db) {
  if (!Exec(db, "BEGIN IMMEDIATE")) return false;
  std::string sql = std::string(kSchema) + "PRAGMA user_version = " + std::to_string(UDBSQLite::kSchemaVersion) + ";";
  if (!Exec(db, sql.c_str())) {
    Exec(db, "ROLLBACK");
    return false;
  }
  return Exec(db, "COMMIT");
}

bool HasSurveySchema(sqlite3* db) {
  Statement stmt(db, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'points'");
  return stmt.Step() && stmt.Int(0) == 1;
}

}  // namespace kdx::detail
