/*
 * Moves a document between memory and a compound file, with Serialize doing the conversion in both
 * directions. Opening or creating replaces m_lpRootStg, and LoadFromStorage or SaveToStorage then
 * work on that root, so it must be set before either runs. The loading and saving helpers signal
 * failure by throwing; OnOpenDocument and OnSaveDocument catch the exception, put the root in a
 * defined state and answer false. With m_bCompoundFile off, the work is left to CDocument.
 */
#include "ole_document.h"

#include <filesystem>

#include "framework_ids.h"
#include "paths.h"

namespace platform::framework {

IMPLEMENT_DYNAMIC(COleDocument, CDocument)

namespace {

constexpr char16_t kContentsStream[] = u"Contents";

bool Failed(HRESULT sc) { return sc < 0; }

// Compares the paths as text after making them absolute and removing "." and ".." parts, so
// "/jobs/x/../a" equals "/jobs/a". Links are not resolved.
bool SamePath(std::u16string_view a, std::u16string_view b) {
  auto normal = [](std::u16string_view p) {
    std::error_code ec;
    return std::filesystem::absolute(paths::ToPosixPath(p), ec).lexically_normal();
  };
  return normal(a) == normal(b);
}

}  // namespace

COleDocument::COleDocument() = default;
COleDocument::~COleDocument() = default;

bool COleDocument::OnNewDocument() {
  if (!CDocument::OnNewDocument()) return false;
  if (!m_bCompoundFile) return true;
  // The old root goes first, so a failed creation leaves the document without any root.
  m_lpRootStg.reset();
  storage::StoragePtr root;
  const HRESULT sc = storage::StgCreateDocfile(nullptr,
                                               storage::STGM_DELETEONRELEASE | storage::STGM_READWRITE |
                                                   storage::STGM_TRANSACTED | storage::STGM_SHARE_EXCLUSIVE |
                                                   storage::STGM_CREATE,
                                               &root);
  if (Failed(sc)) return false;
  m_lpRootStg = std::move(root);
  return true;
}

bool COleDocument::OnOpenDocument(std::u16string_view path) {
  if (!m_bCompoundFile) return CDocument::OnOpenDocument(path);
  DeleteContents();
  // Released before opening: the old root may be this same file, and its deny-write mode would
  // conflict with a second writable open.
  m_lpRootStg.reset();
  // The storage call needs a terminated string, which a view does not promise.
  const std::u16string name(path);
  try {
    storage::StoragePtr root;
    HRESULT sc = storage::StgOpenStorage(
        name.c_str(), storage::STGM_READWRITE | storage::STGM_TRANSACTED | storage::STGM_SHARE_DENY_WRITE, &root);
    // The read-only attempt overwrites the first result, so a reported error is that of the second
    // attempt.
    if (Failed(sc))
      sc = storage::StgOpenStorage(
          name.c_str(), storage::STGM_READ | storage::STGM_TRANSACTED | storage::STGM_SHARE_DENY_WRITE, &root);
    if (Failed(sc)) AfxThrowOleException(sc);
    m_lpRootStg = std::move(root);
    LoadFromStorage();
  } catch (const CException& e) {
    // Loading may have stopped halfway, so whatever Serialize already built is dropped.
    DeleteContents();
    m_lpRootStg.reset();
    ReportSaveLoadException(path, &e, false, AFX_IDP_FAILED_TO_OPEN_DOC);
    return false;
  }
  m_bSameAsLoad = true;
  SetModifiedFlag(false);
  return true;
}

bool COleDocument::OnSaveDocument(std::u16string_view path) {
  if (!m_bCompoundFile) return CDocument::OnSaveDocument(path);
  const bool toFile = !path.empty();
  // A document that has no path yet never counts as the same file, so its first save creates one.
  if (toFile) m_bSameAsLoad = !m_strPathName.empty() && SamePath(m_strPathName, path);
  storage::StoragePtr original;
  try {
    if (toFile && !m_bSameAsLoad) {
      // The old root is held aside until the new file is complete, so that a failure can put it
      // back.
      original = std::move(m_lpRootStg);
      const std::u16string name(path);
      storage::StoragePtr created;
      const HRESULT sc = storage::StgCreateDocfile(
          name.c_str(),
          storage::STGM_READWRITE | storage::STGM_TRANSACTED | storage::STGM_SHARE_DENY_WRITE | storage::STGM_CREATE,
          &created);
      if (Failed(sc)) AfxThrowOleException(sc);
      m_lpRootStg = std::move(created);
    }
    if (!m_lpRootStg) AfxThrowOleException(storage::STG_E_INVALIDPOINTER);
    SaveToStorage();
    // Without a path the data stays uncommitted in the transacted root.
    if (toFile) {
      const HRESULT sc = m_lpRootStg->Commit(storage::STGC_DEFAULT);
      if (Failed(sc)) AfxThrowOleException(sc);
    }
  } catch (const CException& e) {
    if (original) m_lpRootStg = std::move(original);  // back to the storage we had
    if (!toFile) throw;
    ReportSaveLoadException(path, &e, true, AFX_IDP_FAILED_TO_SAVE_DOC);
    return false;
  }
  // Save a copy: keep working in the original storage.
  if (original && !m_bRemember) m_lpRootStg = std::move(original);
  // The flag holds for one successful save: a caller clears it to save a copy, and the next save
  // adopts its file again.
  m_bRemember = true;
  SetModifiedFlag(false);
  return true;
}

void COleDocument::LoadFromStorage() {
  if (!m_lpRootStg) AfxThrowOleException(storage::STG_E_INVALIDPOINTER);
  LoadContents(*m_lpRootStg);
}

void COleDocument::SaveToStorage() {
  if (!m_lpRootStg) AfxThrowOleException(storage::STG_E_INVALIDPOINTER);
  SaveContents(*m_lpRootStg);
}

void COleDocument::LoadContents(storage::Storage& root) {
  storage::StreamPtr stream;
  HRESULT sc = root.OpenStream(kContentsStream, storage::STGM_READ | storage::STGM_SHARE_EXCLUSIVE, &stream);
  if (Failed(sc)) AfxThrowOleException(sc);
  std::string bytes;
  char chunk[65536];
  // A stream of 150000 bytes arrives as 65536, 65536 and 18928 when each read fills the chunk; the
  // read of zero bytes then ends the loop.
  for (;;) {
    std::uint32_t read = 0;
    sc = stream->Read(chunk, sizeof chunk, &read);
    if (Failed(sc)) AfxThrowOleException(sc);
    if (read == 0) break;
    bytes.append(chunk, read);
  }
  CArchive ar(CArchive::load, &bytes);
  ar.m_pDocument = this;
  Serialize(ar);
}

void COleDocument::SaveContents(storage::Storage& root) {
  std::string bytes;
  CArchive ar(CArchive::store, &bytes);
  ar.m_pDocument = this;
  // Serialize runs before the stream is created, so an exception in it leaves the existing
  // "Contents" untouched.
  Serialize(ar);
  storage::StreamPtr stream;
  HRESULT sc = root.CreateStream(kContentsStream,
                                 storage::STGM_READWRITE | storage::STGM_SHARE_EXCLUSIVE | storage::STGM_CREATE, &stream);
  if (Failed(sc)) AfxThrowOleException(sc);
  std::uint32_t written = 0;
  sc = stream->Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()), &written);
  if (Failed(sc)) AfxThrowOleException(sc);
}

}  // namespace platform::framework
