/*
 * Both functions climb from a view's document through its parents to a KdrxDoc, and answer null
 * when the view is no UView or has no document.
 */
#include "internal/active_job.h"

#include "kdrx_doc.h"
#include "uview.h"

namespace office {

KdrxDoc* ActiveJobOfView(platform::framework::CView* view) {
  auto* uview = dynamic_cast<kdxutils::UView*>(view);
  kdxutils::UDocument* doc = uview ? uview->GetDocument() : nullptr;
  if (!doc) return nullptr;
  // One step up comes first, even when the view's own document is already a KdrxDoc.
  if (doc->GetParent()) doc = doc->GetParent();
  while (!dynamic_cast<KdrxDoc*>(doc) && doc->GetParent()) doc = doc->GetParent();
  return dynamic_cast<KdrxDoc*>(doc);
}

KdrxDoc* OpenJobOfView(platform::framework::CView* view) {
  auto* uview = dynamic_cast<kdxutils::UView*>(view);
  kdxutils::UDocument* doc = uview ? uview->GetDocument() : nullptr;
  while (doc && doc->GetParent()) doc = doc->GetParent();
  auto* job = dynamic_cast<KdrxDoc*>(doc);
  return job && !job->IsBeingDeleted() ? job : nullptr;
}

}  // namespace office
