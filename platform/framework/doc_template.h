// Document templates: one kind of document with its frame and view classes and its seven-field
// string (string resource of the template's id, fields separated by '\n': window title,
// document name, file-new name, filter name, filter extension, registry type id, registry type
// name), and CDocManager, which holds the templates and runs File New and File Open.
//
// Opening a file asks every template MatchDocType; the best confidence wins and the first
// template wins a tie. A document already open under that path is answered as it is. A
// document whose OnOpenDocument answers false is discarded.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cmd_target.h"
#include "ptr_list.h"

namespace platform::framework {

class CDocument;
class CFrameWnd;
struct OPENFILENAME;

class CDocTemplate : public CCmdTarget {
  DECLARE_DYNAMIC(CDocTemplate)

 public:
  enum DocStringIndex {
    windowTitle,
    docName,
    fileNewName,
    filterName,
    filterExt,
    regFileTypeId,
    regFileTypeName,
  };
  enum Confidence {
    noAttempt,
    maybeAttemptForeign,
    maybeAttemptNative,
    yesAttemptForeign,
    yesAttemptNative,
    yesAlreadyOpen,
  };

  CDocTemplate(std::uint32_t resourceId, const CRuntimeClass* docClass, const CRuntimeClass* frameClass,
               const CRuntimeClass* viewClass);
  ~CDocTemplate() override;

  // Reads the template string from the resource module (done when the template is added).
  virtual void LoadTemplate();
  // The field, false (and empty) when the string has no such field or it is empty.
  virtual bool GetDocString(std::u16string& text, DocStringIndex index) const;
  // Replaces the template string (for templates not backed by a resource).
  void SetDocStrings(std::u16string_view strings) { m_strDocStrings = strings; loaded_ = true; }

  // yesAlreadyOpen (with `match` set) when one of its documents has this path; yesAttemptNative
  // when the path's extension is one of the filter extensions (without case); else
  // yesAttemptForeign.
  virtual Confidence MatchDocType(std::u16string_view path, CDocument*& match);

  // Its documents.
  virtual POSITION GetFirstDocPosition() const { return docs_.GetHeadPosition(); }
  virtual CDocument* GetNextDoc(POSITION& pos) const { return docs_.GetNext(pos); }
  virtual void AddDocument(CDocument* doc);
  virtual void RemoveDocument(CDocument* doc);

  // A new document of the template's class, added to its list; null when it cannot be made.
  virtual CDocument* CreateNewDocument();
  // A new frame with its view for the document; null without a frame class or on failure.
  virtual CFrameWnd* CreateNewFrame(CDocument* doc, CFrameWnd* other);
  virtual void InitialUpdateFrame(CFrameWnd* frame, CDocument* doc, bool makeVisible = true);

  // Opens `path` (null: a new, untitled document). Answers the document, or null when it
  // failed (the document is then gone).
  virtual CDocument* OpenDocumentFile(const char16_t* path, bool addToMRU = true, bool makeVisible = true);
  virtual void SetDefaultTitle(CDocument* doc);
  virtual bool SaveAllModified();
  virtual void CloseAllDocuments(bool endSession);

  std::uint32_t GetResourceId() const { return m_nIDResource; }
  const CRuntimeClass* m_pDocClass;
  const CRuntimeClass* m_pFrameClass;
  const CRuntimeClass* m_pViewClass;

 protected:
  std::uint32_t m_nIDResource;
  std::u16string m_strDocStrings;
  unsigned m_nUntitledCount = 0;

 private:
  bool loaded_ = false;
  PtrList<CDocument> docs_;
};

// The template of the multiple-document interface (each document in its own child frame).
class CMultiDocTemplate : public CDocTemplate {
  DECLARE_DYNAMIC(CMultiDocTemplate)

 public:
  using CDocTemplate::CDocTemplate;
};

// Appends the template's filter (name, NUL, "*.ext" patterns joined by ';', NUL) to `filter`
// and counts it in ofn.nMaxCustFilter. With `defaultExt`, when it is still empty, the first
// extension becomes the default extension and this filter the selected one.
void AppendFilterSuffix(std::u16string& filter, OPENFILENAME& ofn, const CDocTemplate* tmpl,
                        std::u16string* defaultExt);

class CDocManager {
 public:
  CDocManager() = default;
  virtual ~CDocManager();  // deletes the templates
  CDocManager(const CDocManager&) = delete;
  CDocManager& operator=(const CDocManager&) = delete;

  void AddDocTemplate(CDocTemplate* tmpl);  // takes ownership
  POSITION GetFirstDocTemplatePosition() const { return templates_.GetHeadPosition(); }
  CDocTemplate* GetNextDocTemplate(POSITION& pos) const { return templates_.GetNext(pos); }
  std::size_t GetDocumentCount() const;

  // File New: the only template, else the first template with a file-new name.
  virtual CDocument* OnFileNew();
  virtual void OnFileOpen();
  virtual CDocument* OpenDocumentFile(std::u16string_view path, bool addToMRU = true);
  // The open or save dialog over the templates' filters (only `tmpl`'s when given) and the
  // all-files filter. On OK `fileName` is the chosen path.
  virtual bool DoPromptFileName(std::u16string& fileName, std::uint32_t titleId, std::uint32_t flags,
                                bool openFileDialog, CDocTemplate* tmpl);
  virtual bool SaveAllModified();
  virtual void CloseAllDocuments(bool endSession);

 private:
  PtrList<CDocTemplate> templates_;
};

}  // namespace platform::framework
