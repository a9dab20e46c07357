// File Open's dialog: the standard open dialog with a preview panel beside it that shows the
// selected job's thumbnail and description (ReadJobPreview), or nothing for other files.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "file_dialog.h"
#include "job_preview.h"

class wxWindow;

namespace office {

class UOpenFilePreviewDialog : public platform::framework::CFileDialog {
 public:
  UOpenFilePreviewDialog(std::u16string_view fileName, std::u16string_view filter, platform::ui::WindowHandle owner);

  // What the panel shows for a selected path: the job's picture and description when the file
  // carries a preview, else an empty preview. True when it does.
  static bool UpdatePreview(std::u16string_view path, JobPreview& preview);
  // The preview panel (picture control 1002, description 1003) for the file `selection` names;
  // it refreshes on its update-UI events when the selection has changed.
  static wxWindow* MakePreviewPanel(wxWindow* parent, std::function<std::u16string()> selection);
};

}  // namespace office
