/*
 * Runs the program's life on a wx event loop and passes document calls to the document manager and
 * profile calls to the registry. RunApplication installs the thread-message handler, then
 * InitInstance decides between Run and an immediate ExitInstance. Thread messages come in through
 * DispatchThreadMessage and key presses through an event filter, and both are offered to
 * PreTranslateMessage. AfxPostQuitMessage records the exit code and ends the loop, and
 * ExitInstance reports that code. The free functions find the application through one global
 * pointer, set by the constructor.
 */
#include "win_app.h"

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/init.h>
#include <wx/window.h>

#include <cstdio>
#include <map>

#include "document.h"
#include "frame_wnd.h"
#include "framework_strings.h"
#include "menu_builder.h"
#include "messages.h"
#include "registry.h"
#include "utf.h"
#include "wx_window.h"

namespace platform::framework {

IMPLEMENT_DYNAMIC(CWinApp, CCmdTarget)

namespace {

CWinApp* g_app = nullptr;

constexpr ui::MessageId kWmSysKeyDown = 0x0104;

// The virtual-key code of a wx key code (0 when there is none).
int VirtualKeyFromWx(int wxKey) {
  // Built once, on first use, by inverting WxKeyFromVirtualKey over codes 1 to 254. Since emplace
  // keeps an existing entry, the lowest virtual-key code wins when several share a wx key.
  static const std::map<int, int> table = [] {
    std::map<int, int> map;
    for (int vk = 1; vk < 255; ++vk)
      if (int key = ui::WxKeyFromVirtualKey(vk); key != 0) map.emplace(key, vk);
    return map;
  }();
  auto found = table.find(wxKey);
  return found == table.end() ? 0 : found->second;
}

// Hooks the application into the running loop: idle calls and key presses.
class LoopHooks : public wxEvtHandler, public wxEventFilter {
 public:
  explicit LoopHooks(CWinApp* app) : app_(app) {}

  // Numbers the calls of one idle stretch. If the application answers true, true, false, it sees
  // counts 0, 1 and 2, and the next idle event starts at 0 again.
  void OnIdle(wxIdleEvent& event) {
    if (app_->OnIdle(count_++))
      event.RequestMore();
    else
      count_ = 0;
    event.Skip();
  }

  // Sees a key press before its window does. Event_Skip lets wx handle it as usual, while
  // Event_Processed ends it here, so a consumed key never reaches the control.
  int FilterEvent(wxEvent& event) override {
    if (event.GetEventType() != wxEVT_KEY_DOWN) return Event_Skip;
    auto& key = static_cast<wxKeyEvent&>(event);
    const int vk = VirtualKeyFromWx(key.GetKeyCode());
    if (vk == 0) return Event_Skip;
    auto* window = dynamic_cast<wxWindow*>(event.GetEventObject());
    // A key event whose object is no window carries kNull, like a thread message. The last field
    // stays 0, so PreTranslateMessage gets no repeat count or scan code.
    MSG msg{window ? ui::HandleOf(window) : ui::WindowHandle::kNull,
            key.AltDown() ? kWmSysKeyDown : ui::kWmKeyDown, static_cast<ui::WParam>(vk), 0};
    return app_->PreTranslateMessage(msg) ? Event_Processed : Event_Skip;
  }

