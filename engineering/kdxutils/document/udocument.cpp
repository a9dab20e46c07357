/*
 * Keeps a tree of documents in step with nested storages of one compound file. CreateDocument and
 * OpenDocument give a document its storage below the parent's and put it in the parent's list,
 * which then owns it. SaveAllDocuments writes the sub-documents from the top down and
 * CommitAllDocuments commits from the bottom up, so a lasting save needs both, in that order. Open
 * outcomes and the names of unreadable parts collect on the root document, while the registered
 * base documents are shared by the whole program.
 */
#include "udocument.h"

#include <wx/app.h>
#include <wx/evtloop.h>

#include <algorithm>

#include "frame_wnd.h"
#include "uview.h"
#include "win_app.h"

namespace kdxutils {

using fw::COleDocument;
IMPLEMENT_DYNAMIC(UDocument, COleDocument)

namespace {

constexpr std::uint32_t kSubStorageMode = stg::STGM_READWRITE | stg::STGM_SHARE_EXCLUSIVE;

struct BaseDocument {
  std::u16string name;
  const fw::CRuntimeClass* cls;
};

// The list is built on first use, so static initialisers in other source files can register
// documents whatever order they run in.
std::vector<BaseDocument>& BaseDocuments() {
  static std::vector<BaseDocument> documents;
  return documents;
}

bool g_autoSaveRecovery = false;

// Folds the letters a to z alone, 'b' (98) to 'B' (66); other characters have to match exactly.
char16_t Fold(char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; }

bool SameName(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) {
           return Fold(x) == Fold(y);
         });
}

UDocument* NewDocument(const fw::CRuntimeClass* cls) {
  fw::CObject* object = cls->CreateObject();
  auto* doc = dynamic_cast<UDocument*>(object);
  // A class that does not derive from UDocument yields null, and its object is not leaked.
  if (!doc) delete object;
  return doc;
}

}  // namespace

UDocList::~UDocList() { DeleteAll(); }

bool UDocList::Remove(UDocument* doc) {
  auto found = std::find(docs_.begin(), docs_.end(), doc);
  if (found == docs_.end()) return false;
  const auto index = static_cast<std::size_t>(found - docs_.begin());
  docs_.erase(found);
  // Keeps a walk in step. After A and B of A, B, C the cursor is 2; removing A makes it 1, so
  // GetNext still answers C. The removed document is not deleted.
  if (index < cursor_) --cursor_;
  return true;
}

UDocument* UDocList::GetFirst() {
  cursor_ = 0;
  return GetNext();
}

UDocument* UDocList::GetNext() { return cursor_ < docs_.size() ? docs_[cursor_++] : nullptr; }

void UDocList::DeleteAll() {
  // The list is emptied before the deletions, because each document's destructor calls Remove on
  // it and would otherwise change the vector during the loop.
  std::vector<UDocument*> docs = std::move(docs_);
  docs_.clear();
  cursor_ = 0;
  for (UDocument* doc : docs) delete doc;
}

UDocument::UDocument() : m_pDocList(new UDocList) { EnableCompoundFile(true); }

UDocument::~UDocument() {
  // Set before the list is deleted, so that sub-documents can tell from their destructors that the
  // parent is going too.
  m_bBeingDeleted = 1;
  delete m_pDocList;
  m_pDocList = nullptr;
  if (m_pParent && m_pParent->m_pDocList) m_pParent->m_pDocList->Remove(this);
}

stg::StoragePtr UDocument::DocStorage() const {
  // The fallback to m_lpRootStg is for a document without a parent; a detached sub-document
  // answers null.
  if (GetStoragePtr() || m_pParent) return GetStoragePtr();
  return m_lpRootStg;
}

bool UDocument::Adopt(std::u16string_view name, UDocument* parent, stg::StoragePtr storage) {
  m_strStorageName = name;
  m_pParent = parent;
  // Remembers which storage this one was taken from; SaveTree compares it to notice a replaced
  // root.
  parentStorage_ = parent->DocStorage();
  AttachStorage(std::move(storage));
  m_bAutoDelete = false;  // a sub-document lives as long as its parent keeps it
  parent->m_pDocList->Add(this);
  return true;
}

// A document can have one parent, so one that is already placed is refused. On failure nothing has
// changed and the caller still owns the object. STGM_CREATE replaces an element of the same name,
// including its content.
bool UDocument::CreateDocument(std::u16string_view name, UDocument* parent) {
  if (!parent || m_pParent) return false;
  const stg::StoragePtr parentStorage = parent->DocStorage();
  stg::StoragePtr storage;
  if (!parentStorage ||
      parentStorage->CreateStorage(name, stg::STGM_CREATE | kSubStorageMode, &storage) != stg::S_OK)
    return false;
  return Adopt(name, parent, std::move(storage));
}

