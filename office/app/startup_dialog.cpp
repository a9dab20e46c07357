/*
 * Builds the start-up wizard and its recent-file list and turns whatever ends them into one modal
 * result. DoModal runs the wizard; the New and Open buttons end it at once with the framework's
 * command ids, while the recent button reads the file names from the registry and runs the list as
 * a second modal dialog over the first. A choice made there travels back through
 * OnRecentFileChosen, which stores the path before it ends the wizard. The list window is held in
 * recent_ and is released through CloseRecentList.
 */
#include "startup_dialog.h"

#include <wx/bmpbuttn.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "dc.h"
#include "framework_strings.h"
#include "kdx_settings.h"
#include "map_bitmap.h"
#include "modal_dialog.h"
#include "qvs_xlate.h"
#include "registry.h"
#include "resources.h"
#include "utf.h"
#include "win_app.h"

namespace office {
namespace {

namespace fw = platform::framework;
namespace reg = platform::registry;

// Translates before converting; Wx below only converts, so file paths reach the screen
// untranslated.
wxString Tr(const char16_t* text) { return wxString::FromUTF8(platform::text::U8(Xlate(text).View())); }
wxString Wx(const std::u16string& text) { return wxString::FromUTF8(platform::text::U8(text)); }

wxBitmap LoadButtonPicture(std::uint32_t id) {
  return kdxutils::MapBitmap(platform::ui::LoadImageResource(
      platform::ui::ResourceStore::Global(), fw::AfxGetResourceModule(), platform::ui::ResourceType::kBitmap, id));
}

}  // namespace

// Only the top left corner of `where` is used; the size comes from the sizer.
URecentListDlg::URecentListDlg(const std::vector<std::u16string>& files, const wxRect& where, UStartupDialog* owner)
    : wxDialog(owner, wxID_ANY, Tr(u"Recent Projects"), where.GetTopLeft(), wxDefaultSize,
               wxCAPTION | wxCLOSE_BOX | wxRESIZE_BORDER) {
  wxArrayString entries;
  for (const std::u16string& file : files) entries.Add(Wx(file));
  list_ = new wxListBox(this, wxID_ANY, wxDefaultPosition, wxSize(440, 180), entries, wxLB_SINGLE | wxLB_HSCROLL);
  // The first entry is preselected so that Enter works at once. An empty list has no index 0 to
  // select.
  if (!entries.IsEmpty()) list_->SetSelection(0);
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(list_, 1, wxEXPAND | wxALL, 4);
  SetSizerAndFit(top);
  list_->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) { OnOK(); });
  // The dialog sees keys here before the list box does, so Skip is needed for the arrow keys to
  // reach the list.
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
    if (event.GetKeyCode() == WXK_RETURN || event.GetKeyCode() == WXK_NUMPAD_ENTER) OnOK();
    else if (event.GetKeyCode() == WXK_ESCAPE) EndModal(wxID_CANCEL);
    else event.Skip();
  });
}

void URecentListDlg::OnOK() {
  const int selected = list_->GetSelection();
  if (selected != wxNOT_FOUND)
    chosen_ = platform::text::U16(list_->GetString(static_cast<unsigned>(selected)).utf8_string());
  // With nothing selected chosen_ stays empty and the list ends as cancelled. Outside a modal run
  // only chosen_ is set.
  if (IsModal()) EndModal(chosen_.empty() ? wxID_CANCEL : wxID_OK);
}

UStartupDialog::UStartupDialog(wxWindow* parent) : wxDialog(parent, 27037, Tr(u"Startup Wizard")) {
  // Two columns: each pass of the loop below must add exactly a button and its label, or the later
  // rows shift.
  auto* grid = new wxFlexGridSizer(2, 10, 14);
  const struct {
    int id;
    std::uint32_t picture;
    const char16_t* label;
  } rows[] = {{kStartupNewButton, 27056, u"Create a New Project"},
              {kStartupOpenButton, 27051, u"Open an Existing Project  "},
              {kStartupRecentButton, 27052, u"Open a Recent Project "}};
  for (const auto& row : rows) {
    auto* button = new wxButton(this, row.id, wxString(), wxDefaultPosition, wxSize(72, 60));
    // A picture that does not load leaves a blank button, still explained by the label beside it.
    if (const wxBitmap picture = LoadButtonPicture(row.picture); picture.IsOk()) button->SetBitmap(picture);
    grid->Add(button);
    grid->Add(new wxStaticText(this, wxID_ANY, Tr(row.label)), 0, wxALIGN_CENTER_VERTICAL);
  }
  // The backup button lies hidden at the place of the recent one.
  auto* backup = new wxButton(this, kStartupBackupButton, Tr(u"Restore or Create a Backup"));
  backup->Hide();
  show_ = new wxCheckBox(this, kStartupShowCheckBox, Tr(u"Display the Startup Wizard each time the program starts"));
  // Any non-zero flag ticks the box; DoModal writes it back as 1 or 0.
  show_->SetValue(kdx::GetStartupDialogFlag() != 0);
  auto* top = new wxBoxSizer(wxVERTICAL);
  top->Add(grid, 1, wxALL, 16);
  top->Add(show_, 0, wxLEFT | wxRIGHT | wxBOTTOM, 16);
  SetSizerAndFit(top);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(fw::ID_FILE_NEW); }, kStartupNewButton);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(fw::ID_FILE_OPEN); }, kStartupOpenButton);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnRecentProjects(); }, kStartupRecentButton);
  // Enter ends the wizard with OK (it has no default button) unless a button has the focus;
  // Escape ends it with Cancel.
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
    if ((event.GetKeyCode() == WXK_RETURN || event.GetKeyCode() == WXK_NUMPAD_ENTER) &&
        !dynamic_cast<wxButton*>(wxWindow::FindFocus()))
      EndModal(wxID_OK);
    else if (event.GetKeyCode() == WXK_ESCAPE)
      EndModal(wxID_CANCEL);
    else
      event.Skip();
  });
  // Centred last, once the sizer has settled the final size.
  CentreOnScreen();
}

