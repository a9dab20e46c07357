/*
 * Makes document templates for the libraries and the simple panel that their views show.
 * MakeLibraryTemplate stores the document name in the template's strings, and ULibraryView later
 * reads it back through its document's template to label the panel. PreviewDocTemplate uses the
 * same path for the preview classes.
 */
#include "library_template.h"

#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "udocument.h"
#include "utf.h"

namespace kdxutils {

IMPLEMENT_DYNCREATE(ULibraryView, UView)
IMPLEMENT_DYNCREATE(UPreviewDoc, UDocument)
IMPLEMENT_DYNCREATE(UPreviewView, ULibraryView)

wxWindow* ULibraryView::CreateViewWindow(wxWindow* parent) {
  auto* panel = new wxPanel(parent, wxID_ANY);
  std::u16string name;
  // Without a document or a template the name stays empty and the panel is created with a blank
  // label.
  if (fw::CDocument* doc = m_pDocument; doc && doc->GetDocTemplate())
    doc->GetDocTemplate()->GetDocString(name, fw::CDocTemplate::docName);
  auto* sizer = new wxBoxSizer(wxVERTICAL);
  sizer->Add(new wxStaticText(panel, wxID_ANY, wxString::FromUTF8(platform::text::U8(name))), 0, wxALL, 8);
  panel->SetSizer(sizer);
  return panel;
}

UDocTemplate* MakeLibraryTemplate(std::uint32_t resourceId, const fw::CRuntimeClass* docClass,
                                  const fw::CRuntimeClass* viewClass, std::u16string_view docName,
                                  std::u16string_view creatorName) {
  auto* tmpl = new UDocTemplate(resourceId, docClass, RUNTIME_CLASS(CViewPane), viewClass, creatorName, 0, false);
  // "Preview" becomes "Preview\nPreview"; the second part is the document name that
  // CreateViewWindow asks for.
  std::u16string strings(docName);
  strings += u'\n';
  strings += docName;
  tmpl->SetDocStrings(strings);
  return tmpl;
}

UDocTemplate* PreviewDocTemplate() {
  return MakeLibraryTemplate(kPreviewTemplateId, RUNTIME_CLASS(UPreviewDoc), RUNTIME_CLASS(UPreviewView), u"Preview");
}

}  // namespace kdxutils
