// The survey document's job symbols with their drawings, and the current settings that
// annotation reads.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "db_sqlite.h"
#include "db_transaction.h"
#include "internal/sqlite_statement.h"
#include "recorder.h"
#include "survey_doc.h"
#include "utf.h"

namespace kdx {

using detail::Statement;

namespace {
constexpr char16_t kCurrentSymbol[] = u"CurrentSymbol";
constexpr char16_t kCurrentColour[] = u"CurrentColour";
constexpr char16_t kTextStyleName[] = u"CurrentTextStyle";
constexpr char16_t kTextScale[] = u"TextScale";
// Stands in when no job is open or the stored scale does not read as a positive number.
constexpr double kDefaultTextScale = 1000.0;
}  // namespace

// Gives the new symbol's number, or 0 when there is no database, the name is empty or taken, or an
// insert fails. The style row, the origin and the lines are written under one transaction scope,
// so a failure abandons all three together.
int USurveyDoc::CreateSymbol(const std::u16string& name, const std::vector<USymbolLine>& lines,
                             const UWPoint& insertPoint) {
  UDBSQLite* db = GetDatabase();
  if (!db || name.empty() || GetSymbolId(name) >= 0) return 0;
  UDBSQLiteTransaction scope(this);
  const int number = AddStyle(StyleList::kSymbols, name);
  // Once ok is false the && chains skip the later binds and runs, and the loop below ends.
  bool ok = number > 0;
  Statement origin(db->handle(), "INSERT INTO symbol_origins(number, x, y) VALUES(?1, ?2, ?3)");
  ok = ok && origin.Bind(1, int64_t{number}).Bind(2, insertPoint.x).Bind(3, insertPoint.y).Run();
  Statement insert(db->handle(), "INSERT INTO symbol_lines VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
  for (size_t i = 0; ok && i < lines.size(); ++i) {
    // SQLite refuses to bind to a statement that has been stepped and not reset, so each round
    // resets it first.
    insert.Reset();
    // The loop index goes in as the second column, and GetSymbolDrawing sorts by seq to return the
    // lines in drawing order. The INSERT names no columns, so the binds must follow the table's
    // column order.
    insert.Bind(1, int64_t{number}).Bind(2, static_cast<int64_t>(i)).Bind(3, lines[i].from.x).Bind(4, lines[i].from.y);
    ok = insert.Bind(5, lines[i].to.x).Bind(6, lines[i].to.y).Run();
  }
  if (!ok) {
    scope.Abandon();
    return 0;
  }
  return number;
}

// False leaves both outputs untouched. A symbol that has an origin row but no lines gives true
// with an empty list. Only x and y are stored, so heights come back as 0.
bool USurveyDoc::GetSymbolDrawing(int number, std::vector<USymbolLine>& lines, UWPoint& insertPoint) const {
  UDBSQLite* db = GetDatabase();
  if (!db) return false;
  {
    Statement origin(db->handle(), "SELECT x, y FROM symbol_origins WHERE number = ?1");
    if (!origin.Bind(1, int64_t{number}).Step()) return false;
    insertPoint = UWPoint{origin.Real(0), origin.Real(1), 0.0};
  }
  lines.clear();
  Statement stmt(db->handle(), "SELECT x1, y1, x2, y2 FROM symbol_lines WHERE number = ?1 ORDER BY seq");
  stmt.Bind(1, int64_t{number});
  while (stmt.Step())
    lines.push_back({UWPoint{stmt.Real(0), stmt.Real(1), 0.0}, UWPoint{stmt.Real(2), stmt.Real(3), 0.0}});
  return true;
}

int USurveyDoc::GetCurrentSymbol() const {
  UDBSQLite* db = GetDatabase();
  return db ? static_cast<int>(db->GetSettingInt(kCurrentSymbol, 0)) : 0;
}

void USurveyDoc::SetCurrentSymbol(int symbol) {
  if (UDBSQLite* db = GetDatabase()) db->SetSettingInt(kCurrentSymbol, symbol);
}

uint32_t USurveyDoc::GetCurrentColour() const {
  UDBSQLite* db = GetDatabase();
  // Colour 7 is the answer both without a database and when nothing has been stored.
  return db ? static_cast<uint32_t>(db->GetSettingInt(kCurrentColour, 7)) : 7;
}

void USurveyDoc::SetCurrentColour(uint32_t colour) {
  if (UDBSQLite* db = GetDatabase()) db->SetSettingInt(kCurrentColour, colour);
}

std::u16string USurveyDoc::GetTextStyleName() const {
  UDBSQLite* db = GetDatabase();
  return db ? db->GetSetting(kTextStyleName) : std::u16string();
}

void USurveyDoc::SetTextStyleName(const std::u16string& name) {
  if (UDBSQLite* db = GetDatabase()) db->SetSetting(kTextStyleName, name);
}

double USurveyDoc::GetTextScale() const {
  UDBSQLite* db = GetDatabase();
  if (!db) return kDefaultTextScale;
  std::string text = platform::text::U8(db->GetSetting(kTextScale));
  char* end = nullptr;
  double value = std::strtod(text.c_str(), &end);
  // The whole text must parse: "500" gives 500, while "500m", "0" and an empty text all fall back
  // to 1000.
  return !text.empty() && end && *end == '\0' && value > 0.0 ? value : kDefaultTextScale;
}

void USurveyDoc::SetTextScale(double scale) {
  char text[32];
  // The longest %.17g result takes 24 characters, so 32 leaves room for the terminator.
  std::snprintf(text, sizeof text, "%.17g", scale);  // read back without loss
  if (UDBSQLite* db = GetDatabase()) db->SetSetting(kTextScale, platform::text::U16(text));
}

void USurveyDoc::UpdatePropertyBar(int what) {
  // Changes nothing in the document; the call is only recorded.
  CallRecorder::Instance().Call("USurveyDoc::UpdatePropertyBar", {RecArg(what)}, 0);
}

}  // namespace kdx
