// The new-project choice after File New: import data, the tools program (or raw-data editing),
// manual data entry or a blank project. A modal wx dialog shown through kdxutils::RunModalDialog;
// its result is the id of the chosen button, or IDCANCEL / IDOK when closed otherwise. Each
// button shows its picture from the program's resources, mapped to the program's look.
#pragma once

#include <cstdint>
#include <string>

class wxWindow;

namespace office {

inline constexpr int kNewJobImport = 1221;
inline constexpr int kNewJobTools = 1222;
inline constexpr int kNewJobBlank = 1223;
inline constexpr int kNewJobManualEntry = 1224;
// The label control of the second button.
inline constexpr int kNewJobToolsLabel = 1283;
// The buttons' pictures (bitmap resources); the second button shows the tools picture instead of
// the raw-data one when the tools option is on.
inline constexpr std::uint32_t kNewJobImportPicture = 27044;
inline constexpr std::uint32_t kNewJobRawDataPicture = 27046;
inline constexpr std::uint32_t kNewJobManualEntryPicture = 27047;
inline constexpr std::uint32_t kNewJobBlankPicture = 27048;
inline constexpr std::uint32_t kNewJobToolsPicture = 27137;

class UNewJobDataDlg {
 public:
  explicit UNewJobDataDlg(wxWindow* parent = nullptr) : parent_(parent) {}
  // 1 shows the tools option ("Halcyra Tools") on the second button.
  void SetShowTools(int show) { showTools_ = show; }
  int DoModal();
  // The second button's label as the dialog shows it.
  std::u16string GetToolsLabel() const;

 private:
  wxWindow* parent_;
  int showTools_ = 0;
};

}  // namespace office
