// UFileDialogEx: the program's file dialog with one more choice below it, the "Minimised" check
// box (child dialog template 27024). The compress command asks for its target with it and reads
// the check box afterwards.
#pragma once

#include <cstdint>
#include <string_view>

#include "file_dialog.h"

namespace office {

inline constexpr std::uint32_t kFileDialogExTemplate = 27024;
inline constexpr int kFileDialogExMinimised = 1212;

class UFileDialogEx : public platform::framework::CFileDialog {
 public:
  UFileDialogEx(bool openFileDialog, std::u16string_view defExt, std::u16string_view fileName, std::uint32_t flags,
                std::u16string_view filter, platform::ui::WindowHandle owner = platform::ui::WindowHandle::kNull);
  // kIdOk or kIdCancel; on OK m_bMinimised holds the check box as the user left it (a cancelled
  // dialog leaves it as it was).
  int DoModal();

  bool m_bMinimised = false;

 private:
  bool checked_ = false;  // the box while the dialog is open
};

}  // namespace office
