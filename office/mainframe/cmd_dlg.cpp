/*
 * Runs the command-alias window: the user types an alias, the drop-down list shows the aliases of
 * the current section that begin with it, and OK posts the matching command to the main frame. The
 * section follows the active view, which a timer looks up at each tick while the focus is in the
 * window; without the focus the tick hides the window. Create has to come first, since it makes
 * the edit field and the list that the other methods use. Typed text filters the list, and a
 * chosen entry goes back into the field, with m_bSelfSetText keeping that change from filtering
 * again.
 */
#include "cmd_dlg.h"

#include <wx/dialog.h>
#include <wx/display.h>

#include <sys/stat.h>

#include "alias_drop_list.h"
#include "dialog_builder.h"
#include "frame_wnd.h"
#include "framework_strings.h"
#include "kdx_app.h"
#include "kdx_settings.h"
#include "messages.h"
#include "paths.h"
#include "qvs_string.h"
#include "qvs_xlate.h"
#include "resources.h"
#include "udocument.h"
#include "utf.h"
#include "uview.h"
#include "win_app.h"
#include "wx_window.h"
#include "xlate_wnd.h"

namespace office {

namespace fw = platform::framework;
namespace ui = platform::ui;

namespace {

constexpr char16_t kOptionsFile[] = u"OptionsList.ini";
constexpr char16_t kPavementFrame[] = u"UPavementFrame";

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// Text of blanks only gives an empty string, because the second loop stops at `first`.
std::u16string Trimmed(std::u16string text) {
  std::size_t first = 0;
  while (first < text.size() && IsBlank(text[first])) ++first;
  std::size_t last = text.size();
  while (last > first && IsBlank(text[last - 1])) --last;
  return text.substr(first, last - first);
}

// Whether the object's class, or one of its bases, bears that name.
bool IsKindOfName(const fw::CObject* object, const char* name) {
  for (const fw::CRuntimeClass* cls = object ? object->GetRuntimeClass() : nullptr; cls; cls = cls->m_pBaseClass)
    if (std::string_view(cls->m_lpszClassName) == name) return true;
  return false;
}

// The section of a view by its class, tested in this order (0: none). Road views take the
// pavement section when their frame says so.
int SectionOfView(const kdxutils::UView& view) {
  // A marker in the table, not a section: such views end up in section 12 or 2, depending on their
  // frame text.
  constexpr int kRoadViews = -1;
  static const struct {
    const char* cls;
    int section;
  } kViews[] = {{"USurveyView", 1},     {"UIntersectionLSectView", 7}, {"UKerbView", 6},     {"UTempKerbView", 6},
                {"UXSectView", kRoadViews}, {"UAlignView", kRoadViews}, {"ULSectView", kRoadViews}, {"UDrainView", 3},
                {"USewerView", 4},      {"USymbolView", 9},           {"USymbolLibView", 10}, {"UDrawingView", 5},
                {"USurfaceView", 11},   {"UNeditView", 8},            {"UNeditGraphView", 8}};
  for (const auto& entry : kViews) {
    // A class derived from a listed one matches too, so an entry for a derived class must stand
    // before that of its base to have an effect.
    if (!IsKindOfName(&view, entry.cls)) continue;
    if (entry.section != kRoadViews) return entry.section;
    const std::u16string frame = view.GetFrameText();
    return qvs_text::QvsToLower(frame) == qvs_text::QvsToLower(kPavementFrame) ? 12 : 2;
  }
  return 0;
}

bool FileExists(const std::u16string& path) {
  struct stat info {};
  return !path.empty() && ::stat(platform::paths::ToPosixPath(path).c_str(), &info) == 0;
}

}  // namespace

UEditCmd::UEditCmd(wxWindow* parent, int id, const wxPoint& pos, const wxSize& size)
    : wxTextCtrl(parent, id, wxString(), pos, size, wxTE_PROCESS_ENTER) {
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
    // The list sees the key first and uses it only while it has the list focus. Otherwise a Down
    // key asks the window to give the list that focus, and the next arrow key then reaches the
    // list here.
    if (listKeys && listKeys(event.GetKeyCode())) return;
    if (event.GetKeyCode() == WXK_DOWN && notify_ != ui::WindowHandle::kNull)
      ui::SendMessage(notify_, kSelectFirstEntryMessage, 0, 0);
    // The arrow keys stay in the one-line field (the toolkit would move the focus on).
    if (event.GetKeyCode() == WXK_DOWN || event.GetKeyCode() == WXK_UP) return;
    event.Skip();
  });
}

