// Kdrx4Doc: a version-4 job opened into a new job through its version-4 file. No document
// template registers it; it saves as any job does.
#pragma once

#include <string>

#include "kdrx_doc.h"
#include "version5_files.h"

namespace office {

class Kdrx4Doc : public KdrxDoc {
  DECLARE_DYNCREATE(Kdrx4Doc)

 public:
  // A new job filled from the version-4 file; false, without a message, on any failure.
  bool OnOpenDocument(std::u16string_view path) override;
  bool OnSaveDocument(std::u16string_view path) override;
  // Closes the version-4 file, then the job.
  void OnCloseDocument() override;
  // In place, unless the file is read-only or missing or its name has no extension or ".CRZ":
  // then the file prompt asks for a name.
  bool DoFileSave() override;

 private:
  V4File m_V4File;
};

}  // namespace office
