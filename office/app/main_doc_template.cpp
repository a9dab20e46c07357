/*
 * Holds the table of the program's own document templates, builds template objects from it,
 * decides how they match and open files, and appends file-dialog filters. MakeOwnTemplates pairs
 * each table row with a document class and hands the row's strings to the template, which
 * AppendTemplateFilter later reads back through GetDocString. OpenDocumentFile takes over from the
 * base class only when it has both a path and a window maker. The filter functions share one
 * running count, ofn.nMaxCustFilter, so they must append to the same filter string.
 */
#include "main_doc_template.h"

#include "frame_wnd.h"
#include "import_docs.h"
#include "kdrx5_doc.h"
#include "kdrx_doc.h"
#include "udocument.h"
#include "view.h"

namespace office {

namespace fw = platform::framework;

using fw::CDocument;
using kdxutils::UDocTemplate;
IMPLEMENT_DYNAMIC(UMainDocTemplate, UDocTemplate)

const std::array<OwnTemplateInfo, 8> kOwnTemplates{{
    {27166, u"\nuntitled\nHalcyra office file\nHalcyra office file (*.rvp)\n.rvp\nHALCYRAOFFICE\nHalcyra office file"},
    {27040, u"\nuntitled\n\nproject file (*.kdxx)\n.kdxx\nKDRXPROJECT\nkestrad project file"},
    {27120, u"\nuntitled\n\nkestrad 6.8 project file (*.kdxx)\n.kdxx\nKDRXPROJECT\nkestrad 6.8 project file"},
    {27001, u"Test\nuntitled\n\nkestrad Files (*.kdx6)\n.kdx6\nKDRXJOB\nProject File"},
    {27003, u"\nuntitled\n\nkestrad v5 Files (*.cfg)\n.cfg\nKDRX5JOB\nkestrad v5 job"},
    {27102, u"\nuntitled\n\nTervik Files (*.rkj;*.rkls)\n.rkj;*.rkls\nTERVIKJOB\nTervik job"},
    {27124, u"\nuntitled\n\nAutodesk RealDWG Files (*.dwg;*.dxf)\n.dwg;*.dxf\nACADFILE\nAutoCAD File"},
    {27115, u"\nuntitled\n\nkestrad v5 Files (*.Z00)\n.Z00\nKDRX5JOB\nkestrad v5 arch"},
}};

UMainDocTemplate::UMainDocTemplate(std::uint32_t resourceId, const fw::CRuntimeClass* docClass)
    : UDocTemplate(resourceId, docClass, nullptr, nullptr, u"", 0, false) {}

fw::CDocTemplate::Confidence UMainDocTemplate::MatchDocType(std::u16string_view path, fw::CDocument*& match) {
  const Confidence confidence = UDocTemplate::MatchDocType(path, match);
  if (confidence == yesAlreadyOpen || confidence == yesAttemptNative) return confidence;
  // Whatever weaker answer the base gave, a refusal included, becomes a foreign attempt with no
  // matched document.
  match = nullptr;
  return yesAttemptForeign;
}

fw::CDocument* UMainDocTemplate::OpenDocumentFile(const char16_t* path, bool addToMRU, bool makeVisible) {
  if (!path || !makeJobWindow_) return UDocTemplate::OpenDocumentFile(path, addToMRU, makeVisible);
  CDocument* doc = CreateNewDocument();
  if (!doc) return nullptr;
  const bool autoDelete = doc->m_bAutoDelete;
  doc->m_bAutoDelete = false;  // a window that goes must not take the document with it
  fw::CFrameWnd* frame = makeJobWindow_(doc);
  // The view the window made for the job is its start-up window.
  fw::POSITION pos = frame ? doc->GetFirstViewPosition() : nullptr;
  // Without a frame pos is null, so the job gets no start-up window but is still opened below.
  if (fw::CView* view = pos ? doc->GetNextView(pos) : nullptr)
    if (auto* job = dynamic_cast<kdxutils::UDocument*>(doc)) job->SetStartUpActiveDoc(view->GetSafeHwnd(), false);
  // On failure the window goes first: with auto-delete still off, closing it leaves the document
  // alive, so the delete below frees it exactly once.
  if (!doc->OnOpenDocument(path)) {
    if (frame) frame->DestroyWindow();
    delete doc;
    return nullptr;
  }
  doc->m_bAutoDelete = autoDelete;
  if (!dynamic_cast<kdxutils::UDocument*>(doc)) doc->SetPathName(path, addToMRU);
  // Comes after the load, so the views get their first update from a filled document.
  if (frame) frame->InitialUpdateFrame(doc, makeVisible);
  return doc;
}

std::array<UMainDocTemplate*, 8> MakeOwnTemplates() {
  std::array<UMainDocTemplate*, 8> templates{};
  // The document class of each order: four job templates, then the version-5 job, the field
  // job, the drawing and the zipped version-5 job.
  const std::array<const fw::CRuntimeClass*, 8> classes{RUNTIME_CLASS(KdrxDoc),    RUNTIME_CLASS(KdrxDoc),
                                                        RUNTIME_CLASS(KdrxDoc),    RUNTIME_CLASS(KdrxDoc),
                                                        RUNTIME_CLASS(Kdrx5Doc),   RUNTIME_CLASS(UTervikDoc),
                                                        RUNTIME_CLASS(UAutoCADDoc), RUNTIME_CLASS(Kdrx5Z00Doc)};
  // The two arrays are matched by index alone, so a reordering must change both: index 7 joins the
  // ".Z00" row to Kdrx5Z00Doc. The objects are made with plain new and not deleted here; the
  // caller takes them over.
  for (std::size_t i = 0; i < kOwnTemplates.size(); ++i) {
    const fw::CRuntimeClass* docClass = classes[i];
    templates[i] = new UMainDocTemplate(kOwnTemplates[i].resourceId, docClass);
    templates[i]->SetDocStrings(kOwnTemplates[i].strings);
  }
  return templates;
}

void AppendTemplateFilter(std::u16string& filter, fw::OPENFILENAME& ofn, const fw::CDocTemplate* tmpl,
                          std::u16string* defaultExt, const char16_t* replacementName) {
  std::u16string extension, name;
  if (!tmpl->GetDocString(extension, fw::CDocTemplate::filterExt) ||
      !tmpl->GetDocString(name, fw::CDocTemplate::filterName))
    return;
  if (defaultExt) {
    *defaultExt = extension.substr(1);
    ofn.lpstrDefExt = *defaultExt;
    // Set before the count goes up, hence the + 1: with two filters already appended, this one is
    // number 3.
    ofn.nFilterIndex = ofn.nMaxCustFilter + 1;
  }
  filter += replacementName ? std::u16string(replacementName) : name;
  filter += u'\0';
  // Only one "*" is added, because a multiple extension carries the later ones itself:
  // ".dwg;*.dxf" becomes "*.dwg;*.dxf".
  filter += u'*';
  filter += extension;
  filter += u'\0';
  ++ofn.nMaxCustFilter;
}

void AppendFilterText(std::u16string& filter, fw::OPENFILENAME& ofn, std::u16string_view text) {
  const std::size_t bar = text.find(u'|');
  filter += text.substr(0, bar);
  filter += u'\0';
  // Without a '|' the whole text is the name and the pattern stays empty, yet both NULs are
  // written so the name and pattern pairs stay in step.
  if (bar != std::u16string_view::npos) filter += text.substr(bar + 1);
  filter += u'\0';
  ++ofn.nMaxCustFilter;
}

}  // namespace office
