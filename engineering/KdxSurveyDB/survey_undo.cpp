// Undo of the survey data on SQLite sessions: a step records the changes made to the job
// database between StartUndo and EndUndo as a changeset; undo applies its inverse, redo the
// changeset itself. The settings table is left out: its values are held in memory while the job
// is open and written by saveSettings.
#define SQLITE_ENABLE_SESSION 1
#define SQLITE_ENABLE_PREUPDATE_HOOK 1
#include <sqlite3.h>

#include <cstring>
#include <string>
#include <vector>

#include "db_sqlite.h"
#include "internal/survey_log.h"
#include "recorder.h"
#include "road_data.h"
#include "survey_doc.h"

namespace kdx {
namespace detail {

struct UndoStep {
  int id = 0;
  enum Kind { kChanges, kCodes, kPlotWindow } kind = kChanges;
  std::string changeset;
  SurveyCodeList codes;
  std::u16string drawing;
  UWPoint origin;
  double scale = 0.0;
};

class UndoHistory {
 public:
  using Step = UndoStep;

  ~UndoHistory() { DropSession(); }

  void DropSession() {
    if (session) sqlite3session_delete(session);
    session = nullptr;
  }

  std::vector<Step> undo;
  std::vector<Step> redo;
  sqlite3_session* session = nullptr;
  int depth = 0;
  int openId = 0;
};

namespace {

int SkipSettings(void*, const char* table) { return std::strcmp(table, "settings") != 0; }

// A row that is not as the step left it: the step's values win.
int OnConflict(void*, int conflict, sqlite3_changeset_iter*) {
  return conflict == SQLITE_CHANGESET_DATA || conflict == SQLITE_CHANGESET_CONFLICT ? SQLITE_CHANGESET_REPLACE
                                                                                    : SQLITE_CHANGESET_OMIT;
}

// Applies a changeset (or its inverse) in one transaction.
bool Apply(UDBSQLite& db, const std::string& changeset, bool inverse) {
  std::string data = changeset;
  if (inverse) {
    int size = 0;
    void* inverted = nullptr;
    if (sqlite3changeset_invert(static_cast<int>(changeset.size()), changeset.data(), &size, &inverted) != SQLITE_OK)
      return false;
    data.assign(static_cast<const char*>(inverted), static_cast<size_t>(size));
    sqlite3_free(inverted);
  }
  if (!db.BeginTransaction()) return false;
  int rc = sqlite3changeset_apply(db.handle(), static_cast<int>(data.size()), data.data(), nullptr, OnConflict, nullptr);
  if (rc != SQLITE_OK) LogSurveyMessage("an undo step could not be applied");
  return db.EndTransaction(rc == SQLITE_OK) && rc == SQLITE_OK;
}

}  // namespace
}  // namespace detail

USurveyDoc::USurveyDoc(UDBSQLite* db) : db_(db), undo_(std::make_unique<detail::UndoHistory>()) {}

USurveyDoc::~USurveyDoc() = default;

void USurveyDoc::SetDatabase(UDBSQLite* db) {
  undo_ = std::make_unique<detail::UndoHistory>();
  db_ = db;
}

void USurveyDoc::StartUndo(int id) {
  detail::UndoHistory& h = *undo_;
  if (h.depth++ > 0) return;
  h.openId = id;
  UDBSQLite* db = GetDatabase();
  if (!db || sqlite3session_create(db->handle(), "main", &h.session) != SQLITE_OK) {
    h.session = nullptr;
    return;
  }
  sqlite3session_table_filter(h.session, detail::SkipSettings, nullptr);
  if (sqlite3session_attach(h.session, nullptr) != SQLITE_OK) h.DropSession();
}

void USurveyDoc::EndUndo() {
  detail::UndoHistory& h = *undo_;
  if (h.depth == 0 || --h.depth > 0 || !h.session) return;
  int size = 0;
  void* changes = nullptr;
  if (sqlite3session_changeset(h.session, &size, &changes) == SQLITE_OK && size > 0) {
    detail::UndoStep step;
    step.id = h.openId;
    step.changeset.assign(static_cast<const char*>(changes), static_cast<size_t>(size));
    h.undo.push_back(std::move(step));
    h.redo.clear();
  }
  sqlite3_free(changes);
  h.DropSession();
}

bool USurveyDoc::CanUndo() const { return undo_->depth == 0 && !undo_->undo.empty(); }
bool USurveyDoc::CanRedo() const { return undo_->depth == 0 && !undo_->redo.empty(); }
int USurveyDoc::GetUndoId() const { return undo_->undo.empty() ? 0 : undo_->undo.back().id; }

void USurveyDoc::StoreUndo(const SurveyCodeList& codes) {
  if (codes.empty()) return;
  detail::UndoHistory::Step step;
  step.kind = detail::UndoHistory::Step::kCodes;
  step.codes = codes;
  undo_->undo.push_back(std::move(step));
  undo_->redo.clear();
}

void USurveyDoc::StoreUndo(const std::u16string& drawing, const UWPoint& origin, double scale) {
  detail::UndoHistory::Step step;
  step.kind = detail::UndoHistory::Step::kPlotWindow;
  step.drawing = drawing;
  step.origin = origin;
  step.scale = scale;
  undo_->undo.push_back(std::move(step));
  undo_->redo.clear();
}

bool USurveyDoc::ApplyStep(detail::UndoStep& step, bool redo) {
  using Step = detail::UndoStep;
  switch (step.kind) {
    case Step::kCodes:
      return codeUndoHandler_ && codeUndoHandler_(step.codes, redo ? 2 : 1);
    case Step::kPlotWindow:
      // The exchange leaves the values to go back to in the step.
      return plotUndoHandler_ && plotUndoHandler_(step.drawing, step.origin, step.scale);
    case Step::kChanges:
      break;
  }
  UDBSQLite* db = GetDatabase();
  return db && detail::Apply(*db, step.changeset, !redo);
}

// Takes the last step of one list, applies it and files it on the other.
bool USurveyDoc::MoveStep(bool redo) {
  detail::UndoHistory& h = *undo_;
  std::vector<detail::UndoStep>& from = redo ? h.redo : h.undo;
  std::vector<detail::UndoStep>& to = redo ? h.undo : h.redo;
  if (h.depth > 0 || from.empty() || !GetDatabase()) return false;
  detail::UndoStep step = from.back();
  if (!ApplyStep(step, redo)) return false;
  from.pop_back();
  to.push_back(std::move(step));
  // The current layer is a setting, outside the steps: a layer the step took away stops being
  // current.
  UDBLayer current(this);
  if (!current.Load(GetCurrentLayerId())) SetCurrentLayerId(1, false);
  SetModified(true);
  return true;
}

bool USurveyDoc::Undo() { return MoveStep(false); }
bool USurveyDoc::Redo() { return MoveStep(true); }

}  // namespace kdx
