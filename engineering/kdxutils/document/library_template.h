// The views and templates of the engineering libraries' stand-ins. Each library makes its
// templates with MakeLibraryTemplate: panes (CViewPane) holding the library's own view class over
// its own document class. Library templates carry a document name only (no file type and no
// file-new name), so they never take part in File New and never claim a file by its extension.
#pragma once

#include <cstdint>
#include <string_view>

#include "udoc_template.h"
#include "udocument.h"
#include "uview.h"

namespace kdxutils {

// A library view: a panel that names the document type it shows (the template's document name).
class ULibraryView : public UView {
  DECLARE_DYNCREATE(ULibraryView)

 protected:
  wxWindow* CreateViewWindow(wxWindow* parent) override;
};

// A template of a library: `docClass` and `viewClass` in panes, the document strings
// "<docName>\n<docName>" and the creator name given. The caller owns it until it is added to the
// application.
UDocTemplate* MakeLibraryTemplate(std::uint32_t resourceId, const fw::CRuntimeClass* docClass,
                                  const fw::CRuntimeClass* viewClass, std::u16string_view docName,
                                  std::u16string_view creatorName = u"");

// The engineering base library's own template: the print preview of a job's drawing.
inline constexpr std::uint32_t kPreviewTemplateId = 27304;
class UPreviewDoc : public UDocument {
  DECLARE_DYNCREATE(UPreviewDoc)
};
class UPreviewView : public ULibraryView {
  DECLARE_DYNCREATE(UPreviewView)
};
UDocTemplate* PreviewDocTemplate();

}  // namespace kdxutils
