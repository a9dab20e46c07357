#include "db_transaction.h"

#include <exception>

#include "db_sqlite.h"
#include "survey_doc.h"

namespace kdx {

UDBSQLiteTransaction::UDBSQLiteTransaction(USurveyDoc* doc) : uncaught_(std::uncaught_exceptions()) {
  setSurveyDoc(doc);
}

void UDBSQLiteTransaction::setSurveyDoc(USurveyDoc* doc) {
  if (db_ || !doc) return;
  UDBSQLite* db = doc->GetDatabase();
  if (db && db->BeginTransaction()) db_ = db;
}

UDBSQLiteTransaction::~UDBSQLiteTransaction() {
  if (!db_) return;
  // Unwinding past this scope means its work did not finish: it is undone.
  db_->EndTransaction(!abandoned_ && std::uncaught_exceptions() <= uncaught_);
}

}  // namespace kdx
