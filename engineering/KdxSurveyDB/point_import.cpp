// Points delivered in bulk, imported into the survey document in one transaction.
#include <cmath>

#include "db_objects.h"
#include "db_transaction.h"
#include "recorder.h"
#include "survey_doc.h"

namespace kdx {

int USurveyDoc::ImportPointFromDataObjects(USurveyView* view, const std::vector<UPointEntryDataObject>& points,
                                           bool replace, bool f2, bool f3, bool f4, bool f5) {
  CallRecorder::Instance().Call(
      "USurveyDoc::ImportPointFromDataObjects",
      {RecArg(view), RecArg(points.size()), RecArg(replace), RecArg(f2), RecArg(f3), RecArg(f4), RecArg(f5)}, 0);
  if (!GetDatabase()) return -1;
  UDBSQLiteTransaction scope(this);
  const ObjectId layer = GetCurrentLayerId();
  int stored = 0;
  for (const UPointEntryDataObject& entry : points) {
    if (entry.number.IsEmpty()) continue;
    const ObjectId existing = GetPointId(entry.number);
    if (existing != 0 && !replace) continue;
    UDBPoint point(this);
    if (existing != 0 && !point.Load(existing)) {
      scope.Abandon();
      return -1;
    }
    if (existing == 0) {
      point.SetName(entry.number.Text());
      point.SetLayer(layer);
    }
    point.SetPosition(entry.x, entry.y);
    point.SetHeight(entry.height);
    point.SetCode(entry.code);
    if (!point.Save(existing != 0 ? 4 : 1)) {
      scope.Abandon();
      return -1;
    }
    ++stored;
  }
  return stored;
}

}  // namespace kdx
