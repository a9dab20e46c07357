// The job behind a view of the main window.
#pragma once

namespace platform::framework {
class CView;
}

namespace office {

class KdrxDoc;

// The job of an engineering view (a kdxutils::UView): its document's parent when it has one,
// then up the parents while the document is not a job; null when the walk ends without one or
// the view is none or of another kind.
KdrxDoc* ActiveJobOfView(platform::framework::CView* view);

// The job at the top of the view's document chain, when the top document is a job that is not
// being deleted; null otherwise.
KdrxDoc* OpenJobOfView(platform::framework::CView* view);

}  // namespace office