 private:
  CWinApp* app_;
  long count_ = 0;
};

// An empty `b` adds no trailing backslash, which lets an empty section stand for the profile key
// itself.
std::u16string Join(std::u16string_view a, std::u16string_view b) {
  if (b.empty()) return std::u16string(a);
  return std::u16string(a) + u"\\" + std::u16string(b);
}

}  // namespace

CWinApp::CWinApp(std::u16string_view appName)
    : m_pszAppName(appName), m_pDocManager(std::make_unique<CDocManager>()) {
  // The application constructed last is the one AfxGetApp answers. Destroying it leaves none; an
  // earlier one is not put back.
  g_app = this;
  MapCommandRange(ID_FILE_MRU_FILE1, ID_FILE_MRU_FILE16, [this](unsigned id) { OnOpenRecentFile(id); });
}

CWinApp::~CWinApp() {
  // Destroyed by hand while g_app still points here, so code run by the manager's teardown can
  // still reach the application. Left to the member destructors, it would go after the pointer is
  // cleared.
  m_pDocManager.reset();
  if (g_app == this) g_app = nullptr;
}

// The code is 0 unless a quit was posted, so an InitInstance that just answers false ends the
// program with 0.
int CWinApp::ExitInstance() {
  if (m_pRecentFileList) SaveStdProfileSettings();
  return quitCode_;
}

int CWinApp::RunApplication() {
  // Reset before InitInstance, which may itself post a quit that Run must see. A quit posted
  // before RunApplication is forgotten here.
  quitPosted_ = false;
  quitCode_ = 0;
  // Installed before InitInstance so that messages arriving during start-up are handled too. The
  // handler captures `this`, so it is taken out again before returning.
  ui::SetThreadMessageHandler([this](const ui::Message& m) {
    DispatchThreadMessage(MSG{ui::WindowHandle::kNull, m.id, m.wParam, m.lParam});
  });
  const int code = InitInstance() ? Run() : ExitInstance();
  ui::SetThreadMessageHandler(nullptr);
  return code;
}

int CWinApp::Run() {
  if (!quitPosted_ && wxTheApp) {
    wxGUIEventLoop loop;
    LoopHooks hooks(this);
    wxTheApp->Bind(wxEVT_IDLE, &LoopHooks::OnIdle, &hooks);
    wxEvtHandler::AddFilter(&hooks);
    // Set only while the loop exists: AfxPostQuitMessage uses it to tell whether there is a loop
    // to end, and the object it points to is local.
    loop_ = &loop;
    idleCount_ = 0;
    loop.Run();
    loop_ = nullptr;
    // The filter and the idle binding both hold pointers to the local `hooks`, so both must be
    // undone before it goes out of scope.
    wxEvtHandler::RemoveFilter(&hooks);
    wxTheApp->Unbind(wxEVT_IDLE, &LoopHooks::OnIdle, &hooks);
  }
  return ExitInstance();
}

// Menus are updated once per idle stretch, not on each call, and false ends the stretch. A main
// window that is null or no frame is passed over.
bool CWinApp::OnIdle(long count) {
  if (count == 0) {
    if (auto* frame = dynamic_cast<CFrameWnd*>(m_pMainWnd)) frame->OnIdleUpdateCmdUI();
  }
  return false;
}

bool CWinApp::PreTranslateMessage(MSG&) { return false; }

void CWinApp::OnThreadMessage(const MSG&) {}

void CWinApp::DispatchThreadMessage(const MSG& msg) {
  // PreTranslateMessage may change the message, so it works on a copy, and OnThreadMessage then
  // gets the changed one.
  MSG copy = msg;
  // Handled ahead of PreTranslateMessage, so an override cannot consume a quit.
  if (copy.message == ui::kWmQuit) {
    AfxPostQuitMessage(static_cast<int>(copy.wParam));
    return;
  }
  if (!PreTranslateMessage(copy)) OnThreadMessage(copy);
}

void CWinApp::AddDocTemplate(CDocTemplate* tmpl) { m_pDocManager->AddDocTemplate(tmpl); }

POSITION CWinApp::GetFirstDocTemplatePosition() const { return m_pDocManager->GetFirstDocTemplatePosition(); }

CDocTemplate* CWinApp::GetNextDocTemplate(POSITION& pos) const { return m_pDocManager->GetNextDocTemplate(pos); }

CDocument* CWinApp::OpenDocumentFile(std::u16string_view path) { return m_pDocManager->OpenDocumentFile(path); }

bool CWinApp::DoPromptFileName(std::u16string& fileName, std::uint32_t titleId, std::uint32_t flags,
                               bool openFileDialog, CDocTemplate* tmpl) {
  return m_pDocManager->DoPromptFileName(fileName, titleId, flags, openFileDialog, tmpl);
}

bool CWinApp::SaveAllModified() { return m_pDocManager->SaveAllModified(); }

void CWinApp::CloseAllDocuments(bool endSession) { m_pDocManager->CloseAllDocuments(endSession); }

void CWinApp::OnFileNew() { m_pDocManager->OnFileNew(); }

void CWinApp::OnFileOpen() { m_pDocManager->OnFileOpen(); }

// Asks the main window to close instead of ending the loop, leaving what follows to that window's
// close handling. Without a main window nothing happens.
void CWinApp::OnAppExit() {
  if (m_pMainWnd) m_pMainWnd->SendMessage(ui::kWmClose);
}

bool CWinApp::OnOpenRecentFile(unsigned id) {
  // Ids below the start are refused before the unsigned subtraction, which would wrap to a huge
  // index. With the start at ID_FILE_MRU_FILE1, that id plus 2 gives index 2, the third file.
  if (!m_pRecentFileList || id < m_pRecentFileList->m_nStart) return false;
  const std::size_t index = id - m_pRecentFileList->m_nStart;
  if (index >= m_pRecentFileList->GetSize() || (*m_pRecentFileList)[index].empty()) return false;
  // A copy, since a change to the list while the file opens could alter or free the string in use.
  const std::u16string path = (*m_pRecentFileList)[index];
  if (OpenDocumentFile(path)) return true;
  m_pRecentFileList->Remove(index);
  return false;
}

void CWinApp::HideApplication() {
  if (m_pMainWnd) m_pMainWnd->ShowWindow(SW_HIDE);
}

void CWinApp::LoadStdProfileSettings(unsigned maxMRU) {
  // With 0 no list is made; a null list turns saving and adding into no-ops.
  if (maxMRU == 0) return;
  m_pRecentFileList = std::make_unique<CRecentFileList>(ID_FILE_MRU_FILE1, u"Recent File List", u"File", maxMRU);
  m_pRecentFileList->ReadList(*this);
}

void CWinApp::SaveStdProfileSettings() {
  if (m_pRecentFileList) m_pRecentFileList->WriteList(*this);
}

void CWinApp::AddToRecentFileList(std::u16string_view path) {
  if (m_pRecentFileList) m_pRecentFileList->Add(path);
}

void CWinApp::SetRegistryKey(std::u16string_view registryKey) {
  m_pszRegistryKey = registryKey;
  // A profile name set earlier is kept. Otherwise the application name is copied now, so changing
  // it later does not move the profile.
  if (m_pszProfileName.empty()) m_pszProfileName = m_pszAppName;
}

// The profile calls take an empty path as the sign that no registry key is set: reads fall back or
// fail, writes answer false. Registry key `Tools` with application `Editor` gives
// `Software\Tools\Editor`.
std::u16string CWinApp::ProfileKeyPath() const {
  if (m_pszRegistryKey.empty()) return {};
  return Join(u"Software\\" + m_pszRegistryKey, m_pszProfileName.empty() ? m_pszAppName : m_pszProfileName);
}

std::u16string CWinApp::GetProfileString(std::u16string_view section, std::u16string_view entry,
                                         std::u16string_view defaultValue) {
  const std::u16string key = ProfileKeyPath();
  std::u16string value;
  if (key.empty() || registry::RegGetString(registry::HKEY_CURRENT_USER, Join(key, section), entry, &value) !=
                         kErrorSuccess)
    return std::u16string(defaultValue);
  return value;
}

// Negative numbers travel as their bit pattern: WriteProfileInt stores -1 as 0xFFFFFFFF, which
// comes back unsigned and gives -1 when cast to int.
unsigned CWinApp::GetProfileInt(std::u16string_view section, std::u16string_view entry, int defaultValue) {
  const std::u16string key = ProfileKeyPath();
  std::uint32_t value = 0;
  if (key.empty() ||
      registry::RegGetDword(registry::HKEY_CURRENT_USER, Join(key, section), entry, &value) != kErrorSuccess)
    return static_cast<unsigned>(defaultValue);
  return value;
}

bool CWinApp::GetProfileBinary(std::u16string_view section, std::u16string_view entry,
                               std::vector<std::uint8_t>* data) {
  // Cleared up front, so the early failures below leave the caller with an empty vector.
  data->clear();
  const std::u16string key = ProfileKeyPath();
  if (key.empty()) return false;
  registry::ScopedKey handle;
  if (registry::RegOpenKeyEx(registry::HKEY_CURRENT_USER, Join(key, section), registry::KEY_READ, handle.put()) !=
      kErrorSuccess)
    return false;
  std::uint32_t type = 0, size = 0;
  // Asks for type and size only, with a null buffer; a value that is not binary is refused. The
  // second query fetches the bytes.
  if (registry::RegQueryValueEx(handle.get(), entry, &type, nullptr, &size) != kErrorSuccess ||
      type != registry::REG_BINARY)
    return false;
  data->resize(size);
  if (registry::RegQueryValueEx(handle.get(), entry, &type, data->data(), &size) != kErrorSuccess) {
    data->clear();
    return false;
  }
  // `size` now holds the length actually delivered, which can be smaller if the value changed
  // between the two queries.
  data->resize(size);
  return true;
}

bool CWinApp::WriteProfileString(std::u16string_view section, const char16_t* entry, const char16_t* value) {
  const std::u16string key = ProfileKeyPath();
  if (key.empty()) return false;
  if (!entry) {
    const WinError error = registry::RegDeleteTree(registry::HKEY_CURRENT_USER, Join(key, section));
    // A section that does not exist counts as removed.
    if (error == kErrorFileNotFound) return true;
    if (error != kErrorSuccess) return false;
    // For an empty section the path is the profile key, and this further deletion is skipped. Its
    // result does not affect the answer.
    if (!section.empty()) registry::RegDeleteKey(registry::HKEY_CURRENT_USER, Join(key, section));
    return true;
  }
  registry::ScopedKey handle;
  // Opens the section or makes it, so even removing an entry can leave a new, empty section
  // behind.
  if (registry::RegCreateKeyEx(registry::HKEY_CURRENT_USER, Join(key, section), registry::KEY_WRITE,
                               handle.put()) != kErrorSuccess)
    return false;
  if (!value) {
    const WinError error = registry::RegDeleteValue(handle.get(), entry);
    return error == kErrorSuccess || error == kErrorFileNotFound;
  }
  return registry::RegSetString(handle.get(), entry, value) == kErrorSuccess;
}

bool CWinApp::WriteProfileInt(std::u16string_view section, std::u16string_view entry, int value) {
  const std::u16string key = ProfileKeyPath();
  registry::ScopedKey handle;
  // The empty path must be caught before Join, which would otherwise build `\<section>`, outside
  // any profile key.
  if (key.empty() || registry::RegCreateKeyEx(registry::HKEY_CURRENT_USER, Join(key, section), registry::KEY_WRITE,
                                              handle.put()) != kErrorSuccess)
    return false;
  return registry::RegSetDword(handle.get(), entry, static_cast<std::uint32_t>(value)) == kErrorSuccess;
}

bool CWinApp::WriteProfileBinary(std::u16string_view section, std::u16string_view entry, const std::uint8_t* data,
                                 std::size_t size) {
  const std::u16string key = ProfileKeyPath();
  registry::ScopedKey handle;
  if (key.empty() || registry::RegCreateKeyEx(registry::HKEY_CURRENT_USER, Join(key, section), registry::KEY_WRITE,
                                              handle.put()) != kErrorSuccess)
    return false;
  return registry::RegSetValueEx(handle.get(), entry, registry::REG_BINARY, data,
                                 static_cast<std::uint32_t>(size)) == kErrorSuccess;
}

CWinApp* AfxGetApp() { return g_app; }

CWnd* AfxGetMainWnd() { return g_app ? g_app->m_pMainWnd : nullptr; }

void AfxPostQuitMessage(int exitCode) {
  CWinApp* app = g_app;
  // The first quit wins: codes 3 and then 0 end the program with 3. Before the loop exists only
  // the flag and code are stored, and Run checks the flag.
  if (!app || app->quitPosted_) return;
  app->quitPosted_ = true;
  app->quitCode_ = exitCode;
  if (app->loop_) app->loop_->ScheduleExit(exitCode);
}

int AfxMessageBox(std::u16string_view text, std::uint32_t type, std::uint32_t) {
  ui::MessageBoxRequest request;
  CWinApp* app = AfxGetApp();
  if (app && app->m_pMainWnd) request.owner = app->m_pMainWnd->GetSafeHwnd();
  request.text = text;
  request.caption = app ? app->m_pszAppName : std::u16string();
  // Without an icon of its own, a box gets the one its buttons call for.
  if ((type & ui::kMbIconMask) == 0) {
    // The mask isolates the button set, so kMbYesNo becomes kMbYesNo with kMbIconQuestion. Button
    // sets not listed here stay without an icon.
    switch (type & ui::kMbTypeMask) {
      case ui::kMbOk:
      case ui::kMbOkCancel:
        type |= ui::kMbIconExclamation;
        break;
      case ui::kMbYesNo:
      case ui::kMbYesNoCancel:
        type |= ui::kMbIconQuestion;
        break;
      default:
        break;
    }
  }
  request.style = type;
  return ui::GetMessageBoxService()->Show(request).button;
}

int AfxMessageBox(std::uint32_t stringId, std::uint32_t type, std::uint32_t helpId) {
  // ~0u means that no help id was given, and the string's id takes its place; an explicit 0 is
  // passed on as 0.
  return AfxMessageBox(AfxLoadString(stringId), type, helpId == ~0u ? stringId : helpId);
}

int AfxWinMain(CWinApp& app, int argc, char** argv) {
  app.m_argv.clear();
  app.m_argvBytes.clear();
  for (int i = 0; i < argc; ++i) {
    app.m_argv.push_back(text::U16(argv[i]));
    app.m_argvBytes.emplace_back(argv[i]);
  }
  // wx gets only the program name: the command line is the application's to read.
  static char arg0[] = "program";
  int wxArgc = 1;
  char* wxArgv[] = {argc > 0 ? argv[0] : arg0, nullptr};
  // Must be set before wxEntryStart, which would otherwise look for an application class
  // registered with wx. wx owns the object and deletes it during cleanup.
  wxApp::SetInstance(new wxApp);
  if (!wxEntryStart(wxArgc, wxArgv)) {
    std::fprintf(stderr, "cannot start the user interface (no display?)\n");
    return 1;
  }
  // Stays 1 when wx's own initialisation refuses; the application is then never run.
  int code = 1;
  if (wxTheApp->CallOnInit()) code = app.RunApplication();
  // Comes after RunApplication has returned, since the loop and windows need wx. `app` belongs to
  // the caller and outlives wx.
  wxEntryCleanup();
  return code;
}

}  // namespace platform::framework
