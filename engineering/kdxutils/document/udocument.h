// UDocument: the engineering libraries' document base, a compound-file document (COleDocument)
// that is also its storage (UStorage) and holds a tree of named sub-documents, each stored in a
// storage of that name below its parent's storage.
//
// Stand-in: only what the office program calls. A sub-document's own data lives in the stream
// "Contents" of its storage, written and read through Serialize (LoadData / SaveData may be
// overridden). The root document's storage is its root storage, attached with AttachStorage.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "message_types.h"
#include "ole_document.h"
#include "ustorage.h"

namespace kdx {
class UImageContainer;
class USurveyDoc;
class USymbolMgr;
class ULineStyleMgr;
struct UUpdatedObjectSettings;
struct USvyCodeData;
class UDisplayObject;
}

namespace kdxutils {

namespace fw = platform::framework;

class UDocument;
class UView;
// A long operation of the engineering libraries on a document (a load, an import).
class UOperation;

// The sub-documents of one document, in the order they were listed.
class UDocList {
 public:
  UDocList() = default;
  ~UDocList();  // deletes every listed document
  UDocList(const UDocList&) = delete;
  UDocList& operator=(const UDocList&) = delete;

  void Add(UDocument* doc) { docs_.push_back(doc); }
  // Unlists without deleting; false when not listed.
  bool Remove(UDocument* doc);
  // The first listed document (null when empty); GetNext the one after the last answered.
  UDocument* GetFirst();
  UDocument* GetNext();
  // Deletes every listed document and leaves the list empty.
  void DeleteAll();
  std::size_t GetCount() const { return docs_.size(); }
  const std::vector<UDocument*>& Docs() const { return docs_; }

 private:
  std::vector<UDocument*> docs_;
  std::size_t cursor_ = 0;
};

class UDocument : public fw::COleDocument, public UStorage {
  DECLARE_DYNAMIC(UDocument)

 public:
  // What opening the sub-documents asks of the document's open: nothing more (0), a Save As
  // under a new name once the document is shown (1), or to give the document up (2).
  enum OpenOutcome { kOpenNormal = 0, kOpenSaveAs = 1, kOpenRefused = 2 };

  UDocument();
  ~UDocument() override;

  // Makes this document a child of `parent` under `name` with a new, empty storage. True when
  // it was made; false when the parent has no storage or the name is not valid.
  virtual bool CreateDocument(std::u16string_view name, UDocument* parent);
  // Makes this document the child of `parent` stored under `name` and loads it; false (and
  // nothing listed) when there is no such storage or it does not load.
  virtual bool OpenDocument(std::u16string_view name, UDocument* parent);
  // Removes the sub-document stored under `name`: deletes the object and its storage.
  virtual bool Delete(std::u16string_view name);

  // The base's own sub-documents (the classes registered with RegisterBaseDocument): created
  // new, or opened. A missing one is created; one that is stored but does not load, or that
  // cannot be made, is never created over what is stored: the open outcome becomes kOpenRefused.
  virtual void CreateAllDocuments();
  virtual void OpenAllDocuments();
  // Writes every sub-document, at any depth, into the current storage tree (storages that went
  // missing, after the root storage was replaced, are made again). False when one fails.
  virtual bool SaveAllDocuments();
  // Commits the storage tree, the root last.
  virtual bool CommitAllDocuments();

  // The first sub-document (depth first) of the class or a class derived from it, or null.
  UDocument* GetDocument(const fw::CRuntimeClass* cls) const;
  UDocList* GetDocList() const { return m_pDocList; }
  UDocument* GetParent() const { return m_pParent; }
  // The document's survey data, null when it has none (the job document answers its own).
  virtual kdx::USurveyDoc* GetSurveyDocument() const { return nullptr; }
  // The document's pictures, null when it keeps none (the job document answers its own).
  virtual kdx::UImageContainer* GetImageContainer() const { return nullptr; }
  UDocument* GetRootDocument();
  const std::u16string& GetStorageName() const { return m_strStorageName; }

  // The view of this document that is the main window's active view, else its first view that
  // is a UView; null when it has none.
  UView* GetActiveOrFirstUView() const;
  // Handles the window messages and events that are waiting, then returns (nothing without a
  // running application).
  static void PumpWaitingMessages();

  // The container index read by the engineering libraries.
  void AllocateContainerIndex(std::size_t size) { m_ContainerIndex.assign(size, nullptr); }
  void FreeContainerIndex() { m_ContainerIndex.clear(); }
  void SetContainer(std::size_t index, UDocument* doc);
  // Null when the index is not allocated or `index` is past its end.
  virtual UDocument* GetContainer(std::size_t index) const;

