/*
 * Gives a document its own block of data in a temporary compound file, empty or copied from the
 * parent's stream. The creating calls build on one another: storage first, then the stream in it,
 * then the copy. A step that fails ends the chain with false.
 */
#include "common_data_doc.h"

#include <array>

#include "kdx_app.h"

namespace office {

namespace stg = platform::storage;

bool UCommonDataFile::CreateFileW(std::u16string_view name, kdxutils::UDocument* doc) {
  return doc && stream_.CreateStream(name, doc->GetStorage());
}

bool UCommonDataFile::OpenFile(std::u16string_view name, kdxutils::UDocument* doc) {
  return doc && stream_.OpenStream(name, doc->GetStorage());
}

bool UCommonDataFile::Copy(UCommonDataFile& source) {
  stg::Stream* from = source.stream_.GetStream();
  stg::Stream* to = stream_.GetStream();
  // CopyTo reads from the source's current position and writes at the target's, so the source is
  // rewound here; the target must already stand at its start, as a newly created stream does.
  if (!from || !to || from->Seek(0, stg::STREAM_SEEK_SET, nullptr) != stg::S_OK) return false;
  stg::StatStg stat;
  if (from->Stat(&stat, stg::STATFLAG_NONAME) != stg::S_OK) return false;
  uint64_t read = 0;
  uint64_t written = 0;
  return from->CopyTo(*to, stat.size, &read, &written) == stg::S_OK && read == stat.size && written == stat.size;
}

using kdxutils::UDocument;
IMPLEMENT_DYNCREATE(UCommonDataContainer, UDocument)

UCommonDataContainer::~UCommonDataContainer() {
  // The stream is released before the storage that holds it.
  m_pDataFile.reset();
  // The last reference to the temporary file: releasing it deletes the file.
  DetachStorage();
}

bool UCommonDataContainer::CreateTemporaryStorage(kdxutils::UDocument* parent) {
  m_pParent = parent;
  stg::StoragePtr storage;
  // Given no name, StgCreateDocfile picks a unique temporary file.
  if (stg::StgCreateDocfile(nullptr,
                            stg::STGM_DELETEONRELEASE | stg::STGM_CREATE | stg::STGM_SHARE_EXCLUSIVE | stg::STGM_READWRITE,
                            &storage) != stg::S_OK) {
    kdx::AppMessageBox(u"System error: creating document", 0);
    return false;
  }
  AttachStorage(storage);
  return true;
}

bool UCommonDataContainer::CreateCommonData(kdxutils::UDocument* parent) {
  if (!CreateTemporaryStorage(parent)) return false;
  m_pDataFile = std::make_unique<UCommonDataFile>();
  return m_pDataFile->CreateFileW(UCommonDataFile::kStreamName, this);
}

bool UCommonDataContainer::CreateCommonDataFromParent(kdxutils::UDocument* parent) {
  // This has to come first: it sets m_pParent and makes the stream that Copy fills.
  if (!CreateCommonData(parent)) return false;
  UCommonDataFile source;
  if (!source.OpenFile(UCommonDataFile::kStreamName, m_pParent) || !m_pDataFile->Copy(source)) return false;
  return GetStorage()->Commit(stg::STGC_OVERWRITE) == stg::S_OK;
}

}  // namespace office
