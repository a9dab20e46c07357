/*
 * Runs a document from a blank or loaded state through saving to closing, with the views showing
 * it as its lifeline. Loading and saving go through a memory buffer wrapped in a CArchive, so
 * Serialize touches no file itself. The modified flag links the steps: open and save clear it on
 * success, and SaveModified asks the user when it is set. Removing the last view closes an
 * auto-delete document and deletes it, so code that calls RemoveView or OnCloseDocument must not
 * use the document afterwards.
 */
#include "document.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "doc_template.h"
#include "files.h"
#include "frame_wnd.h"
#include "framework_strings.h"
#include "message_box.h"
#include "paths.h"
#include "view.h"
#include "win_app.h"

namespace platform::framework {

IMPLEMENT_DYNAMIC(CDocument, CCmdTarget)

namespace {

std::u16string FileNameOf(std::u16string_view path) {
  const auto slash = path.find_last_of(u"/\\");
  return std::u16string(slash == std::u16string_view::npos ? path : path.substr(slash + 1));
}

bool FileExists(std::u16string_view path) { return ::access(paths::ToPosixPath(path).c_str(), F_OK) == 0; }

}  // namespace

// COleException keeps the base class's empty message, so when Serialize throws it, the user sees
// the default open or save text with the path, not the code.
void AfxThrowOleException(HRESULT sc) { throw COleException(sc); }

std::uint32_t CArchive::Read(void* data, std::uint32_t size) {
  // position_ grows by no more than what is left, which keeps this subtraction from wrapping. With
  // 10 bytes and position 8, Read(4) copies 2 and returns 2; the next Read returns 0.
  const std::size_t left = buffer_->size() - position_;
  const std::size_t n = size < left ? size : left;
  std::memcpy(data, buffer_->data() + position_, n);
  position_ += n;
  return static_cast<std::uint32_t>(n);
}

void CArchive::Write(const void* data, std::uint32_t size) {
  buffer_->append(static_cast<const char*>(data), size);
}

CDocument::CDocument() {
  MapCommand(ID_FILE_CLOSE, [this] { OnFileClose(); });
  MapCommand(ID_FILE_SAVE, [this] { OnFileSave(); });
  MapCommand(ID_FILE_SAVE_AS, [this] { OnFileSaveAs(); });
}

CDocument::~CDocument() {
  // Views can outlive the document, so their back pointers are cleared. RemoveView is not used
  // here because it would start the closing steps again.
  for (POSITION pos = views_.GetHeadPosition(); pos;) views_.GetNext(pos)->m_pDocument = nullptr;
  if (m_pDocTemplate) m_pDocTemplate->RemoveDocument(this);
}

void CDocument::SetTitle(std::u16string_view title) {
  m_strTitle = title;
  UpdateFrameCounts();
}

void CDocument::SetPathName(std::u16string_view path, bool addToMRU) {
  m_strPathName = path;
  // The title is the part after the last separator of either kind: "docs/a.txt" gives "a.txt".
  // SetTitle also refreshes the frame titles.
  SetTitle(FileNameOf(path));
  if (addToMRU)
    if (CWinApp* app = AfxGetApp()) app->AddToRecentFileList(m_strPathName);
}

void CDocument::AddView(CView* view) {
  views_.AddTail(view);
  view->m_pDocument = this;
  OnChangedViewList();
}

void CDocument::RemoveView(CView* view) {
  // A view that is not in the list changes nothing, so removing it twice cannot trigger a second
  // close.
  if (!views_.Remove(view)) return;
  view->m_pDocument = nullptr;
  OnChangedViewList();  // last: it may delete this document
}

void CDocument::UpdateAllViews(CView* sender, std::intptr_t hint, CObject* hintObject) {
  for (POSITION pos = views_.GetHeadPosition(); pos;) {
    CView* view = views_.GetNext(pos);
    if (view != sender) view->OnUpdate(sender, hint, hintObject);
  }
}

void CDocument::UpdateFrameCounts() {
  for (POSITION pos = views_.GetHeadPosition(); pos;) {
    CView* view = views_.GetNext(pos);
    if (CFrameWnd* frame = view->GetParentFrame()) frame->OnUpdateFrameTitle(true);
  }
}

bool CDocument::OnNewDocument() {
  DeleteContents();
  // The title is left alone, but without a path the next Save asks for a name.
  m_strPathName.clear();
  SetModifiedFlag(false);
  return true;
}

bool CDocument::OnOpenDocument(std::u16string_view path) {
  std::ifstream in(paths::ToPosixPath(path), std::ios::binary);
  std::ostringstream bytes;
  // Inserting an empty stream buffer sets the fail bit, so this test alone cannot tell an empty
  // file from a missing one; is_open() does.
  if (!in || !(bytes << in.rdbuf())) {
    // An empty file reads as nothing at all; only a file that cannot be read fails.
    if (!in.is_open()) {
      ReportSaveLoadException(path, nullptr, false, AFX_IDP_FAILED_TO_OPEN_DOC);
      return false;
    }
  }
  // The file's bytes are in memory before DeleteContents runs, so a file that does not open leaves
  // the present contents untouched. The path is not recorded here; that takes a separate
  // SetPathName.
  std::string buffer = bytes.str();
  DeleteContents();
  SetModifiedFlag(true);  // dirty while loading
  try {
    CArchive ar(CArchive::load, &buffer);
    ar.m_pDocument = this;
    Serialize(ar);
  } catch (const CException& e) {
    DeleteContents();
    ReportSaveLoadException(path, &e, false, AFX_IDP_FAILED_TO_OPEN_DOC);
    return false;
  }
  SetModifiedFlag(false);
  return true;
}

bool CDocument::OnSaveDocument(std::u16string_view path) {
  // Serialize fills a buffer first, so an exception halfway through leaves the target file as it
  // was. The modified flag is cleared only after the write succeeds.
  std::string buffer;
  try {
    CArchive ar(CArchive::store, &buffer);
    ar.m_pDocument = this;
    Serialize(ar);
  } catch (const CException& e) {
    ReportSaveLoadException(path, &e, true, AFX_IDP_FAILED_TO_SAVE_DOC);
    return false;
  }
  if (files::WriteFileAtomically(path, buffer) != kErrorSuccess) {
    ReportSaveLoadException(path, nullptr, true, AFX_IDP_FAILED_TO_SAVE_DOC);
    return false;
  }
  SetModifiedFlag(false);
  return true;
}

void CDocument::OnCloseDocument() {
  const bool autoDelete = m_bAutoDelete;
  // With the flag still set, removing the last view would enter OnCloseDocument again through
  // OnChangedViewList.
  m_bAutoDelete = false;  // the views going must not delete the document under us
  // Snapshot: destroying a frame removes its views from the list.
  std::vector<CView*> views;
  for (POSITION pos = views_.GetHeadPosition(); pos;) views.push_back(views_.GetNext(pos));
  for (CView* view : views) {
    // Destroying one frame can take several views with it. If A and B share a frame, A's turn
    // removes both, and B's pointer must be looked up in the list before it is used.
    if (!views_.Find(view)) continue;
    CFrameWnd* frame = view->GetParentFrame();
    if (!(frame && frame->DestroyWindow())) view->DestroyWindow();
    if (views_.Find(view)) RemoveView(view);
  }
  m_bAutoDelete = autoDelete;
  DeleteContents();
  // This has to be the last statement, since no member may be touched after it.
  if (m_bAutoDelete) delete this;
}

void CDocument::OnChangedViewList() {
  if (views_.IsEmpty() && m_bAutoDelete) {
    OnCloseDocument();
    return;
  }
  UpdateFrameCounts();
}

void CDocument::Serialize(CArchive&) {}

bool CDocument::SaveModified() {
  if (!IsModified()) return true;
  // The prompt names the file if there is a path, otherwise the title, otherwise the "untitled"
  // text.
  std::u16string name = m_strPathName.empty() ? m_strTitle : FileNameOf(m_strPathName);
  if (name.empty()) name = AfxLoadString(AFX_IDS_UNTITLED);
  const std::u16string prompt = AfxFormatString1(AfxLoadString(AFX_IDP_ASK_TO_SAVE), name);
  switch (AfxMessageBox(prompt, ui::kMbYesNoCancel, AFX_IDP_ASK_TO_SAVE)) {
    case ui::kIdCancel:
      return false;
    case ui::kIdYes:
      return DoFileSave();
    // Any answer other than Cancel or Yes lets the close go on without saving.
    default:
      return true;
  }
}

bool CDocument::CanCloseFrame(CFrameWnd* frame) {
  for (POSITION pos = views_.GetHeadPosition(); pos;) {
    CView* view = views_.GetNext(pos);
    // One view in a different frame is enough to skip the prompt, because the document stays open
    // there.
    if (view->GetParentFrame() != frame) return true;  // another frame still shows it
  }
  return SaveModified();
}

bool CDocument::DoSave(const char16_t* path, bool replace) {
  // The copy matters: DoFileSave passes a pointer into m_strPathName, which SetPathName overwrites
  // below.
  std::u16string newName = path ? path : u"";
  if (newName.empty()) {
    CDocTemplate* tmpl = GetDocTemplate();
    newName = m_strPathName;
    // A title "Report #3" is cut at the space to "Report"; with a template extension list
    // ".txt;.text" the proposed name becomes "Report.txt". When saving a copy, a document without
    // a path proposes no name.
    if (replace && newName.empty()) {
      newName = m_strTitle;
      // Cut a title that would make a dubious file name.
      const auto bad = newName.find_first_of(u" #%;/\\");
      if (bad != std::u16string::npos) newName.resize(bad);
      std::u16string ext;
      if (tmpl && tmpl->GetDocString(ext, CDocTemplate::filterExt) && !ext.empty()) {
        ext = ext.substr(0, ext.find(u';'));
        newName += ext;
      }
    }
    CWinApp* app = AfxGetApp();
    if (!app || !app->DoPromptFileName(newName, replace ? AFX_IDS_SAVEFILE : AFX_IDS_SAVEFILECOPY,
                                       OFN_HIDEREADONLY | OFN_PATHMUSTEXIST, false, tmpl))
      return false;
  }
  // This must be asked before saving, as afterwards a leftover of this attempt looks the same as
  // an older file.
  const bool existedBefore = FileExists(newName);
  if (!OnSaveDocument(newName)) {
    // Remove what a failed Save As left behind, but never a file that was there before.
    if (!path && !existedBefore) files::DeleteFile(newName);
    return false;
  }
  if (replace) SetPathName(newName);
  return true;
}

bool CDocument::DoFileSave() {
  // A file that is read-only (no write permission for anyone, or none for us) or no longer
  // exists is saved under a new name.
  bool readOnly = true;
  if (!m_strPathName.empty()) {
    const std::string path = paths::ToPosixPath(m_strPathName);
    struct stat info {};
    readOnly = ::stat(path.c_str(), &info) != 0 || (info.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0;
  }
  return DoSave(readOnly ? nullptr : m_strPathName.c_str());
}

void CDocument::ReportSaveLoadException(std::u16string_view path, const CException* e, bool saving,
                                        std::uint32_t defaultPromptId) {
  // The exception's own text wins. Without one, the caller's prompt is used, then the general open
  // or save prompt, with the path filled in.
  std::u16string text = e ? e->GetErrorMessage() : std::u16string();
  if (text.empty()) {
    text = AfxLoadString(defaultPromptId);
    if (text.empty()) text = AfxLoadString(saving ? AFX_IDP_FAILED_TO_SAVE_DOC : AFX_IDP_FAILED_TO_OPEN_DOC);
    text = AfxFormatString1(text, path);
  }
  AfxMessageBox(text, ui::kMbIconExclamation, defaultPromptId);
}

void CDocument::OnFileClose() {
  if (!SaveModified()) return;
  OnCloseDocument();
}

bool CDocument::OnCmdMsg(unsigned id, int code, CCmdUI* ui, AFX_CMDHANDLERINFO* info) {
  // The document's own handlers come first, so the template sees only commands they leave
  // unhandled.
  if (CCmdTarget::OnCmdMsg(id, code, ui, info)) return true;
  return m_pDocTemplate && m_pDocTemplate->OnCmdMsg(id, code, ui, info);
}

}  // namespace platform::framework
