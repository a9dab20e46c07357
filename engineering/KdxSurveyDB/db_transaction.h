// One transaction of the job database per scope.
//
// Everything the survey database does while a UDBSQLiteTransaction lives is committed as one unit
// when it ends. A scope inside another one is a savepoint of the outer transaction: ending it
// keeps its work for the outer commit. A scope left by an exception (stack unwinding) rolls back
// its own work instead, and a rollback of the outermost scope leaves the file as it was. There is
// no explicit commit call; Abandon makes the scope roll its own work back when it ends.
#pragma once

namespace kdx {

class USurveyDoc;
class UDBSQLite;

class UDBSQLiteTransaction {
 public:
  // Begins at once on the document's database; a null document (or one without an open
  // database) begins nothing until setSurveyDoc binds one.
  explicit UDBSQLiteTransaction(USurveyDoc* doc = nullptr);
  // Binds the scope to a document and begins there; ignored when already bound.
  void setSurveyDoc(USurveyDoc* doc);
  ~UDBSQLiteTransaction();
  UDBSQLiteTransaction(const UDBSQLiteTransaction&) = delete;
  UDBSQLiteTransaction& operator=(const UDBSQLiteTransaction&) = delete;

  // True while the scope holds a transaction or savepoint.
  bool active() const { return db_ != nullptr; }
  // Undoes the scope's work when it ends, as if it were left by an exception.
  void Abandon() { abandoned_ = true; }

 private:
  UDBSQLite* db_ = nullptr;
  int uncaught_ = 0;
  bool abandoned_ = false;
};

}  // namespace kdx