UCmdDlg::UCmdDlg() : m_strCommandFile(kdx::GetCommandSettingsPathName()) {
  MapMessage(kSelectFirstEntryMessage, [this](ui::WParam, ui::LParam) { return OnSelectFirstEntry(); });
}

UCmdDlg::~UCmdDlg() { KillTimer(kCmdDlgTimer); }

bool UCmdDlg::Create(std::uint32_t templateId, fw::CWnd* parent) {
  const ui::DialogTemplate* tmpl =
      ui::ResourceStore::Global().FindDialog(fw::AfxGetResourceModule(), ui::ResourceId(templateId));
  // A second call is refused while the window exists.
  if (!tmpl || GetWxWindow()) return false;
  ui::DialogBuilder builder;
  // Both factories run inside Build and put this window's own controls at the template's
  // positions. The controls are children of the dialog, which owns them; the members only point to
  // them.
  builder.SetControlFactory(kCmdDlgEdit, [this](wxWindow* parent, const ui::ControlTemplate& c, const ui::Rect& r) {
    m_pEdit = new UEditCmd(parent, c.id, wxPoint(r.left, r.top), wxSize(r.Width(), r.Height()));
    return m_pEdit;
  });
  builder.SetControlFactory(kCmdDlgList, [this](wxWindow* parent, const ui::ControlTemplate& c, const ui::Rect& r) {
    m_pList = new AliasDropList(parent, c.id, wxPoint(r.left, r.top), wxSize(r.Width(), r.Height()));
    return m_pList;
  });
  auto* dialog = new wxDialog;
  if (!builder.Build(dialog, parent ? parent->GetWxWindow() : nullptr, *tmpl)) {
    // A factory may have run before Build failed, so neither pointer is kept.
    m_pEdit = nullptr;
    m_pList = nullptr;
    return false;
  }
  if (!Attach(dialog) || !m_pEdit || !m_pList) {
    dialog->Destroy();
    return false;
  }
  m_pList->onSelEndOk = [this] { OnListSelected(); };
  m_pList->onSelEndCancel = [this] { OnListCancelled(); };
  m_pEdit->listKeys = [this](int key) { return m_pList->HandleListKey(key); };
  dialog->Bind(wxEVT_ACTIVATE, [this](wxActivateEvent& event) {
    event.Skip();
    if (event.GetActive() && m_pEdit && m_pEdit->IsEnabled() && m_pEdit->IsShown()) m_pEdit->SetFocus();
  });
  m_pEdit->Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { OnOK(); });
  OnInitDialog();
  SetTimer(kCmdDlgTimer, kCmdDlgTimerMs);
  return true;
}

bool UCmdDlg::OnInitDialog() {
  // The lists are read once. When the file is missing they stay unloaded, and the window opens
  // with an empty list.
  if (!m_bListsLoaded && FileExists(m_strCommandFile)) {
    m_bListsLoaded = ReadCommandList();
    if (m_bListsLoaded) {
      ReadOptionsList();
      RefillCommandList();
    }
  }
  XlateWnd(GetSafeHwnd());
  ShowWindow(fw::SW_SHOW);
  m_pEdit->SetNotifyWindow(GetSafeHwnd());
  return false;
}

bool UCmdDlg::ReloadCommandLists() {
  SwitchSection(0, false);
  m_bListsLoaded = ReadCommandList();
  if (m_bListsLoaded) {
    ReadOptionsList();
    RefillCommandList();
  }
  return m_bListsLoaded;
}

bool UCmdDlg::ReadCommandList() {
  // m_pSection comes from m_Lists, so it is dropped before the lists are read and fetched anew
  // afterwards, whether or not the reading succeeded.
  m_pSection = nullptr;
  const bool read = m_Lists.ReadCommandList(m_strCommandFile);
  m_pSection = m_Lists.Section(m_nSection);
  return read;
}

bool UCmdDlg::ReadOptionsList() {
  std::u16string folder = kdx::GetLibraryDir(false);
  if (!folder.empty() && folder.back() != u'/' && folder.back() != u'\\') folder += u'/';
  int section = m_nSection;
  const bool read = m_Lists.ReadOptionsList(folder + kOptionsFile, section);
  // A header of the options file makes its section the current one.
  SwitchSection(section, false);
  return read;
}

void UCmdDlg::SwitchSection(int index, bool refill) {
  // The timer asks for the same section at each tick. Without this return every tick would refill
  // the list and undo the filtering by the typed text. A matching index is not enough for a
  // non-zero section: the pointer must also be the one m_Lists gives now.
  if (index == m_nSection && (index == 0 || m_pSection == m_Lists.Section(index))) return;
  m_nSection = index;
  m_pSection = m_Lists.Section(index);
  if (refill) RefillCommandList();
}

