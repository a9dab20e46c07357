// Documents: CDocument (path name, title, modified flag, views, the open/save/close steps and
// the save prompt) and CArchive, the byte stream that Serialize reads and writes.
//
// The save road: OnFileSave -> DoFileSave -> DoSave -> OnSaveDocument; OnFileSaveAs -> DoSave
// with no name, which asks through the application's DoPromptFileName. SaveModified asks
// "Save changes to %1?" through AfxMessageBox (the message-box service) before a modified
// document closes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "cmd_target.h"
#include "ptr_list.h"
#include "storage_types.h"

namespace platform::framework {

using HRESULT = storage::HRESULT;

class CDocTemplate;
class CFrameWnd;
class CView;

// Errors that the open and save steps report through ReportSaveLoadException.
class CException {
 public:
  virtual ~CException() = default;
  // A text for the user; empty when there is nothing better than the caller's default.
  virtual std::u16string GetErrorMessage() const { return {}; }
};

// A failed structured-storage call.
class COleException : public CException {
 public:
  explicit COleException(HRESULT sc) : m_sc(sc) {}
  HRESULT m_sc;
};

[[noreturn]] void AfxThrowOleException(HRESULT sc);

// Bytes to or from a document. Reading past the end answers fewer bytes.
class CArchive {
 public:
  enum Mode { load = 1, store = 0 };
  // Loading reads `buffer`; storing appends to it.
  CArchive(Mode mode, std::string* buffer) : mode_(mode), buffer_(buffer) {}
  bool IsLoading() const { return mode_ == load; }
  bool IsStoring() const { return mode_ == store; }
  std::uint32_t Read(void* data, std::uint32_t size);
  void Write(const void* data, std::uint32_t size);

  class CDocument* m_pDocument = nullptr;

 private:
  Mode mode_;
  std::string* buffer_;
  std::size_t position_ = 0;
};

class CDocument : public CCmdTarget {
  DECLARE_DYNAMIC(CDocument)

 public:
  CDocument();
  // Leaves its template's document list.
  ~CDocument() override;

  const std::u16string& GetTitle() const { return m_strTitle; }
  virtual void SetTitle(std::u16string_view title);
  const std::u16string& GetPathName() const { return m_strPathName; }
  // Sets the path and the title (the file's name) and, with `addToMRU`, adds the path to the
  // application's recent-file list.
  virtual void SetPathName(std::u16string_view path, bool addToMRU = true);

  bool IsModified() const { return m_bModified; }
  virtual void SetModifiedFlag(bool modified = true) { m_bModified = modified; }

  CDocTemplate* GetDocTemplate() const { return m_pDocTemplate; }

  // Views.
  void AddView(CView* view);
  void RemoveView(CView* view);  // may close and delete the document (OnChangedViewList)
  POSITION GetFirstViewPosition() const { return views_.GetHeadPosition(); }
  CView* GetNextView(POSITION& pos) const { return views_.GetNext(pos); }
  std::size_t GetViewCount() const { return views_.GetCount(); }
  void UpdateAllViews(CView* sender, std::intptr_t hint = 0, CObject* hintObject = nullptr);
  // Frame titles follow the document's title.
  void UpdateFrameCounts();

  // The steps of the document's life.
  virtual void DeleteContents() {}
  virtual bool OnNewDocument();
  virtual bool OnOpenDocument(std::u16string_view path);
  virtual bool OnSaveDocument(std::u16string_view path);
  // Destroys the frames of its views, empties the document and, when auto-delete, deletes it.
  virtual void OnCloseDocument();
  virtual void OnChangedViewList();
  virtual void Serialize(CArchive& ar);

  // Asks "Save changes to %1?" for a modified document: Yes saves (false when the save fails),
  // No goes on without saving, Cancel answers false.
  virtual bool SaveModified();
  // True when `frame` may close: other frames still show the document, or SaveModified agrees.
  virtual bool CanCloseFrame(CFrameWnd* frame);
  // Saves to `path`; with no path asks for one (Save As). With `replace` the document takes
  // the new name. A failed Save As removes the target only when this attempt created it.
  virtual bool DoSave(const char16_t* path, bool replace = true);
  // Save: to the document's path, or Save As when it has none or the file is read-only.
  virtual bool DoFileSave();
  virtual void ReportSaveLoadException(std::u16string_view path, const CException* e, bool saving,
                                       std::uint32_t defaultPromptId);

  void OnFileSave() { DoFileSave(); }
  void OnFileSaveAs() { DoSave(nullptr); }
  void OnFileClose();

  // Routes to the document's own map, then to its template.
  bool OnCmdMsg(unsigned id, int code, CCmdUI* ui, AFX_CMDHANDLERINFO* info) override;

  std::u16string m_strTitle;
  std::u16string m_strPathName;
  CDocTemplate* m_pDocTemplate = nullptr;
  bool m_bModified = false;
  bool m_bAutoDelete = true;
  bool m_bEmbedded = false;

 private:
  PtrList<CView> views_;
};

}  // namespace platform::framework
