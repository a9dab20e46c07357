// Documents that open another program's file as a new job: a field program's job (UTervikDoc,
// ".rkj" and ".rkls") and a drawing (UAutoCADDoc, ".dwg" and ".dxf"). Each builds a new, empty
// job and hands the file to its importer; from then on it is a job saved as a current job.
// File Save never writes into the source file, nor into a job file this document did not write
// itself: until the job has been saved under a name of the user's choice, File Save asks for one.
#pragma once

#include "kdrx_doc.h"

namespace office {

// What both import documents share (their runtime classes derive from KdrxDoc).
class ImportedJobDoc : public KdrxDoc {
 public:
  bool OnSaveDocument(std::u16string_view path) override;
  bool SaveModified() override;
  bool DoFileSave() override;
  // With no path asks for a name (the application's file prompt); otherwise the job's save.
  bool DoSave(const char16_t* path, bool replace = true) override;
  // True once this document saved the job under its present path.
  bool WrotePathName() const { return m_bWrotePathName; }

 protected:
  // The extensions File Save must never write into.
  virtual bool IsSourceExtension(const char16_t* extension) const = 0;

 private:
  bool m_bWrotePathName = false;
};

class UTervikDoc : public ImportedJobDoc {
  DECLARE_DYNCREATE(UTervikDoc)

 public:
  bool OnOpenDocument(std::u16string_view path) override;

 protected:
  bool IsSourceExtension(const char16_t* extension) const override;
};

class UAutoCADDoc : public ImportedJobDoc {
  DECLARE_DYNCREATE(UAutoCADDoc)

 public:
  bool OnOpenDocument(std::u16string_view path) override;

 protected:
  bool IsSourceExtension(const char16_t* extension) const override;
};

// "Save File?" with Yes, No and Cancel for a modified job: Yes saves (File Save), No goes on,
// Cancel answers false.
bool AskToSaveJob(KdrxDoc& doc);
// Saves the job at `path` as a job of the current version (the save exports by extension).
bool SaveAsCurrentJob(KdrxDoc& doc, std::u16string_view path);

}  // namespace office
