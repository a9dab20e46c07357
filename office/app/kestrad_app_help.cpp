// CKestradApp's manual: the reference manual, else the compiled help file that fits the active
// view, opened with the desktop's handler.
#include <filesystem>

#include "app_messages.h"
#include "desktop_open.h"
#include "help_request.h"
#include "kdx_files.h"
#include "kdx_settings.h"
#include "kestrad_app.h"
#include "runtime_class.h"
#include "uview.h"
#include "utf.h"

namespace office {

void CKestradApp::ShowManualForActiveView() {
  std::u16string pattern = u"kestrad_help.*";
  if (auto* frame = dynamic_cast<platform::framework::CFrameWnd*>(m_pMainWnd))
    if (auto* view = dynamic_cast<kdxutils::UView*>(frame->GetActiveView()))
      pattern = ManualTopicPattern(view->GetViewType(), platform::text::U16(view->GetRuntimeClass()->m_lpszClassName));
  // The program's folder, and the folder above it.
  std::u16string program = kdx::GetStartPathName();
  while (!program.empty() && program.back() == u'/') program.pop_back();
  const std::u16string above = platform::text::U16(std::filesystem::path(platform::text::U8(program)).parent_path().string());
  const std::u16string manual = program + u"/Help/HalcyraOffice_Reference_Manual.pdf";
  std::u16string file = kdx::IsFileExisting(manual) ? manual : FindManualFile(program, above, pattern);
  if (file.empty()) {
    TellUser(u"Online Documentation files not found.");
    return;
  }
  if (platform::process::OpenWithDesktop(file) != platform::kErrorSuccess)
    TellUser(u"Application for opening the Online Documentation not found.");
}

}  // namespace office
