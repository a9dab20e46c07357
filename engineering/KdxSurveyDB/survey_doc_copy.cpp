// Copying the survey data into another job, and the selection of the survey data.
#include "db_objects.h"
#include "db_sqlite.h"
#include "survey_doc.h"

namespace kdx {

bool USurveyDoc::CopyDocument(USurveyDoc& target) {
  UDBSQLite* from = GetDatabase();
  UDBSQLite* to = target.GetDatabase();
  if (!from || !to || !to->CopyFrom(*from)) return false;
  // The whole database goes across: identifiers stay as they were.
  idMap_.clear();
  target.selection_.clear();
  target.SetModified(true);
  return true;
}

int USurveyDoc::SelectAll(void*, std::uint32_t flags) {
  selection_.clear();
  if (!GetDatabase()) return 0;
  // Every point of every layer (the flags choose among kinds of objects this data does not have).
  (void)flags;
  UDBPoint point(this);
  if (point.Enumerate(UWRect{}, 0x500000))
    while (const ObjectId id = point.Next()) selection_.push_back(id);
  return static_cast<int>(selection_.size());
}

void USurveyDoc::EndSelection(bool) { selection_.clear(); }

}  // namespace kdx
