/*
 * Answers questions about a job's layers, points and named styles straight from the job database
 * and stores changes there, without keeping copies in the document. The look-ups first ask
 * GetDatabase, so a missing or closed database shows as 0, false, null or an empty result rather
 * than an error. Layers are changed through UDBLayer objects that are loaded and saved, while
 * styles are written with SQL here. The current layer and the current point number are settings of
 * the same database. View updates and regeneration are only recorded.
 */
#include "survey_doc.h"

#include <sqlite3.h>

#include "db_alignment.h"
#include "db_sqlite.h"
#include "db_transaction.h"
#include "recorder.h"
#include "road_data.h"
#include "internal/sqlite_statement.h"
#include "utf.h"

namespace kdx {

using detail::Statement;

namespace {

// These are the keys under which the values lie in the job database; with a changed key, values
// stored earlier would no longer be found.
constexpr char16_t kCurrentLayer[] = u"CurrentLayer";
constexpr char16_t kCurrentPointNumber[] = u"CurrentPointNumber";

// The number after `number`: its trailing digits count up ("A9" -> "A10", "099" -> "100"); a
// number without trailing digits gets "1" appended.
std::u16string Increment(std::u16string number) {
  // begin and end enclose the trailing digits. The counting works on the text itself, so long
  // numbers cannot overflow and leading zeros stay: "007" becomes "008".
  size_t end = number.size();
  size_t begin = end;
  while (begin > 0 && number[begin - 1] >= u'0' && number[begin - 1] <= u'9') --begin;
  // Without this case the insert at the end would still give "A1" for "A", but only by accident of
  // an empty digit run; here it is stated. The next call then counts "A1" to "A2".
  if (begin == end) return number + u"1";
  size_t i = end;
  while (i > begin) {
    --i;
    if (number[i] != u'9') {
      ++number[i];
      return number;
    }
    // A 9 turns to 0 and the carry moves one digit left: "A19" becomes "A10" for a moment, then
    // "A20".
    number[i] = u'0';
  }
  // Reached only when all trailing digits were 9. They are now zeros, so "A99" stands as "A00" and
  // the 1 set before them makes "A100".
  number.insert(begin, 1, u'1');
  return number;
}

}  // namespace

// The constructor and destructor are in survey_undo.cpp, where the undo history is complete.

URoadDataContainer* USurveyDoc::GetRoadDataContainer() {
  // Tested before the container, so one made earlier is not handed out while the database is
  // closed.
  if (!GetDatabase()) return nullptr;
  if (!roads_) roads_ = std::make_unique<URoadDataContainer>(this);
  return roads_.get();
}

// The open state is asked on each call because the database belongs to someone else, who may close
// it while the document still holds the pointer.
UDBSQLite* USurveyDoc::GetDatabase() const { return db_ && db_->isOpen() ? db_ : nullptr; }

ObjectId USurveyDoc::GetLayerId(const std::u16string& name) const {
  UDBSQLite* db = GetDatabase();
  if (!db) return 0;
  // The statement names no collation, so the one declared for the column decides whether case
  // counts.
  Statement stmt(db->handle(), "SELECT id FROM layers WHERE name = ?1");
  stmt.Bind(1, name);
  return stmt.Step() ? static_cast<ObjectId>(stmt.Int(0)) : 0;
}

std::u16string USurveyDoc::GetLayerName(ObjectId layer) const {
  UDBSQLite* db = GetDatabase();
  if (!db) return {};
  Statement stmt(db->handle(), "SELECT name FROM layers WHERE id = ?1");
  stmt.Bind(1, static_cast<int64_t>(layer));
  return stmt.Step() ? stmt.Text(0) : std::u16string();
}

ObjectId USurveyDoc::Add(UDBLayer& layer) {
  // Only a new layer is accepted: one that already has an identifier, belongs to another document
  // or has no name is refused before anything is saved.
  if (layer.GetId() != 0 || layer.GetDocument() != this || layer.GetName().empty()) return 0;
  return layer.Save(1) ? layer.GetId() : 0;
}

ObjectId USurveyDoc::AddLayer(const std::u16string& name, bool off, bool, bool, bool) {
  // An existing layer is answered as it is; `off` applies only to a layer made here.
  if (ObjectId existing = GetLayerId(name)) return existing;
  UDBLayer layer(this, name);
  if (off) layer.SetFlags(kLayerOff);
  return Add(layer);
}

bool USurveyDoc::SetLayerActive(ObjectId id) {
  UDBLayer layer(this);
  if (!layer.Load(id)) return false;
  layer.SetActive();
  return layer.Save(4);
}

ObjectId USurveyDoc::GetCurrentLayerId() const {
  UDBSQLite* db = GetDatabase();
  // Layer 1 is the answer until a current layer has been set; 0 means that there is no open
  // database.
  return db ? static_cast<ObjectId>(db->GetSettingInt(kCurrentLayer, 1)) : 0;
}

bool USurveyDoc::SetCurrentLayerId(ObjectId layer, bool notify) {
  UDBSQLite* db = GetDatabase();
  UDBLayer probe(this);
  // Loading the layer serves only to prove that it exists, so that the setting is not pointed at a
  // missing one.
  if (!db || !probe.Load(layer)) return false;
  db->SetSettingInt(kCurrentLayer, layer);
  if (notify) UpdateAllViews(nullptr, 2, nullptr);
  return true;
}

ObjectId USurveyDoc::GetPointId(const UPointNumber& number) const {
  UDBSQLite* db = GetDatabase();
  if (!db || number.IsEmpty()) return 0;
  Statement stmt(db->handle(), "SELECT id FROM points WHERE number = ?1");
  stmt.Bind(1, number.Text());
  return stmt.Step() ? static_cast<ObjectId>(stmt.Int(0)) : 0;
}

std::u16string USurveyDoc::GetNextPointNumber(const std::u16string& start) const {
  UDBSQLite* db = GetDatabase();
  if (!db) return {};
  // With points 1, 2 and 3 stored and "1" as the start, the loop below answers "4". The result is
  // neither reserved nor made current: until a point takes it, the same call answers the same
  // number again.
  std::u16string number = UPointNumber(start).Text();
  if (number.empty()) number = db->GetSetting(kCurrentPointNumber, u"1");
  while (GetPointId(UPointNumber(number)) != 0) number = Increment(number);
  return number;
}

void USurveyDoc::SetCurrentPointNumber(const std::u16string& number) {
  if (UDBSQLite* db = GetDatabase()) db->SetSetting(kCurrentPointNumber, UPointNumber(number).Text());
}

std::unique_ptr<UDBObject> USurveyDoc::GetDBObject(ObjectId id) {
  std::unique_ptr<UDBObject> object;
  // The identifier alone tells the kind, which selects the class to create; a kind not listed
  // gives null without a load.
  switch (GetObjectKind(id)) {
    case ObjectKind::kLayer: object = std::make_unique<UDBLayer>(this); break;
    case ObjectKind::kPoint: object = std::make_unique<UDBPoint>(this); break;
    case ObjectKind::kLine: object = std::make_unique<UDBLine>(this); break;
    case ObjectKind::kArc: object = std::make_unique<UDBArc>(this); break;
    case ObjectKind::kCircle: object = std::make_unique<UDBCircle>(this); break;
    case ObjectKind::kPolyLine: object = std::make_unique<UDBPolyLine>(this); break;
    case ObjectKind::kPolygon: object = std::make_unique<UDBPolygon>(this); break;
    case ObjectKind::kText: object = std::make_unique<UDBText>(this); break;
    case ObjectKind::kDimension: object = std::make_unique<UDBDimension>(this); break;
    case ObjectKind::kAlignment: object = std::make_unique<UDBAlignment>(this); break;
    default: return nullptr;
  }
  return object->Load(id) ? std::move(object) : nullptr;
}

std::vector<std::u16string> USurveyDoc::GetLayerList(int) const {
  std::vector<std::u16string> names;
  if (UDBSQLite* db = GetDatabase()) {
    Statement stmt(db->handle(), "SELECT name FROM layers ORDER BY id");
    while (stmt.Step()) names.push_back(stmt.Text(0));
  }
  return names;
}

std::vector<std::u16string> USurveyDoc::GetStyleNames(StyleList list) const {
  std::vector<std::u16string> names;
  if (UDBSQLite* db = GetDatabase()) {
    Statement stmt(db->handle(), "SELECT name FROM styles WHERE list = ?1 ORDER BY number");
    stmt.Bind(1, static_cast<int64_t>(list));
    while (stmt.Step()) names.push_back(stmt.Text(0));
  }
  return names;
}

int USurveyDoc::AddStyle(StyleList list, const std::u16string& name) {
  UDBSQLite* db = GetDatabase();
  if (!db || name.empty()) return 0;
  // Declared before the statement, so the statement is destroyed first and the transaction scope
  // ends last.
  UDBSQLiteTransaction scope(this);
  // The number is found and used in one statement. max without GROUP BY yields a row even for an
  // empty list, where coalesce makes the first number 1. A list with 1, 2 and 5 gets 6: gaps are
  // not filled.
  Statement stmt(db->handle(),
                 "INSERT INTO styles(list, number, name, font, height) "
                 "SELECT ?1, coalesce(max(number), 0) + 1, ?2, ?3, ?4 FROM styles WHERE list = ?1 RETURNING number");
  stmt.Bind(1, static_cast<int64_t>(list)).Bind(2, name).Bind(3, std::u16string()).Bind(4, 0.0);
  int number = stmt.Step() ? static_cast<int>(stmt.Int(0)) : 0;
  stmt.Run();
  return number;
}

int USurveyDoc::AddTextStyle(const UTextTableEntry& entry) {
  // AddStyle chooses the number and stores an empty font and height 0, which the update below
  // replaces; entry.number is not used. A nonzero answer also shows that the database is open, so
  // GetDatabase can be dereferenced.
  int number = AddStyle(StyleList::kTextStyles, entry.name);
  if (number == 0) return 0;
  Statement stmt(GetDatabase()->handle(),
                 "UPDATE styles SET font = ?1, height = ?2, colour = ?4 WHERE list = 3 AND number = ?3");
  stmt.Bind(1, entry.font).Bind(2, entry.height).Bind(3, int64_t{number}).Bind(4, int64_t{entry.colour});
  return stmt.Run() ? number : 0;
}

bool USurveyDoc::Load(UTextTableEntry& entry, const std::u16string& name) const {
  UDBSQLite* db = GetDatabase();
  if (!db) return false;
  Statement stmt(db->handle(), "SELECT number, name, font, height, colour FROM styles WHERE list = 3 AND name = ?1");
  stmt.Bind(1, name);
  if (!stmt.Step()) return false;
  // The entry is filled by position, so the SELECT columns must stay in the order of the fields of
  // UTextTableEntry. When no row is found, the caller's entry is left untouched.
  entry = UTextTableEntry{static_cast<int>(stmt.Int(0)), stmt.Text(1), stmt.Text(2), stmt.Real(3),
                          static_cast<uint32_t>(stmt.Int(4))};
  return true;
}

bool USurveyDoc::Load(UTextTableEntry& entry, int number) const {
  UDBSQLite* db = GetDatabase();
  if (!db) return false;
  Statement stmt(db->handle(), "SELECT number, name, font, height, colour FROM styles WHERE list = 3 AND number = ?1");
  stmt.Bind(1, int64_t{number});
  if (!stmt.Step()) return false;
  entry = UTextTableEntry{static_cast<int>(stmt.Int(0)), stmt.Text(1), stmt.Text(2), stmt.Real(3),
                          static_cast<uint32_t>(stmt.Int(4))};
  return true;
}

void USurveyDoc::UpdateAllViews(void* sender, intptr_t hint, void* object) {
  CallRecorder::Instance().Call("USurveyDoc::UpdateAllViews", {RecArg(sender), RecArg(hint), RecArg(object)}, 0);
}

void USurveyDoc::Regen() { CallRecorder::Instance().Call("USurveyDoc::Regen", {}, 0); }

}  // namespace kdx