void UCmdDlg::SelectSectionForActiveView() {
  auto* frame = dynamic_cast<fw::CFrameWnd*>(fw::AfxGetMainWnd());
  auto* view = frame ? dynamic_cast<kdxutils::UView*>(frame->GetActiveView()) : nullptr;
  if (!view) {
    OnCancel();
    return;
  }
  const int index = SectionOfView(*view);
  kdxutils::UDocument* doc = view->GetDocument();
  // The window hides itself for a view without a section and for a document that takes no commands
  // at the moment.
  if (index == 0 || !doc || !doc->CanInputCommand()) {
    OnCancel();
    return;
  }
  SwitchSection(index, true);
}

void UCmdDlg::RefillCommandList() {
  if (!m_pList) return;
  m_pList->ResetContent();
  if (!m_pSection) return;
  for (const auto& [key, id] : m_pSection->display) m_pList->AddString(key);
}

void UCmdDlg::SizeDropDown() {
  if (!m_pList || !m_pEdit || m_pList->GetCount() == 0) return;
  // A list button 20 pixels wide beside a field of 200 gives a drop-down of 20 + 200 + 12 = 232
  // pixels, so it spans both controls.
  m_pList->SetDroppedWidth(m_pList->GetSize().GetWidth() + m_pEdit->GetClientSize().GetWidth() + 12);
}

void UCmdDlg::PrepareToShow() {
  wxWindow* window = GetWxWindow();
  if (!window) return;
  m_pList->Enable(true);
  m_pList->SetFocus();
  // Goes back to the position that StoreWindowRect noted last.
  window->Move(m_rcWindow[0], m_rcWindow[1]);
  // The window is not shown here: a tick that finds it still hidden runs OnCancel, which stops the
  // timer again.
  SetTimer(kCmdDlgTimer, kCmdDlgTimerMs);
  RefillCommandList();
  SizeDropDown();
  m_pEdit->SetFocus();
  m_pEdit->SelectAll();
}

std::u16string UCmdDlg::EditText() const {
  return m_pEdit ? platform::text::U16(m_pEdit->GetValue().utf8_string()) : std::u16string();
}

void UCmdDlg::SetEditText(const std::u16string& text) {
  if (m_pEdit) m_pEdit->SetValue(wxString::FromUTF8(platform::text::U8(text)));
}

void UCmdDlg::OnEditChange() {
  if (!m_pSection) return;
  // The flag covers one change notification, the one for the text OnListSelected sets, and is used
  // up by it.
  if (m_bSelfSetText) {
    m_bSelfSetText = false;
    return;
  }
  const std::u16string text = Trimmed(EditText());
  if (text.empty()) {
    // A blank field closes the list and brings back all aliases of the section.
    m_pList->ShowDropDown(false);
    RefillCommandList();
    SizeDropDown();
    return;
  }
  const int before = m_pList->GetCount();
  m_pList->ResetContent();
  const std::u16string typed = qvs_text::QvsToLower(text);
  for (const auto& [key, id] : m_pSection->display)
    if (key.size() >= typed.size() && qvs_text::QvsToLower(std::u16string_view(key).substr(0, typed.size())) == typed)
      m_pList->AddString(key);
  if (m_pList->GetCount() != before) {
    // Closing also takes the list focus away, so after a change in the number of matches the arrow
    // keys no longer move the selection until Down is pressed again.
    m_pList->ShowDropDown(false);
    SizeDropDown();
  }
  m_pList->ShowDropDown(m_pList->GetCount() > 0);
  KeepEditFocus();
  m_pEdit->Refresh();
}

void UCmdDlg::KeepEditFocus() {
  // Focusing an edit field selects its text: the caret stays where the user typed.
  if (wxWindow::FindFocus() == m_pEdit) return;
  const long at = m_pEdit->GetInsertionPoint();
  m_pEdit->SetFocus();
  m_pEdit->SetSelection(at, at);
}

void UCmdDlg::OnListSelected() {
  const int selected = m_pList->GetCurSel();
  if (selected >= 0) {
    std::u16string text = m_pList->GetString(selected);
    // Only the part before "|" is the alias: "AB | text" puts "AB" in the field. An entry without
    // "|" is taken whole.
    text = Trimmed(text.substr(0, text.find(u'|')));
    // This has to precede SetEditText, because SetValue reports the change while it is still
    // running.
    m_bSelfSetText = true;
    SetEditText(text);
  }
  KeepEditFocus();
  m_pEdit->SetInsertionPointEnd();
}

