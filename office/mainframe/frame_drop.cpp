// Files dropped on the main window: one picture, survey text file, exchange or drawing file is
// handed to the active view for import into the current job (after a question for the exchange
// and drawing files); everything else is opened as documents.
#include <wx/window.h>

#include <array>
#include <string>
#include <string_view>

#include "kdx_app.h"
#include "kdx_files.h"
#include "main_frame.h"
#include "message_box.h"
#include "qvs_string.h"
#include "qvs_xlate.h"
#include "survey_view.h"
#include "win_app.h"

namespace office {

namespace fw = platform::framework;
namespace ui = platform::ui;

namespace {

constexpr std::array<std::u16string_view, 6> kImportedExtensions = {u".pts", u".kqz", u".dgn", u".xml", u".hxl", u".rvd"};
constexpr std::array<std::u16string_view, 4> kImportedInViewExtensions = {u".dwg", u".dxf", u".pdf", u".rkj"};

template <std::size_t N>
bool IsOneOf(const std::u16string& lower, const std::array<std::u16string_view, N>& list) {
  for (std::u16string_view item : list)
    if (lower == item) return true;
  return false;
}

// The file name without folder and extension, and the extension as written (dot included).
void SplitName(const std::u16string& path, std::u16string& name, std::u16string& extension) {
  const std::size_t slash = path.find_last_of(u"/\\");
  std::u16string file = slash == std::u16string::npos ? path : path.substr(slash + 1);
  const std::size_t dot = file.rfind(u'.');
  extension = dot == std::u16string::npos ? std::u16string() : file.substr(dot);
  name = dot == std::u16string::npos ? file : file.substr(0, dot);
}

// Sends the view one of the import messages with the path.
void SendImport(fw::CView* view, unsigned message, const std::u16string& path) {
  view->SendMessage(message, 1, reinterpret_cast<ui::LParam>(path.c_str()));
}

bool AskImport(const std::u16string& name, const std::u16string& extension) {
  const std::u16string question(
      XlateFormat(u"Do you want to import {1}{2} into current file ?", name.c_str(), extension.c_str()).View());
  return kdx::AppMessageBox(question, ui::kMbYesNo) == ui::kIdYes;
}

// Whether a screen point lies in the view's client area (left and top edges inside).
bool IsInsideView(fw::CView* view, int x, int y) {
  wxWindow* window = view ? view->GetWxWindow() : nullptr;
  if (!window) return false;
  const wxPoint client = window->ScreenToClient(wxPoint(x, y));
  const wxSize size = window->GetClientSize();
  return client.x >= 0 && client.y >= 0 && client.x < size.GetWidth() && client.y < size.GetHeight();
}

}  // namespace

void CMainFrame::OnDropFiles(const fw::DroppedFiles& drop) {
  if (wxWindow* window = GetWxWindow()) window->Raise();
  fw::CWinApp* app = fw::AfxGetApp();
  bool handled = false;
  if (drop.paths.size() == 1) {
    const std::u16string& path = drop.paths.front();
    fw::CView* view = GetActiveView();
    if (kdx::GetImageFileType(path) != 0) {
      // A picture over any other view is opened like any other file.
      if (dynamic_cast<kdx::USurveyView*>(view)) {
        SendImport(view, kdxutils::kWmImportDroppedPicture, path);
        handled = true;
      }
    } else {
      if (!view) {
        if (app && app->m_pDocManager) app->m_pDocManager->OnFileNew();
        view = GetActiveView();
        if (!view) return;
      }
      std::u16string name, extension;
      SplitName(path, name, extension);
      const std::u16string lower = qvs_text::QvsToLower(extension);
      if (lower == u".txt") {
        if (dynamic_cast<kdx::USurveyView*>(view)) {
          SendImport(view, kdxutils::kWmImportDroppedText, path);
          handled = true;
        }
      } else if (IsOneOf(lower, kImportedExtensions)) {
        handled = true;
        if (AskImport(name, extension)) SendImport(view, kdxutils::kWmImportDroppedFile, path);
      } else if (IsOneOf(lower, kImportedInViewExtensions)) {
        handled = true;
        // Where the file was dropped decides: into the view it is imported, elsewhere opened.
        if (IsInsideView(view, drop.x, drop.y)) {
          if (AskImport(name, extension)) SendImport(view, kdxutils::kWmImportDroppedFile, path);
        } else if (app) {
          app->OpenDocumentFile(path);
        }
      }
    }
  }
  if (handled || !app) return;
  for (const std::u16string& path : drop.paths) app->OpenDocumentFile(path);
}

}  // namespace office
