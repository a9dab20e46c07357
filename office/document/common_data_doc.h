// UCommonDataContainer: a document that keeps one block of data, the stream "Data", in a
// temporary compound file of its own (removed when the document goes), optionally filled from
// the "Data" stream of a parent document.
#pragma once

#include <memory>
#include <string_view>

#include "udocument.h"

namespace office {

// The stream "Data" of a document's storage.
class UCommonDataFile {
 public:
  static constexpr std::u16string_view kStreamName = u"Data";

  // Creates (replacing) the stream in the document's storage; false without a storage.
  bool CreateFileW(std::u16string_view name, kdxutils::UDocument* doc);
  // Opens the existing stream for reading; false when the document has none.
  bool OpenFile(std::u16string_view name, kdxutils::UDocument* doc);
  // Copies the whole of `source` from its start into this stream; false unless every byte went.
  bool Copy(UCommonDataFile& source);
  kdxutils::UStreamFile& Stream() { return stream_; }

 private:
  kdxutils::UStreamFile stream_;
};

class UCommonDataContainer : public kdxutils::UDocument {
  DECLARE_DYNCREATE(UCommonDataContainer)

 public:
  UCommonDataContainer() = default;
  ~UCommonDataContainer() override;

  // The block's data file; null until one of the creating operations succeeded.
  UCommonDataFile* GetBlockDataFile() const { return m_pDataFile.get(); }
  // A temporary compound file with an empty "Data" stream.
  virtual bool CreateCommonData(kdxutils::UDocument* parent);
  // The same, filled with the parent's "Data" stream; false when the parent has none.
  virtual bool CreateCommonDataFromParent(kdxutils::UDocument* parent);

 private:
  bool CreateTemporaryStorage(kdxutils::UDocument* parent);

  std::unique_ptr<UCommonDataFile> m_pDataFile;
  kdxutils::UDocument* m_pParent = nullptr;  // not owned
};

}  // namespace office
