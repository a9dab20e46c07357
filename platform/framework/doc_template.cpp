/*
 * Takes a path, or none, to an open document with its frame. CDocManager asks its templates in
 * turn how well they fit the path, and the winner's OpenDocumentFile creates the document, then
 * the frame, then loads or starts the content, and runs the frame's initial update last. The
 * manager owns the templates and each template owns its listed documents, so destroying the
 * manager takes them all down. The template string feeds default titles, extension matching and
 * the dialog's filters.
 */
#include "doc_template.h"

#include <filesystem>

#include "document.h"
#include "file_dialog.h"
#include "frame_wnd.h"
#include "framework_strings.h"
#include "paths.h"
#include "utf.h"
#include "view.h"
#include "win_app.h"

namespace platform::framework {

IMPLEMENT_DYNAMIC(CDocTemplate, CCmdTarget)
IMPLEMENT_DYNAMIC(CMultiDocTemplate, CDocTemplate)

namespace {

char16_t FoldAscii(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

bool EqualNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  return true;
}

// The filter extensions of a template string field: ".a;*.b" gives ".a" and ".b".
std::vector<std::u16string> FilterExtensions(std::u16string_view field) {
  std::vector<std::u16string> out;
  std::size_t start = 0;
  // The bound includes size() so that the last token, which has no ';' after it, is read too;
  // start then becomes size() + 1 and ends the loop. Empty tokens, as in ".a;;.b", are dropped.
  while (start <= field.size()) {
    std::size_t end = field.find(u';', start);
    if (end == std::u16string_view::npos) end = field.size();
    std::u16string_view token = field.substr(start, end - start);
    while (!token.empty() && (token.front() == u'*' || token.front() == u' ')) token.remove_prefix(1);
    if (!token.empty()) out.emplace_back(token);
    start = end + 1;
  }
  return out;
}

// The same file for the purpose of "already open": both paths made absolute and normal.
std::string ComparablePath(std::u16string_view path) {
  // The comparison is by text: "/a/./b/../c.rvp" becomes "/a/c.rvp", but symbolic links are not
  // resolved, so one file reached through two links counts as two.
  std::filesystem::path p(paths::ToPosixPath(path));
  std::error_code ec;
  if (p.is_relative()) p = std::filesystem::absolute(p, ec);
  return p.lexically_normal().string();
}

}  // namespace

CDocTemplate::CDocTemplate(std::uint32_t resourceId, const CRuntimeClass* docClass,
                           const CRuntimeClass* frameClass, const CRuntimeClass* viewClass)
    : m_pDocClass(docClass), m_pFrameClass(frameClass), m_pViewClass(viewClass), m_nIDResource(resourceId) {}

CDocTemplate::~CDocTemplate() {
  // Documents still open go with their template (without the close step).
  while (CDocument* doc = docs_.GetHead()) {
    // The document leaves the list before it is deleted, so the loop always moves on to a new
    // head, and its back link is cleared because this template is going away.
    docs_.RemoveAt(docs_.GetHeadPosition());
    doc->m_pDocTemplate = nullptr;
    delete doc;
  }
}

void CDocTemplate::LoadTemplate() {
  // A string given through SetDocStrings also counts as loaded, so adding the template later does
  // not replace it with the resource's.
  if (loaded_) return;
  m_strDocStrings = AfxLoadString(m_nIDResource);
  loaded_ = true;
}

bool CDocTemplate::GetDocString(std::u16string& text, DocStringIndex index) const {
  text.clear();
  if (!loaded_) const_cast<CDocTemplate*>(this)->LoadTemplate();
  std::size_t start = 0;
  // Skips one '\n' for each field before the wanted one. In "\nSheet\nNew", docName (1) starts at
  // 1 and gives "Sheet", windowTitle (0) is empty and gives false, and filterName (3) runs out of
  // separators and gives false.
  for (int i = 0; i < index; ++i) {
    start = m_strDocStrings.find(u'\n', start);
    if (start == std::u16string::npos) return false;
    ++start;
  }
  const std::size_t end = m_strDocStrings.find(u'\n', start);
  text = m_strDocStrings.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
  return !text.empty();
}

CDocTemplate::Confidence CDocTemplate::MatchDocType(std::u16string_view path, CDocument*& match) {
  match = nullptr;
  const std::string wanted = ComparablePath(path);
  for (POSITION pos = GetFirstDocPosition(); pos;) {
    CDocument* doc = GetNextDoc(pos);
    // Untitled documents have no path to compare and are passed over.
    if (!doc->GetPathName().empty() && ComparablePath(doc->GetPathName()) == wanted) {
      match = doc;
      return yesAlreadyOpen;
    }
  }
  std::u16string field;
  if (GetDocString(field, filterExt)) {
    // The folder part is cut off first, so that the dot in "/a.b/file" is not taken for the start
    // of an extension. In "job.old.rvp" only ".rvp" is compared.
    const auto nameStart = path.find_last_of(u"/\\");
    const std::u16string_view name = nameStart == std::u16string_view::npos ? path : path.substr(nameStart + 1);
    const auto dot = name.rfind(u'.');
    if (dot != std::u16string_view::npos)
      for (const std::u16string& ext : FilterExtensions(field))
        if (EqualNoCase(ext, name.substr(dot))) return yesAttemptNative;
  }
  return yesAttemptForeign;
}

void CDocTemplate::AddDocument(CDocument* doc) {
  docs_.AddTail(doc);
  doc->m_pDocTemplate = this;
}

// Takes the document off the list without deleting it, so the template's destructor no longer
// reaches it.
void CDocTemplate::RemoveDocument(CDocument* doc) {
  docs_.Remove(doc);
  doc->m_pDocTemplate = nullptr;
}

CDocument* CDocTemplate::CreateNewDocument() {
  if (!m_pDocClass) return nullptr;
  CObject* object = m_pDocClass->CreateObject();
  auto* doc = dynamic_cast<CDocument*>(object);
  // The cast also gives null when the class made an object of another kind, which is deleted here;
  // deleting a null object does nothing.
  if (!doc) {
    delete object;
    return nullptr;
  }
  AddDocument(doc);
  return doc;
}

CFrameWnd* CDocTemplate::CreateNewFrame(CDocument* doc, CFrameWnd* other) {
  if (!m_pFrameClass) return nullptr;
  CObject* object = m_pFrameClass->CreateObject();
  auto* frame = dynamic_cast<CFrameWnd*>(object);
  if (!frame) {
    delete object;
    return nullptr;
  }
  CCreateContext context{m_pViewClass, doc, this, other};
  CWinApp* app = AfxGetApp();
  if (!frame->LoadFrame(m_nIDResource, 0, app ? app->m_pMainWnd : nullptr, &context)) {
    // A true answer from DestroyWindow is taken to mean that the frame has been disposed of; only
    // on false is it deleted here, since doing both would free it twice.
    if (!frame->DestroyWindow()) delete frame;
    return nullptr;
  }
  return frame;
}

void CDocTemplate::InitialUpdateFrame(CFrameWnd* frame, CDocument* doc, bool makeVisible) {
  frame->InitialUpdateFrame(doc, makeVisible);
}

CDocument* CDocTemplate::OpenDocumentFile(const char16_t* path, bool addToMRU, bool makeVisible) {
  CDocument* doc = CreateNewDocument();
  if (!doc) {
    AfxMessageBox(AFX_IDP_FAILED_TO_CREATE_DOC);
    return nullptr;
  }
  // A template without a frame class opens its documents without a frame of their own.
  CFrameWnd* frame = nullptr;
  if (m_pFrameClass) {
    const bool autoDelete = doc->m_bAutoDelete;
    doc->m_bAutoDelete = false;  // a failed frame must not take the document with it
    frame = CreateNewFrame(doc, nullptr);
    doc->m_bAutoDelete = autoDelete;
    if (!frame) {
      delete doc;
      return nullptr;
    }
  }
  // Discards the document (and its frame) after a failed new or open.
  auto discard = [&] {
    // Destroying the frame must not delete the document as well, because the line after it does.
    // The lambda answers null so that callers can discard and return in one statement.
    doc->m_bAutoDelete = false;
    if (frame) frame->DestroyWindow();
    delete doc;
    return nullptr;
  };
  if (!path) {
    // The title is set before OnNewDocument runs, while the counter moves only after it succeeds.
    // With docName "Sheet" and a count of 0 the title is "Sheet1", and a failed attempt leaves
    // that number for the next one.
    SetDefaultTitle(doc);
    if (!makeVisible) doc->m_bEmbedded = true;
    if (!doc->OnNewDocument()) return discard();
    ++m_nUntitledCount;
  } else {
    if (!doc->OnOpenDocument(path)) return discard();
    // The path is recorded only after a successful load, so a failed open does not pass it on with
    // addToMRU.
    doc->SetPathName(path, addToMRU);
  }
  if (frame) InitialUpdateFrame(frame, doc, makeVisible);
  return doc;
}

void CDocTemplate::SetDefaultTitle(CDocument* doc) {
  std::u16string title;
  if (GetDocString(title, docName))
    title += text::U16(std::to_string(m_nUntitledCount + 1));
  else
    title = AfxLoadString(AFX_IDS_UNTITLED);
  doc->SetTitle(title);
}

bool CDocTemplate::SaveAllModified() {
  // Stops at the first document that answers false; those before it have already been asked and
  // may have been saved.
  for (POSITION pos = GetFirstDocPosition(); pos;)
    if (!GetNextDoc(pos)->SaveModified()) return false;
  return true;
}

void CDocTemplate::CloseAllDocuments(bool) {
  for (POSITION pos = GetFirstDocPosition(); pos;) {
    CDocument* doc = GetNextDoc(pos);  // advanced before the document goes
    doc->OnCloseDocument();
  }
}

// With the name "Sheets" and the extensions ".rvp;.rvx" this appends "Sheets", NUL, "*.rvp;*.rvx",
// NUL, and the default extension becomes "rvp". A template that lacks a filter name or an
// extension adds nothing and is not counted.
void AppendFilterSuffix(std::u16string& filter, OPENFILENAME& ofn, const CDocTemplate* tmpl,
                        std::u16string* defaultExt) {
  std::u16string ext, name;
  if (!tmpl->GetDocString(ext, CDocTemplate::filterExt) || !tmpl->GetDocString(name, CDocTemplate::filterName))
    return;
  const std::vector<std::u16string> extensions = FilterExtensions(ext);
  if (extensions.empty()) return;
  if (defaultExt && defaultExt->empty()) {
    *defaultExt = extensions.front().substr(extensions.front()[0] == u'.' ? 1 : 0);
    ofn.lpstrDefExt = *defaultExt;
    // nMaxCustFilter serves as the number of filters so far and the index counts from 1, so with
    // none before it this filter gets index 1.
    ofn.nFilterIndex = ofn.nMaxCustFilter + 1;
  }
  filter += name;
  filter += u'\0';
  for (std::size_t i = 0; i < extensions.size(); ++i) {
    if (i > 0) filter += u';';
    filter += u'*';
    filter += extensions[i];
  }
  filter += u'\0';
  ++ofn.nMaxCustFilter;
}

CDocManager::~CDocManager() {
  while (!templates_.IsEmpty()) {
    CDocTemplate* tmpl = templates_.GetHead();
    templates_.RemoveAt(templates_.GetHeadPosition());
    delete tmpl;
  }
}

void CDocManager::AddDocTemplate(CDocTemplate* tmpl) {
  tmpl->LoadTemplate();
  templates_.AddTail(tmpl);
}

std::size_t CDocManager::GetDocumentCount() const {
  std::size_t count = 0;
  for (POSITION pos = templates_.GetHeadPosition(); pos;) {
    CDocTemplate* tmpl = templates_.GetNext(pos);
    for (POSITION d = tmpl->GetFirstDocPosition(); d;) {
      tmpl->GetNextDoc(d);
      ++count;
    }
  }
  return count;
}

CDocument* CDocManager::OnFileNew() {
  if (templates_.IsEmpty()) return nullptr;
  // A single template is used even without a file-new name. With several templates and no such
  // name among them, the answer is null and no message appears.
  CDocTemplate* chosen = templates_.GetCount() == 1 ? templates_.GetHead() : nullptr;
  for (POSITION pos = templates_.GetHeadPosition(); pos && !chosen;) {
    CDocTemplate* tmpl = templates_.GetNext(pos);
    std::u16string name;
    if (tmpl->GetDocString(name, CDocTemplate::fileNewName)) chosen = tmpl;
  }
  return chosen ? chosen->OpenDocumentFile(nullptr) : nullptr;
}

void CDocManager::OnFileOpen() {
  std::u16string name;
  if (!DoPromptFileName(name, AFX_IDS_OPENFILE, OFN_HIDEREADONLY | OFN_FILEMUSTEXIST, true, nullptr)) return;
  if (CWinApp* app = AfxGetApp())
    app->OpenDocumentFile(name);
  else
    OpenDocumentFile(name);
}

CDocument* CDocManager::OpenDocumentFile(std::u16string_view path, bool addToMRU) {
  CDocTemplate* best = nullptr;
  CDocTemplate::Confidence bestMatch = CDocTemplate::noAttempt;
  CDocument* open = nullptr;
  for (POSITION pos = templates_.GetHeadPosition(); pos;) {
    CDocTemplate* tmpl = templates_.GetNext(pos);
    CDocument* match = nullptr;
    const CDocTemplate::Confidence confidence = tmpl->MatchDocType(path, match);
    // Relies on the order of the Confidence values. With answers yesAttemptForeign,
    // yesAttemptNative, yesAttemptNative the second template is chosen; noAttempt equals the
    // starting value and so can never win.
    if (confidence > bestMatch) {  // strictly better: the first template wins a tie
      bestMatch = confidence;
      best = tmpl;
    }
    // An override that answers yesAlreadyOpen must set the match too; otherwise `open` stays null
    // and the path is opened again through that template.
    if (confidence == CDocTemplate::yesAlreadyOpen) {
      open = match;
      break;
    }
  }
  if (open) {
    // A document without a view is still answered, but no frame is activated.
    POSITION pos = open->GetFirstViewPosition();
    if (pos)
      if (CFrameWnd* frame = open->GetNextView(pos)->GetParentFrame()) frame->ActivateFrame();
    return open;
  }
  if (!best) {
    AfxMessageBox(AFX_IDP_FAILED_TO_OPEN_DOC);
    return nullptr;
  }
  // A relative name is taken from the current folder, so the document keeps a full path.
  std::u16string name(path);
  // In the folder "/home/u", "job.rvp" becomes "/home/u/job.rvp". If the current folder cannot be
  // read, the name stays relative. The string copy also supplies the terminating NUL that c_str()
  // needs, which a view does not promise.
  if (!name.empty() && name[0] != u'/' && name[0] != u'\\') {
    std::error_code ec;
    const std::filesystem::path cwd = std::filesystem::current_path(ec);
    if (!ec) name = text::U16(cwd.string()) + u"/" + name;
  }
  return best->OpenDocumentFile(name.c_str(), addToMRU);
}

bool CDocManager::DoPromptFileName(std::u16string& fileName, std::uint32_t titleId, std::uint32_t flags,
                                   bool openFileDialog, CDocTemplate* tmpl) {
  CWinApp* app = AfxGetApp();
  CFileDialog dialog(openFileDialog, {}, {}, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, {},
                     app && app->m_pMainWnd ? app->m_pMainWnd->GetSafeHwnd() : ui::WindowHandle::kNull);
  // Flags are only added, so the two given to the constructor stay set whatever the caller passes.
  dialog.m_ofn.Flags |= flags;
  dialog.m_ofn.lpstrTitle = AfxLoadString(titleId);
  dialog.m_ofn.lpstrFile = fileName;
  std::u16string filter, defaultExt;
  if (tmpl) {
    AppendFilterSuffix(filter, dialog.m_ofn, tmpl, &defaultExt);
  } else {
    bool first = true;
    // Only the first template may set the default extension and the selected filter; if it has no
    // filter of its own, no later one takes its place.
    for (POSITION pos = templates_.GetHeadPosition(); pos; first = false)
      AppendFilterSuffix(filter, dialog.m_ofn, templates_.GetNext(pos), first ? &defaultExt : nullptr);
  }
  filter += AfxLoadString(AFX_IDS_ALLFILTER);
  filter += u'\0';
  filter += u"*.*";
  filter += u'\0';
  ++dialog.m_ofn.nMaxCustFilter;
  dialog.m_ofn.lpstrFilter = filter;
  // On any other answer `fileName` keeps the caller's value.
  if (dialog.DoModal() != ui::kIdOk) return false;
  fileName = dialog.GetPathName();
  return true;
}

bool CDocManager::SaveAllModified() {
  // One refusal ends the whole round, and the remaining templates are not asked.
  for (POSITION pos = templates_.GetHeadPosition(); pos;)
    if (!templates_.GetNext(pos)->SaveAllModified()) return false;
  return true;
}

void CDocManager::CloseAllDocuments(bool endSession) {
  for (POSITION pos = templates_.GetHeadPosition(); pos;) templates_.GetNext(pos)->CloseAllDocuments(endSession);
}

}  // namespace platform::framework
