/*
 * Finds the ribbon descriptions in the temporary folder and passes the request to build a ribbon
 * to the call recorder. UpdateRibbonBar counts the description files and sends that count along
 * with the frame and view. RibbonDescriptionName separately chooses the file for a view, using the
 * same folder.
 */
#include "kdx_win_app.h"

#include <cctype>
#include <filesystem>
#include <system_error>

#include "kdx_settings.h"
#include "recorder.h"
#include "uview.h"
#include "utf.h"

namespace kdxutils {

using fw::CMDIFrameWnd;
using fw::CWinApp;
IMPLEMENT_DYNAMIC(KDX_WinApp, CWinApp)
IMPLEMENT_DYNCREATE(UXTPMDIFrameWnd, CMDIFrameWnd)

namespace {

bool IsDescription(const std::filesystem::directory_entry& entry) {
  std::error_code error;
  if (!entry.is_regular_file(error)) return false;
  std::string extension = entry.path().extension().string();
  // The cast matters because tolower is undefined for negative char values. Lowering makes
  // "MENU.XML" count as well.
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == ".xml";
}

}  // namespace

std::u16string RibbonDescriptionFolder() {
  const std::u16string temp = kdx::GetTempDir(false);
  return temp.empty() ? std::u16string() : temp + u"Menu/";
}

std::u16string RibbonDescriptionName(fw::CView* view) {
  constexpr char16_t kFrameDescription[] = u"kdxMain-Frame.xml";
  auto* uview = dynamic_cast<UView*>(view);
  if (!uview) return kFrameDescription;
  const std::u16string name = u"kdxMain-" + uview->GetRibbonName() + u".xml";
  std::error_code error;
  const std::u16string folder = RibbonDescriptionFolder();
  if (folder.empty() || !std::filesystem::is_regular_file(platform::text::U8(folder + name), error)) return kFrameDescription;
  return name;
}

int UpdateRibbonBar(fw::CFrameWnd* frame, fw::CView* view) {
  std::int64_t found = 0;
  if (const std::u16string folder = RibbonDescriptionFolder(); !folder.empty()) {
    std::error_code error;
    // The error code versions do not throw: a missing or unreadable folder ends the loop with the
    // count reached so far.
    for (std::filesystem::directory_iterator it(platform::text::U8(folder), error), end; !error && it != end;
         it.increment(error)) {
      if (IsDescription(*it)) ++found;
    }
  }
  const std::int64_t answer =
      kdx::CallRecorder::Instance().Call("UpdateRibbonBar", {kdx::RecArg(frame), kdx::RecArg(view), kdx::RecArg(found)}, 1);
  // The call is recorded even when nothing was found, but its answer is then replaced by 0.
  return found > 0 ? static_cast<int>(answer) : 0;
}

}  // namespace kdxutils
