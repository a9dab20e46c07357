// Version-5 jobs: Kdrx5Doc opens one through its configuration file (".cfg") into a new job;
// Kdrx5Z00Doc opens a zipped version-5 job (".Z00") by extracting it into a folder of its own
// first. File Save never writes a version-5 job back: it asks for a new name.
#pragma once

#include <string>

#include "kdrx_doc.h"

namespace office {

// A version-5 plot window as it becomes a drawing.
struct Version5PlotWindow {
  std::u16string titleBlock;  // the ".BTK" or ".tbk" file that read
  kdx::UWPoint position;
  double rotation = 0.0;  // current convention
  double value = 0.0;     // passed on unchanged
};

class Kdrx5Doc : public KdrxDoc {
  DECLARE_DYNCREATE(Kdrx5Doc)

 public:
  // The drawing of one plot window, named after the window, in the job's drawings.
  void AddPlotWindowDrawing(const Version5PlotWindow& window, const std::u16string& name);
  bool OnOpenDocument(std::u16string_view path) override;
  // Saves as a current job (the job's save exports by the target's extension).
  bool OnSaveDocument(std::u16string_view path) override;
  bool SaveModified() override;
  bool DoFileSave() override;
  // With no path asks for a name: the document's path without its extension, plus ".rvp".
  bool DoSave(const char16_t* path, bool replace = true) override;
};

class Kdrx5Z00Doc : public Kdrx5Doc {
  DECLARE_DYNCREATE(Kdrx5Z00Doc)

 public:
  ~Kdrx5Z00Doc() override;
  bool OnOpenDocument(std::u16string_view path) override;
  // Only a ".kdxx" target is written.
  bool OnSaveDocument(std::u16string_view path) override;
  void OnCloseDocument() override;
  // Always asks for a name.
  bool DoFileSave() override;
  bool DoSave(const char16_t* path, bool replace = true) override;
  const std::u16string& GetExtractFolder() const { return m_strExtractFolder; }

 private:
  void DeleteExtractFolder();

  // The new, empty folder made for this document's extracted archive (ends with '/').
  std::u16string m_strExtractFolder;
};

}  // namespace office