  // Sets the modified flag; a change marks the documents above modified too, and is remembered
  // for the recovery save. 0 clears this document and everything below it.
  virtual void SetModified(int modified);
  bool IsBeingDeleted() const { return m_bBeingDeleted != 0; }
  // Whether the document takes typed commands now (the command aliases); the base does.
  virtual bool CanInputCommand() const { return true; }
  // The long operation running on the document, null when none runs.
  UOperation* GetCurrentOperation() const { return m_pCurrentOperation; }
  void SetCurrentOperation(UOperation* operation) { m_pCurrentOperation = operation; }
  int GetOpenOutcome() const { return m_nOpenOutcome; }
  // Raises the root document's open outcome to `outcome` (a lower one is kept as it is): a
  // sub-document that loaded asks for a Save As, or refuses the document.
  void NoteOpenOutcome(int outcome);
  // A part of the root document that is stored but could not be read (named by its storage or
  // stream, or its file): it is listed, in the order met, and the open outcome becomes
  // kOpenRefused, so that nothing is ever made new over it. Cleared by ForgetUnreadableParts.
  void NoteUnreadablePart(std::u16string_view part);
  const std::vector<std::u16string>& GetUnreadableParts() { return GetRootDocument()->m_UnreadableParts; }
  void ForgetUnreadableParts() { GetRootDocument()->m_UnreadableParts.clear(); }
  // True when the document's storage holds an element of that name (one that cannot even be
  // looked at counts as held); false when it has none or the document has no storage.
  bool HoldsStoredElement(std::u16string_view name) const;

  // What the libraries ask of the job a document belongs to; the base answers as a document
  // without a job: symbols at their drawn size, no start-up window, not the target of a job
  // compression, no symbol or line-style manager.
  virtual double GetScalableSymbolSize() const { return 1.0; }
  virtual void SetStartUpActiveDoc(platform::ui::WindowHandle /*window*/, bool /*maximise*/) {}
  virtual bool IsBeingCompressedTo() const { return false; }
  virtual kdx::USymbolMgr* GetSymbolManager() const { return nullptr; }
  virtual kdx::ULineStyleMgr* GetLineStyleManager() const { return nullptr; }

  // Hooks of the engineering libraries: a sub-document reads and writes its data in its storage.
  virtual bool LoadData();
  virtual bool SaveData();
  virtual void OnUpdateJobSettings() {}

  // Call-backs of the engineering libraries after edits that other things follow: annotation
  // of an alignment, temporary kerbs, survey codes. The job document answers them; the base
  // does nothing. A code list holds (code name, code data) pairs.
  using SurveyCodeList = std::vector<std::pair<std::u16string, kdx::USvyCodeData>>;
  virtual void RecreateAlignmentTextData(std::uint32_t /*alignment*/, std::int32_t /*mode*/) {}
  virtual void UpdateProfileView(kdx::UDisplayObject* /*object*/) {}
  virtual void UpdateDataRelated(const std::set<std::uint32_t>& /*changed*/) {}
  virtual void CloseQuickProfileViews() {}
  // Survey objects or surface models were moved or changed: plot windows over them follow.
  virtual void UpdatePlotWindowsByUpdatedObjects(const kdx::UUpdatedObjectSettings& /*updated*/) {}
  virtual int DeleteCodesDataFromDatabase(const SurveyCodeList& /*codes*/, int /*flag*/) { return 0; }
  virtual void UpdateSurveyCodeData(const SurveyCodeList& /*codes*/) {}
  virtual bool UnDoSurveyCodeData(const SurveyCodeList& /*codes*/, int /*operation*/) { return false; }

  // Save-dialog choices read back by saving.
  void SetPromptFileName(bool prompt) { m_bPromptFileName = prompt; }
  bool GetPromptFileName() const { return m_bPromptFileName; }
  void SetPreSelectedFileName(std::u16string_view path) { m_strPreSelectedFileName = path; }
  const std::u16string& GetPreSelectedFileName() const { return m_strPreSelectedFileName; }
  // Changed since the last recovery save.
  bool GetAutoSaveRecoveryModifiedFlag() const { return m_bAutoSaveRecoveryModified; }
  void SetAutoSaveRecoveryModifiedFlag(bool modified) { m_bAutoSaveRecoveryModified = modified; }
  // Process-wide: a recovery save is running.
  static void SetFlagAutoSaveRecovery(bool running);
  static bool GetFlagAutoSaveRecovery();

  // Classes the base makes for every document (CreateAllDocuments, OpenAllDocuments).
  static void RegisterBaseDocument(std::u16string_view name, const fw::CRuntimeClass* cls);

 protected:
  // The storage of the document (for the root document its root storage).
  stg::StoragePtr DocStorage() const;

  std::u16string m_strStorageName;
  UDocument* m_pParent = nullptr;
  UDocList* m_pDocList = nullptr;
  std::vector<UDocument*> m_ContainerIndex;
  int m_bBeingDeleted = 0;
  UOperation* m_pCurrentOperation = nullptr;
  int m_nOpenOutcome = kOpenNormal;
  bool m_bPromptFileName = true;
  std::u16string m_strPreSelectedFileName;
  bool m_bAutoSaveRecoveryModified = false;
  std::vector<std::u16string> m_UnreadableParts;

 private:
  bool SaveTree();
  bool CommitTree();
  bool Adopt(std::u16string_view name, UDocument* parent, stg::StoragePtr storage);
  // The parent storage this document's storage was taken from, to see when it was replaced.
  std::weak_ptr<stg::Storage> parentStorage_;
};

}  // namespace kdxutils