bool UDocument::OpenDocument(std::u16string_view name, UDocument* parent) {
  if (!parent || m_pParent) return false;
  const stg::StoragePtr parentStorage = parent->DocStorage();
  stg::StoragePtr storage;
  if (!parentStorage || parentStorage->OpenStorage(name, kSubStorageMode, &storage) != stg::S_OK) return false;
  // Loading needs the storage and the parent link, so the document is placed first and taken out
  // again if LoadData fails. After that it can be passed to CreateDocument, as OpenAllDocuments
  // does.
  Adopt(name, parent, std::move(storage));
  if (LoadData()) return true;
  parent->m_pDocList->Remove(this);
  m_pParent = nullptr;
  DetachStorage();
  return false;
}

bool UDocument::Delete(std::u16string_view name) {
  bool found = false;
  // Walks a copy, since deleting a document removes it from the list.
  for (UDocument* doc : std::vector<UDocument*>(m_pDocList->Docs())) {
    if (!SameName(doc->m_strStorageName, name)) continue;
    delete doc;  // unlists itself
    found = true;
  }
  const stg::StoragePtr storage = DocStorage();
  // Comes after the deletions, when the documents have let go of their storages. An element that
  // was never opened as a document is removed too.
  const bool destroyed = storage && storage->DestroyElement(name) == stg::S_OK;
  return found || destroyed;
}

void UDocument::RegisterBaseDocument(std::u16string_view name, const fw::CRuntimeClass* cls) {
  // The first registration of a name wins; a later one is ignored, even with another class.
  for (const BaseDocument& known : BaseDocuments())
    if (SameName(known.name, name)) return;
  BaseDocuments().push_back({std::u16string(name), cls});
}

void UDocument::CreateAllDocuments() {
  for (const BaseDocument& base : BaseDocuments()) {
    UDocument* doc = NewDocument(base.cls);
    if (doc && !doc->CreateDocument(base.name, this)) delete doc;
  }
}

void UDocument::OpenAllDocuments() {
  m_nOpenOutcome = kOpenNormal;
  const stg::StoragePtr storage = DocStorage();
  for (const BaseDocument& base : BaseDocuments()) {
    UDocument* doc = NewDocument(base.cls);
    if (doc && doc->OpenDocument(base.name, this)) continue;
    // Only a document that is not stored at all is made new.
    stg::StoragePtr stored;
    // Any result but "not found" means something is stored that could not be loaded, and creating
    // the document would wipe it.
    const bool missing =
        storage && storage->OpenStorage(base.name, kSubStorageMode, &stored) == stg::STG_E_FILENOTFOUND;
    // Ends the exclusive hold that the probe may have taken.
    stored.reset();
    if (doc && missing && doc->CreateDocument(base.name, this)) continue;
    // Also reached with a null doc, when the registered class could not make a document.
    delete doc;
    NoteUnreadablePart(base.name);
  }
}

void UDocument::NoteOpenOutcome(int outcome) {
  UDocument* root = GetRootDocument();
  // The outcome can only rise, so a document that loads well does not hide an earlier refusal.
  // This relies on the constants being ordered by severity.
  if (outcome > root->m_nOpenOutcome) root->m_nOpenOutcome = outcome;
}

void UDocument::NoteUnreadablePart(std::u16string_view part) {
  GetRootDocument()->m_UnreadableParts.emplace_back(part);
  NoteOpenOutcome(kOpenRefused);
}

bool UDocument::HoldsStoredElement(std::u16string_view name) const {
  const stg::StoragePtr storage = DocStorage();
  if (!storage) return false;
  stg::StreamPtr stream;
  const stg::HRESULT asStream = storage->OpenStream(name, stg::STGM_READ | stg::STGM_SHARE_EXCLUSIVE, &stream);
  if (asStream == stg::S_OK) return true;
  stg::StoragePtr sub;
  const stg::HRESULT asStorage = storage->OpenStorage(name, stg::STGM_READ | stg::STGM_SHARE_EXCLUSIVE, &sub);
  // Absent means that both attempts report "not found". Any other error counts as held, so an
  // unreadable element is not mistaken for a free name.
  return asStorage == stg::S_OK || asStream != stg::STG_E_FILENOTFOUND || asStorage != stg::STG_E_FILENOTFOUND;
}

