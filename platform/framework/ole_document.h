// COleDocument: a document kept in a compound file (platform/storage). With the compound-file
// switch on, the document's root storage is the file itself: opening opens it transacted (read
// and write, else read only, denying other writers), saving to the same file commits it, and
// saving to another file creates that file and, when m_bRemember is set, keeps it as the new
// root. A new document works in a temporary compound file that goes when it is released. The
// document's own data lives in the stream "Contents" (Serialize), unless a derived class
// overrides LoadFromStorage and SaveToStorage.
#pragma once

#include "document.h"
#include "storage.h"

namespace platform::framework {

class COleDocument : public CDocument {
  DECLARE_DYNAMIC(COleDocument)

 public:
  COleDocument();
  ~COleDocument() override;

  void EnableCompoundFile(bool enable = true) { m_bCompoundFile = enable; }
  bool HasCompoundFile() const { return m_bCompoundFile; }
  storage::Storage* GetRootStorage() const { return m_lpRootStg.get(); }

  bool OnNewDocument() override;
  bool OnOpenDocument(std::u16string_view path) override;
  // Failures are reported (ReportSaveLoadException) and answered false; with `path` null the
  // current root storage is saved and a failure is thrown to the caller.
  bool OnSaveDocument(std::u16string_view path) override;

  // Reads the document from its root storage; throws COleException.
  virtual void LoadFromStorage();
  // Writes the document into its root storage (not committed); throws COleException.
  virtual void SaveToStorage();

  // Update handlers of the edit menu's OLE items: this document holds no embedded objects, so
  // they are disabled.
  void OnUpdatePasteMenu(CCmdUI* ui) { ui->Enable(false); }
  void OnUpdatePasteLinkMenu(CCmdUI* ui) { ui->Enable(false); }
  void OnUpdateObjectVerbMenu(CCmdUI* ui) { ui->Enable(false); }
  void OnUpdateEditLinksMenu(CCmdUI* ui) { ui->Enable(false); }

  // Reads the stream "Contents" of `storage` through Serialize; throws COleException (with
  // STG_E_FILENOTFOUND when there is no such stream).
  void LoadContents(storage::Storage& storage);
  // Writes what Serialize stores into the stream "Contents" of `storage`; throws COleException.
  void SaveContents(storage::Storage& storage);

  storage::StoragePtr m_lpRootStg;
  bool m_bCompoundFile = false;
  // The last save went to the file the document was loaded from.
  bool m_bSameAsLoad = true;
  // A save to another file makes that file the document's root storage.
  bool m_bRemember = true;
};

}  // namespace platform::framework
