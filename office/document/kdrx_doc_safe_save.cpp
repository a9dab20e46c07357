// Rewriting a compound job file through a sibling copy: the new file is written whole as
// "<job>.$$$" and only then put in place of the job file, so that a failure or a crash at any
// moment leaves the old file or the new one at the job's path, never a broken one.
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "db_sqlite.h"
#include "files.h"
#include "framework_ids.h"
#include "job_database_stream.h"
#include "job_paths.h"
#include "kdrx_doc.h"

namespace office {
namespace fs = std::filesystem;
namespace files = platform::files;
namespace fw = platform::framework;
namespace stg = platform::storage;
using jobpaths::Exists;
using jobpaths::Posix;

namespace {

// The sibling names are built in buffers of this many characters, terminator included.
constexpr size_t kSiblingBuffer = 264;
constexpr std::uint32_t kNewCopyMode = stg::STGM_TRANSACTED | stg::STGM_CREATE | stg::STGM_SHARE_EXCLUSIVE | stg::STGM_READWRITE;
// The job file taken back as root storage; others may read it (as the working copy).
constexpr std::uint32_t kJobFileMode = stg::STGM_TRANSACTED | stg::STGM_SHARE_DENY_WRITE | stg::STGM_READWRITE;

// The job path with the extension of its last component replaced by `suffix` (appended when it
// has none). False, and nothing to use, for a path whose sibling would not fit the buffer.
bool SiblingName(std::u16string_view job, std::u16string_view suffix, std::u16string& out) {
  const size_t slash = job.find_last_of(u"/\\");
  const size_t dot = job.rfind(u'.');
  const size_t end = dot != std::u16string_view::npos && (slash == std::u16string_view::npos || dot > slash) ? dot : job.size();
  out = std::u16string(job.substr(0, end)) + std::u16string(suffix);
  if (out.size() + 1 <= kSiblingBuffer) return true;
  out.clear();
  return false;
}

// Puts the copy in place of the job. The old file keeps a second name, the ".bak" sibling, while
// the copy is renamed over the job path in one step (Linux replaces the target atomically), so
// the job's path never stands empty. A job file held without share-delete is not replaced. When
// the rename fails the old job stays at its path (and as ".bak") and the copy as ".$$$".
bool SwapIn(const std::u16string& job, const std::u16string& copy, const std::u16string& bak) {
  if (Exists(bak) &&
      files::OpenFile(bak, files::kGenericRead, files::kShareAll, files::Disposition::kOpenExisting))
    files::DeleteFile(bak);
  if (Exists(job)) ::link(Posix(job).c_str(), Posix(bak).c_str());
  if (files::ReplaceFile(copy, job) != platform::kErrorSuccess) return false;
  files::DeleteFile(bak);
  return true;
}

// Sub-documents hold storages of the root they were saved into; they let go of them so that the
// file can be closed, and take their storages from the next root at the next SaveAllDocuments.
void ReleaseSubStorages(kdxutils::UDocument& doc) {
  if (!doc.GetDocList()) return;
  for (kdxutils::UDocument* child : doc.GetDocList()->Docs()) {
    ReleaseSubStorages(*child);
    child->DetachStorage();
  }
}

}  // namespace

bool KdrxDoc::CompactProjectFile(KdrxDoc& doc, std::u16string_view pathView) {
  const std::u16string path(pathView);
  std::u16string copy, bak;
  if (!SiblingName(path, u".$$$", copy) || !SiblingName(path, u".bak", bak)) return false;
  bool written = false;
  if (doc.OpenFile(path)) {
    kdxutils::UStorage fresh;
    if (fresh.CreateFileW(copy)) {
      written = fresh.CopyAll(doc) && fresh.Commit();
      fresh.CloseFile();
      if (!written) files::DeleteFile(copy);
    }
  }
  doc.CloseFile();
  if (!written) return false;
  return SwapIn(path, copy, bak);
}

bool KdrxDoc::SaveStorageSafely() {
  const std::u16string job = GetPathName();
  std::u16string copy, bak;
  if (job.empty() || !SiblingName(job, u".$$$", copy) || !SiblingName(job, u".bak", bak)) return false;
  m_bSameAsLoad = false;

  stg::StoragePtr previous = m_lpRootStg;
  const std::u16string previousFile = m_strTempFileName;
  stg::StoragePtr fresh;
  stg::HRESULT hr = CommitAllDocuments() ? stg::S_OK : stg::STG_E_WRITEFAULT;
  if (hr == stg::S_OK) {
    DetachStorage();
    hr = stg::StgCreateDocfile(copy.c_str(), kNewCopyMode, &fresh);
    if (hr == stg::S_OK) {
      m_lpRootStg = fresh;
      AttachStorage(fresh);
      if (!SaveAllDocuments()) hr = stg::STG_E_WRITEFAULT;
    }
  }
  if (hr != stg::S_OK) {
    const bool created = fresh != nullptr;
    ReleaseSubStorages(*this);
    fresh.reset();
    m_lpRootStg = previous;
    AttachStorage(previous);
    SaveAllDocuments();
    if (created) files::DeleteFile(copy);
    const fw::COleException error(hr);
    ReportSaveLoadException(job, &error, true, fw::AFX_IDP_FAILED_TO_SAVE_DOC);
    return false;
  }
  if (std::unique_ptr<kdx::UBitmap> preview = MakePreviewBitmap()) SavePreviewBitmap(*preview);
  // The root's own streams and the tables' fonts and colours belong to the whole job as well.
  bool ok = SaveFontsAndColours() && SaveVersion() && SaveJobSettings() && SaveJobDetails() &&
            m_lpRootStg->Commit(stg::STGC_ONLYIFCURRENT) == stg::S_OK;
  ReleaseSubStorages(*this);
  previous.reset();
  fresh.reset();
  m_lpRootStg.reset();
  DetachStorage();
  // The survey data lives in the job database beside the working copy; the job file carries it.
  if (ok && m_pSQLiteDatabase && m_pSQLiteDatabase->isOpen()) ok = m_pSQLiteDatabase->saveSettings();
  ok = ok && EmbedJobDatabase(copy, m_pSQLiteDatabase.get());
  ok = ok && SwapIn(job, copy, bak);
  if (!ok) files::DeleteFile(copy);

  // A root storage is open on every way out: the job file when it was replaced, else the working
  // copy, never a file that the swap left half done.
  const std::u16string rootFile = ok ? job : previousFile;
  stg::StoragePtr root;
  if (stg::StgOpenStorage(rootFile.c_str(), ok ? kJobFileMode : stg::STGM_SHARE_DENY_WRITE | stg::STGM_READWRITE, &root) !=
      stg::S_OK)
    return false;
  m_lpRootStg = root;
  AttachStorage(root);
  m_strTempFileName = rootFile;
  // The sub-documents take their storages from the new root (what they write is what it holds).
  SaveAllDocuments();
  if (!ok) return false;
  m_bSameAsLoad = true;
  m_bRemember = true;
  SetModified(0);
  return true;
}

}  // namespace office
