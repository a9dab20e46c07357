// Terrain model write: a surface model of the active job delivered triangle by triangle.
#include "internal/call_frame.h"
#include "internal/methods.h"
#include "status_codes.h"
#include "surface_model.h"
#include "survey_doc.h"

namespace office::automation::methods {

I2 StartDTMWrite(P& proxy, Io name, bool replace) {
  CallFrame frame(proxy, Access::kRead);
  if (!frame.Doc()) return kStatusNoJob;
  if (!frame.ViewIdle()) return kStatusViewBusy;
  const std::u16string surface = TextOf(name);
  if (!replace && frame.Doc()->GetSurfaceModel(surface)) return kStatusInvalid;
  proxy.Lists().triangles.Clear();
  proxy.Lists().surface_name = surface;
  return kStatusOk;
}

I2 AddDTMTriangle(P& proxy, double x1, double y1, double z1, double x2, double y2, double z2, double x3, double y3,
                  double z3) {
  const UWTriangle triangle = {kdx::UWPoint{x1, y1, z1}, kdx::UWPoint{x2, y2, z2}, kdx::UWPoint{x3, y3, z3}};
  return proxy.Lists().triangles.Append(triangle) ? kStatusOk : kStatusOutOfRange;
}

// The new model is built beside the old one of the same name, which is removed only once the new
// one is complete, all in the call's transaction: a failure leaves the old model as it was.
I2 EndDTMWrite(P& proxy) {
  auto& triangles = proxy.Lists().triangles;
  triangles.Trim();
  CallFrame frame(proxy);
  kdx::USurveyDoc* doc = frame.Doc();
  if (!doc) return kStatusNoJob;
  const std::u16string& name = proxy.Lists().surface_name;
  const std::unique_ptr<kdx::USurfaceModelDoc> old = doc->GetSurfaceModel(name);
  kdx::USurfaceModelDoc model(doc);
  const bool built = AllOrNothing(frame, [&] {
    if (!model.CreateDocument(name, doc->GetMeshContainer())) return false;
    for (const UWTriangle& t : triangles.Entries()) {
      const kdx::UDBTriangle triangle(doc, {t[0].x, t[0].y, t[0].z, 0.0}, {t[1].x, t[1].y, t[1].z, 0.0},
                                      {t[2].x, t[2].y, t[2].z, 0.0}, &model);
      if (!model.Add(triangle, false, 1, true)) return false;
    }
    model.UpdateDTMSettings(false, 1, nullptr, true, nullptr);
    model.CreateContours();
    return !old || doc->DeleteSurfaceModel(*old);
  });
  if (!built) return kStatusNotAdded;
  frame.Changed();
  return kStatusOk;
}

}  // namespace office::automation::methods
