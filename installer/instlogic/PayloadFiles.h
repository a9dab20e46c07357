// The files of a feature-format payload held in memory by their payload paths ("top/below"),
// for small catalogues the installer reads (redistributables, requirements).
#pragma once

#include <map>
#include <string>

#include "InstallerController.h"
#include "PayloadWriter.h"

namespace instlogic {

class PayloadFiles : public PayloadOutput {
 public:
  bool CreateFolder(const ContentNode&, const CQvsStringW&) override { return true; }
  bool CreateFile(const ContentNode&, const CQvsStringW& path) override;
  bool Write(uint32_t count, const uint8_t* bytes) override;
  bool Close() override;
  const std::map<std::u16string, std::string>& Files() const { return m_files; }

 private:
  std::map<std::u16string, std::string> m_files;
  std::string* m_current = nullptr;
};

// Reads the archive entry into `files`; true when the entry is absent (nothing read), false when
// it exists but cannot be read.
bool ReadPayloadEntry(InstallerController& controller, const CQvsStringW& entry, PayloadFiles* files);

// Splits "<top>/<folder>/<file>" (either slash) when `top` matches without regard to case.
bool SplitCatalogPath(const std::u16string& path, const char16_t* top, std::u16string* folder, CQvsStringW* file);

}  // namespace instlogic