bool UDocument::SaveTree() {
  const stg::StoragePtr mine = DocStorage();
  if (!mine) return false;
  for (UDocument* child : m_pDocList->Docs()) {
    // If the old storage is already gone, lock() gives null, which differs from mine as well.
    if (child->parentStorage_.lock() != mine) {
      // The storage above was replaced (a new root): take this document's storage from it.
      child->DetachStorage();
      stg::StoragePtr storage;
      // Opening is tried first, because creating would discard what the new parent already stores
      // under this name.
      if (mine->OpenStorage(child->m_strStorageName, kSubStorageMode, &storage) != stg::S_OK &&
          mine->CreateStorage(child->m_strStorageName, stg::STGM_CREATE | kSubStorageMode, &storage) != stg::S_OK)
        return false;
      child->AttachStorage(std::move(storage));
      child->parentStorage_ = mine;
    }
    // The child's own storage is settled by now, so its sub-documents can compare against it in
    // turn.
    if (!child->SaveData() || !child->SaveTree()) return false;
  }
  return true;
}

bool UDocument::SaveAllDocuments() { return SaveTree(); }

bool UDocument::CommitTree() {
  bool ok = true;
  // Sub-documents commit before their parent, whose commit carries their changes upwards.
  // CommitTree stands left of && so that one failure does not skip the remaining siblings.
  for (UDocument* child : m_pDocList->Docs()) ok = child->CommitTree() && ok;
  const stg::StoragePtr storage = DocStorage();
  return storage && storage->Commit(stg::STGC_DEFAULT) == stg::S_OK && ok;
}

bool UDocument::CommitAllDocuments() { return CommitTree(); }

// Searches below this document and does not consider the document itself.
UDocument* UDocument::GetDocument(const fw::CRuntimeClass* cls) const {
  for (UDocument* doc : m_pDocList->Docs()) {
    if (doc->IsKindOf(cls)) return doc;
    if (UDocument* below = doc->GetDocument(cls)) return below;
  }
  return nullptr;
}

UDocument* UDocument::GetRootDocument() {
  UDocument* doc = this;
  while (doc->m_pParent) doc = doc->m_pParent;
  return doc;
}

void UDocument::SetContainer(std::size_t index, UDocument* doc) {
  // An index outside the allocated range is ignored.
  if (index < m_ContainerIndex.size()) m_ContainerIndex[index] = doc;
}

UDocument* UDocument::GetContainer(std::size_t index) const {
  return index < m_ContainerIndex.size() ? m_ContainerIndex[index] : nullptr;
}

// A change is passed up to the root, while clearing is passed down to the whole subtree. Clearing
// leaves m_bAutoSaveRecoveryModified set.
void UDocument::SetModified(int modified) {
  if (modified) {
    SetModifiedFlag(true);
    m_bAutoSaveRecoveryModified = true;
    if (m_pParent) m_pParent->SetModified(1);
    return;
  }
  SetModifiedFlag(false);
  for (UDocument* child : m_pDocList->Docs()) child->SetModified(0);
}

bool UDocument::LoadData() {
  const stg::StoragePtr storage = DocStorage();
  if (!storage) return false;
  try {
    LoadContents(*storage);
  } catch (const fw::COleException& e) {
    // A document without stored contents counts as loaded and stays empty. This handler has to
    // precede the one for the base class CException, which would catch the exception first.
    return e.m_sc == stg::STG_E_FILENOTFOUND;  // nothing stored yet
  } catch (const fw::CException&) {
    return false;
  }
  return true;
}

bool UDocument::SaveData() {
  const stg::StoragePtr storage = DocStorage();
  if (!storage) return false;
  try {
    SaveContents(*storage);
  } catch (const fw::CException&) {
    return false;
  }
  return true;
}

void UDocument::SetFlagAutoSaveRecovery(bool running) { g_autoSaveRecovery = running; }

bool UDocument::GetFlagAutoSaveRecovery() { return g_autoSaveRecovery; }

UView* UDocument::GetActiveOrFirstUView() const {
  if (auto* frame = dynamic_cast<fw::CFrameWnd*>(fw::AfxGetMainWnd())) {
    auto* active = fw::DynamicDowncast<UView>(frame->GetActiveView());
    // The active view counts only if it shows this document. The qualified call bypasses UView's
    // own GetDocument.
    if (active && active->fw::CView::GetDocument() == this) return active;
  }
  for (fw::POSITION pos = GetFirstViewPosition(); pos;) {
    // Views of other classes are passed over.
    if (auto* view = fw::DynamicDowncast<UView>(GetNextView(pos))) return view;
  }
  return nullptr;
}

void UDocument::PumpWaitingMessages() {
  if (!wxTheApp) return;
  // Queued calls can run without an event loop, so they are handled before the check for one.
  wxTheApp->ProcessPendingEvents();
  wxEventLoopBase* loop = wxEventLoopBase::GetActive();
  if (!loop) return;
  while (loop->Pending()) loop->Dispatch();
  // Dispatching may have queued further calls.
  wxTheApp->ProcessPendingEvents();
}

}  // namespace kdxutils