void UCmdDlg::OnListCancelled() {
  if (!IsWindowVisible()) return;
  KeepEditFocus();
  m_pEdit->SetInsertionPointEnd();
}

void UCmdDlg::OnOK() {
  m_strCommand = EditText();
  // A message box in ExecuteCommand takes the focus out of the window; a tick during that time
  // would run OnCancel and hide the window.
  KillTimer(kCmdDlgTimer);
  m_pList->ShowDropDown(false);
  if (ExecuteCommand()) {
    // The position must be noted before hiding, since StoreWindowRect ignores a hidden window.
    StoreWindowRect();
    m_bSelfSetText = false;
    ShowWindow(fw::SW_HIDE);
    return;
  }
  RefillCommandList();
  SizeDropDown();
  SetTimer(kCmdDlgTimer, kCmdDlgTimerMs);
  // The refused text is selected, so typing replaces it.
  m_pEdit->SelectAll();
  m_pEdit->SetFocus();
}

bool UCmdDlg::ExecuteCommand() {
  m_strCommand = Trimmed(m_strCommand);
  if (m_strCommand.empty()) {
    kdx::AppMessageBox(std::u16string(Xlate(u"Please enter a command.").View()));
    m_pEdit->SetFocus();
    return false;
  }
  // Without lists there is nothing to look up: no command is posted, and OnOK hides the window as
  // after a success.
  if (!m_bListsLoaded) return true;
  const unsigned id = m_pSection ? FindAliasCommand(*m_pSection, m_strCommand) : 0;
  if (id == 0) {
    kdx::AppMessageBox(std::u16string(XlateFormat(u"Could not find the command {1}.", m_strCommand.c_str()).View()));
    return false;
  }
  // The command is posted, not sent, so OnOK can finish and hide the window before the frame
  // handles it.
  if (auto* frame = dynamic_cast<fw::CFrameWnd*>(fw::AfxGetMainWnd())) frame->PostMessage(ui::kWmCommand, id, 0);
  return true;
}

void UCmdDlg::OnCancel() {
  if (m_pList) m_pList->ShowDropDown(false);
  StoreWindowRect();
  ShowWindow(fw::SW_HIDE);
  KillTimer(kCmdDlgTimer);
}

void UCmdDlg::StoreWindowRect() {
  wxWindow* window = GetWxWindow();
  if (!window || !window->IsShown()) return;
  const wxRect r = window->GetRect();
  m_rcWindow[0] = r.GetLeft();
  m_rcWindow[1] = r.GetTop();
  // wxRect counts the right edge as inside: left 100 and width 300 give GetRight() 399, stored as
  // 400, just past the edge. The bottom is treated alike.
  m_rcWindow[2] = r.GetRight() + 1;
  m_rcWindow[3] = r.GetBottom() + 1;
}

ui::LResult UCmdDlg::OnSelectFirstEntry() {
  // The Down key has no effect on a closed or empty list.
  if (m_pList->GetCount() > 0 && m_pList->GetDroppedState()) {
    m_pList->SetListFocus(true);
    m_pList->SetCurSel(0);
  }
  return 0;
}

void UCmdDlg::OnTimer(std::uintptr_t id) {
  if (id != kCmdDlgTimer) return;
  wxWindow* window = GetWxWindow();
  wxWindow* focus = wxWindow::FindFocus();
  bool inside = false;
  // The focus normally sits in a child control, so its parents are followed up to see whether this
  // window is among them.
  for (wxWindow* w = focus; w && window; w = w->GetParent())
    if (w == window) inside = true;
  if (IsWindowVisible() && inside)
    SelectSectionForActiveView();
  else
    OnCancel();
}

bool UCmdDlg::WindowProc(ui::Message& msg) {
  if (msg.id == ui::kWmCommand) {
    // The low word of wParam carries the control or command id, the high word the notification
    // code.
    const unsigned id = ui::LowWord(msg.wParam);
    const unsigned code = ui::HighWord(msg.wParam);
    if (id == static_cast<unsigned>(kCmdDlgEdit) && code == ui::kEnChange) {
      OnEditChange();
      return true;
    }
    if (id == static_cast<unsigned>(ui::kIdOk)) {
      OnOK();
      return true;
    }
    if (id == static_cast<unsigned>(ui::kIdCancel)) {
      OnCancel();
      return true;
    }
  }
  return fw::CWnd::WindowProc(msg);
}

}  // namespace office
