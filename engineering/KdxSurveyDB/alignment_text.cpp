/*
 * Stores alignment annotation settings and station equations in the SQLite database behind a
 * survey document. Settings are split over a header row and numbered entry rows that share the
 * alignment's name, while equations are filed under the alignment's id. Saving deletes the old
 * rows and inserts the new ones inside one transaction scope, which is abandoned at the first
 * failure. Loading reads rows back in a fixed order, and without a database both loading and
 * saving answer false.
 */
#include "alignment_text.h"

#include "bulge_arc.h"
#include "db_sqlite.h"
#include "db_transaction.h"
#include "internal/sqlite_statement.h"
#include "survey_doc.h"

namespace kdx {

using detail::Statement;

namespace {

// Gives null when the document or its database is missing, so callers need a single check.
sqlite3* Handle(const USurveyDoc* doc) {
  UDBSQLite* db = doc ? doc->GetDatabase() : nullptr;
  return db ? db->handle() : nullptr;
}

}  // namespace

bool UAlignmentTextEntry::Contains(double c) const {
  // For the range 100 to 200, 150 passes the middle test, while values at 100 or 200 pass through
  // the tolerance tests. An entry whose start and end are equal matches just around that chainage.
  return Is_Zero(c - m_dStartChainage) || (m_dStartChainage < c && c < m_dEndChainage) || Is_Zero(c - m_dEndChainage);
}

bool UAlignmentText::GetEntry(int index, UAlignmentTextEntry& entry) const {
  if (index < 0 || index >= GetCount()) return false;
  entry = entries_[static_cast<size_t>(index)];
  return true;
}

bool UAlignmentTextContainer::IsNewStreamName(const std::u16string& name) const {
  sqlite3* db = Handle(doc_);
  // Without a database nothing can be filed under the name, so it counts as new.
  if (!db) return true;
  Statement stmt(db, "SELECT 1 FROM alignment_text WHERE name = ?1");
  return !stmt.Bind(1, name).Step();
}

bool UAlignmentTextContainer::Load(UAlignmentText& text, const std::u16string& name) const {
  sqlite3* db = Handle(doc_);
  if (!db) return false;
  {
    Statement stmt(db,
                   "SELECT draw_ticks, tick_size, preview_only, keep_upright, layer, chainage_source, code_position, "
                   "straight_interval, curve_interval, label_geometry FROM alignment_text WHERE name = ?1");
    // An unknown name returns before text is touched, so the caller keeps the settings it had.
    if (!stmt.Bind(1, name).Step()) return false;
    UAlignmentTextHeader& h = text.GetHeader();
    h.m_bDrawTicks = stmt.Int(0) != 0;
    h.m_dTickSize = stmt.Real(1);
    h.m_bPreviewOnly = stmt.Int(2) != 0;
    h.m_bKeepUpright = stmt.Int(3) != 0;
    h.m_strLayer = stmt.Text(4);
    h.m_nChainageSource = static_cast<int32_t>(stmt.Int(5));
    h.m_nCodePosition = static_cast<int32_t>(stmt.Int(6));
    h.m_dStraightInterval = stmt.Real(7);
    h.m_dCurveInterval = stmt.Real(8);
    h.m_bLabelGeometry = stmt.Int(9) != 0;
  }
  // Entries are appended below, so a reused object would otherwise keep its old ranges in front of
  // the loaded ones.
  text.RemoveAll();
  Statement entries(db,
                    "SELECT start_chainage, end_chainage, offset, side, flip, text_style, number_format "
                    "FROM alignment_text_entries WHERE name = ?1 ORDER BY seq");
  entries.Bind(1, name);
  while (entries.Step()) {
    UAlignmentTextEntry e;
    e.m_dStartChainage = entries.Real(0);
    e.m_dEndChainage = entries.Real(1);
    e.m_dOffset = entries.Real(2);
    e.m_nSide = static_cast<int16_t>(entries.Int(3));
    e.m_bFlip = entries.Int(4) != 0;
    e.m_strTextStyle = entries.Text(5);
    e.m_strNumberFormat = entries.Text(6);
    text.Add(e);
  }
  return true;
}

bool UAlignmentTextContainer::Save(const UAlignmentText& text, const std::u16string& name) {
  sqlite3* db = Handle(doc_);
  if (!db || name.empty()) return false;
  // The scope opens before the deletion, so a failing insert gives up the deletion too and the
  // former settings are not lost.
  UDBSQLiteTransaction scope(doc_);
  if (!Delete(name)) {
    scope.Abandon();
    return false;
  }
  const UAlignmentTextHeader& h = text.GetHeader();
  // No columns are named, so the parameter numbers must follow the column order of the table. The
  // same holds for the entries insert below.
  Statement header(db, "INSERT INTO alignment_text VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
  header.Bind(1, name).Bind(2, int64_t{h.m_bDrawTicks}).Bind(3, h.m_dTickSize).Bind(4, int64_t{h.m_bPreviewOnly});
  header.Bind(5, int64_t{h.m_bKeepUpright}).Bind(6, h.m_strLayer).Bind(7, int64_t{h.m_nChainageSource});
  header.Bind(8, int64_t{h.m_nCodePosition}).Bind(9, h.m_dStraightInterval).Bind(10, h.m_dCurveInterval);
  bool ok = header.Bind(11, int64_t{h.m_bLabelGeometry}).Run();
  Statement insert(db, "INSERT INTO alignment_text_entries VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)");
  // The loop index is stored as seq, by which Load sorts, so the entries come back in their
  // present order. The first failing row ends the loop.
  for (int i = 0; ok && i < text.GetCount(); ++i) {
    UAlignmentTextEntry e;
    text.GetEntry(i, e);
    // The prepared statement is reused for the rows and must be reset before it can be bound and
    // run again.
    insert.Reset();
    insert.Bind(1, name).Bind(2, int64_t{i}).Bind(3, e.m_dStartChainage).Bind(4, e.m_dEndChainage).Bind(5, e.m_dOffset);
    insert.Bind(6, int64_t{e.m_nSide}).Bind(7, int64_t{e.m_bFlip}).Bind(8, e.m_strTextStyle).Bind(9, e.m_strNumberFormat);
    ok = insert.Run();
  }
  if (!ok) scope.Abandon();
  return ok;
}

bool UAlignmentTextContainer::Delete(const std::u16string& name) {
  sqlite3* db = Handle(doc_);
  if (!db) return false;
  UDBSQLiteTransaction scope(doc_);
  Statement header(db, "DELETE FROM alignment_text WHERE name = ?1");
  Statement entries(db, "DELETE FROM alignment_text_entries WHERE name = ?1");
  // Deleting a name that has no rows is no error in SQL, and Save relies on that when it stores
  // settings for the first time.
  bool ok = header.Bind(1, name).Run() && entries.Bind(1, name).Run();
  if (!ok) scope.Abandon();
  return ok;
}

bool UStationEquationTable::Load(std::vector<UStationEquationObject>& equations, ObjectId alignment) const {
  sqlite3* db = Handle(doc_);
  // Identifier 0 names no alignment. The list is cleared after this check, so a refused call
  // leaves it alone, while an alignment without equations gives true and an empty list.
  if (!db || alignment == 0) return false;
  equations.clear();
  // Equations at the same chainage keep their saved order through seq: saved as 50, 20, 50 they
  // load as 20, the first 50, the second 50.
  Statement stmt(db,
                 "SELECT chainage, back_station, ahead_station FROM station_equations WHERE alignment_id = ?1 "
                 "ORDER BY chainage, seq");
  stmt.Bind(1, static_cast<int64_t>(alignment));
  while (stmt.Step()) equations.push_back({stmt.Real(0), stmt.Real(1), stmt.Real(2)});
  return true;
}

bool UStationEquationTable::Save(const std::vector<UStationEquationObject>& equations, ObjectId alignment) {
  sqlite3* db = Handle(doc_);
  if (!db || alignment == 0) return false;
  UDBSQLiteTransaction scope(doc_);
  Statement clear(db, "DELETE FROM station_equations WHERE alignment_id = ?1");
  bool ok = clear.Bind(1, static_cast<int64_t>(alignment)).Run();
  Statement insert(db, "INSERT INTO station_equations VALUES(?1, ?2, ?3, ?4, ?5)");
  // With an empty list the loop does not run, and the deletion above is the whole effect.
  for (size_t i = 0; ok && i < equations.size(); ++i) {
    insert.Reset();
    insert.Bind(1, static_cast<int64_t>(alignment)).Bind(2, static_cast<int64_t>(i)).Bind(3, equations[i].m_dChainage);
    ok = insert.Bind(4, equations[i].m_dBackStation).Bind(5, equations[i].m_dAheadStation).Run();
  }
  if (!ok) scope.Abandon();
  return ok;
}

}  // namespace kdx