UStartupDialog::~UStartupDialog() { CloseRecentList(); }

int UStartupDialog::DoModal() {
  const int result = kdxutils::RunModalDialog(*this);
  // However the wizard ended, its check box decides whether it comes at the next start.
  kdx::SetStartupDialogFlag(show_->GetValue() ? 1 : 0);
  // Must follow the flag's update, or the old value would be saved.
  kdx::SaveSystemSettings();
  CloseRecentList();
  return result;
}

// Can be called repeatedly: the pointer is cleared at once, while Destroy may delete the window
// later, after its pending events.
void UStartupDialog::CloseRecentList() {
  if (!recent_) return;
  recent_->Destroy();
  recent_ = nullptr;
}

// A button at (100, 200) sized 72 by 60 gives x = 100 + 72 = 172 and y = 200 + 252 = 452. Width
// and height stay as they were.
wxRect UStartupDialog::RecentListRect(const wxRect& button) {
  wxRect moved = button;
  moved.x += button.width;
  moved.y += static_cast<int>(button.height * 4.2);
  return moved;
}

void UStartupDialog::OnRecentProjects() {
  wxWindow* button = FindWindow(kStartupRecentButton);
  if (!button) return;
  const wxRect where = RecentListRect(button->GetScreenRect());
  const std::vector<std::u16string> files = ReadRecentFileList();
  // A cancelled list stays in recent_, hidden, so it is released here before the pointer is
  // overwritten.
  CloseRecentList();
  recent_ = new URecentListDlg(files, where, this);
  recent_->List()->SetFocus();
  if (recent_->ShowModal() == wxID_OK && !recent_->GetChosen().empty()) {
    // Copied because GetChosen refers to a string inside the dialog that the next line destroys.
    const std::u16string chosen = recent_->GetChosen();
    CloseRecentList();
    OnRecentFileChosen(chosen);
  }
}

void UStartupDialog::OnRecentFileChosen(const std::u16string& path) {
  chosen_ = path;
  // EndModal is valid only during a modal run; otherwise the result is just recorded as the return
  // code.
  if (IsModal()) EndModal(kStartupRecentChosen);
  else SetReturnCode(kStartupRecentChosen);
}

// Without an application, a profile path or a readable key the answer is an empty list, not an
// error.
std::vector<std::u16string> UStartupDialog::ReadRecentFileList() {
  std::vector<std::u16string> files;
  fw::CWinApp* app = fw::AfxGetApp();
  if (!app || app->ProfileKeyPath().empty()) return files;
  reg::ScopedKey key;
  if (reg::RegOpenKeyEx(reg::HKEY_CURRENT_USER, app->ProfileKeyPath() + u"\\Recent File List", reg::KEY_READ,
                        key.put()) != platform::kErrorSuccess)
    return files;
  for (std::uint32_t index = 0;; ++index) {
    std::u16string name;
    std::uint32_t type = 0;
    std::uint8_t data[8192];
    // Set anew on each pass: the call takes the buffer's capacity in and leaves the value's
    // length, which would otherwise limit the next read.
    std::uint32_t size = sizeof data;
    const platform::WinError error = reg::RegEnumValue(key.get(), index, &name, &type, data, &size);
    if (error == platform::kErrorNoMoreItems) break;
    // Values that do not fit are passed over.
    if (error != platform::kErrorSuccess || name.size() > 256 || (type != reg::REG_SZ && type != reg::REG_EXPAND_SZ))
      continue;
    std::u16string text;
    // Joins byte pairs, low byte first, up to the first null: 41 00 42 00 00 00 gives "AB". A
    // value without a terminator ends at its size, and an odd last byte is ignored.
    for (std::uint32_t i = 0; i + 1 < size; i += 2) {
      const char16_t c = static_cast<char16_t>(data[i] | (data[i + 1] << 8));
      if (c == 0) break;
      text += c;
    }
    // Empty values are dropped, so the list shows no blank rows.
    if (!text.empty()) files.push_back(std::move(text));
  }
  return files;
}

}  // namespace office
