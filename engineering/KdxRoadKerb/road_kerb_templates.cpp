/*
 * Registers the road and kerb document with its five views and builds a template for each view.
 * The factories differ only in id, view class and title: they all share URoadKerbDocument, and
 * each call makes a new request to MakeLibraryTemplate.
 */
#include "road_kerb_templates.h"

namespace kdx {

using kdxutils::UDocument;
using kdxutils::ULibraryView;

// Each class declared with DECLARE_DYNCREATE needs its matching line here, naming its direct base;
// RUNTIME_CLASS below refers to what these lines define, so a new view without one would fail to
// link.
IMPLEMENT_DYNCREATE(URoadKerbDocument, UDocument)
IMPLEMENT_DYNCREATE(UPavementView, ULibraryView)
IMPLEMENT_DYNCREATE(UKerbView, ULibraryView)
IMPLEMENT_DYNCREATE(UTempKerbView, ULibraryView)
IMPLEMENT_DYNCREATE(UIntersectionView, ULibraryView)
IMPLEMENT_DYNCREATE(UTempKerbQuickProfileView, ULibraryView)

kdxutils::UDocTemplate* PavementViewInitialTemplate() {
  return kdxutils::MakeLibraryTemplate(kPavementViewInitialTemplateId, RUNTIME_CLASS(URoadKerbDocument),
                                       RUNTIME_CLASS(UPavementView), u"Pavement");
}

kdxutils::UDocTemplate* KerbViewInitialTemplate() {
  return kdxutils::MakeLibraryTemplate(kKerbViewInitialTemplateId, RUNTIME_CLASS(URoadKerbDocument),
                                       RUNTIME_CLASS(UKerbView), u"Kerb");
}

kdxutils::UDocTemplate* TempKerbViewInitialTemplate() {
  return kdxutils::MakeLibraryTemplate(kTempKerbViewInitialTemplateId, RUNTIME_CLASS(URoadKerbDocument),
                                       RUNTIME_CLASS(UTempKerbView), u"Temporary Kerb");
}

kdxutils::UDocTemplate* IntersectionViewInitialTemplate() {
  return kdxutils::MakeLibraryTemplate(kIntersectionViewInitialTemplateId, RUNTIME_CLASS(URoadKerbDocument),
                                       RUNTIME_CLASS(UIntersectionView), u"Intersection");
}

// The quick profile has a view class and id of its own, separate from the temporary kerb view
// above.
kdxutils::UDocTemplate* TempKerbViewQuickProfileInitialTemplate() {
  return kdxutils::MakeLibraryTemplate(kTempKerbViewQuickProfileInitialTemplateId, RUNTIME_CLASS(URoadKerbDocument),
                                       RUNTIME_CLASS(UTempKerbQuickProfileView), u"Quick Profile");
}

}  // namespace kdx
