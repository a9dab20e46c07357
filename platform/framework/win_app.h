// The application object: the program's one CWinApp, its life on the wx event loop, its
// document templates and recent-file list, and its profile in the user registry hive.
//
// Life (RunApplication, or AfxWinMain for a program's main): InitInstance; when it answers
// false, ExitInstance runs at once and its result is the exit code; otherwise the message loop
// runs until AfxPostQuitMessage (a quit posted before the loop starts ends it at once), and then
// ExitInstance's result is the exit code. While the loop runs OnIdle is called when nothing
// else is to do, and PreTranslateMessage sees thread messages (hwnd kNull) and key presses
// (WM_KEYDOWN / WM_SYSKEYDOWN with the virtual-key code) before they are handled.
//
// Profile: HKEY_CURRENT_USER\Software\<registry key>\<profile name>\<section>, the profile name
// being the application name unless set otherwise; an empty section is the profile key itself.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cmd_target.h"
#include "doc_template.h"
#include "message_box.h"
#include "recent_files.h"
#include "wnd.h"

class wxEventLoopBase;

namespace platform::framework {

class CDocument;

class CWinApp : public CCmdTarget {
  DECLARE_DYNAMIC(CWinApp)

 public:
  explicit CWinApp(std::u16string_view appName = {});
  ~CWinApp() override;

  virtual bool InitInstance() { return true; }
  // The exit code: by default the code given to AfxPostQuitMessage. Saves the recent-file list.
  virtual int ExitInstance();
  // The message loop; answers ExitInstance's result.
  virtual int Run();
  // `count` counts the idle calls since the last message; answer true for more idle calls.
  // The base runs the main frame's menu update on the first call.
  virtual bool OnIdle(long count);
  // True when the message is consumed.
  virtual bool PreTranslateMessage(MSG& msg);
  // A thread message that PreTranslateMessage did not consume.
  virtual void OnThreadMessage(const MSG& msg);

  // InitInstance, then Run (or ExitInstance at once when InitInstance fails): the exit code.
  int RunApplication();

  // Documents and templates.
  void AddDocTemplate(CDocTemplate* tmpl);  // takes ownership
  POSITION GetFirstDocTemplatePosition() const;
  CDocTemplate* GetNextDocTemplate(POSITION& pos) const;
  virtual CDocument* OpenDocumentFile(std::u16string_view path);
  virtual bool DoPromptFileName(std::u16string& fileName, std::uint32_t titleId, std::uint32_t flags,
                                bool openFileDialog, CDocTemplate* tmpl);
  virtual bool SaveAllModified();
  virtual void CloseAllDocuments(bool endSession);
  void OnFileNew();
  void OnFileOpen();
  void OnAppExit();
  // Opens recent file `id` (counted from ID_FILE_MRU_FILE1); an entry that fails to open is dropped.
  bool OnOpenRecentFile(unsigned id);
  void HideApplication();

  // The recent-file list of `maxMRU` entries, read from the profile (written by ExitInstance).
  void LoadStdProfileSettings(unsigned maxMRU = 4);
  void SaveStdProfileSettings();
  virtual void AddToRecentFileList(std::u16string_view path);

  // Profile values.
  void SetRegistryKey(std::u16string_view registryKey);
  std::u16string GetProfileString(std::u16string_view section, std::u16string_view entry,
                                  std::u16string_view defaultValue = {});
  unsigned GetProfileInt(std::u16string_view section, std::u16string_view entry, int defaultValue);
  bool GetProfileBinary(std::u16string_view section, std::u16string_view entry, std::vector<std::uint8_t>* data);
  // A null `entry` removes the section, a null `value` the entry.
  bool WriteProfileString(std::u16string_view section, const char16_t* entry, const char16_t* value);
  bool WriteProfileInt(std::u16string_view section, std::u16string_view entry, int value);
  bool WriteProfileBinary(std::u16string_view section, std::u16string_view entry, const std::uint8_t* data,
                          std::size_t size);
  // "Software\<registry key>\<profile name>", empty when no registry key is set.
  std::u16string ProfileKeyPath() const;

  CWnd* m_pMainWnd = nullptr;
  std::u16string m_pszAppName;
  std::u16string m_pszRegistryKey;
  std::u16string m_pszProfileName;
  std::vector<std::u16string> m_argv;  // the command line, program name first
  std::vector<std::string> m_argvBytes;  // the same, as the bytes the system gave (not always UTF-8)
  std::unique_ptr<CDocManager> m_pDocManager;
  std::unique_ptr<CRecentFileList> m_pRecentFileList;

 private:
  friend void AfxPostQuitMessage(int exitCode);
  void DispatchThreadMessage(const MSG& msg);

  bool quitPosted_ = false;
  int quitCode_ = 0;
  ::wxEventLoopBase* loop_ = nullptr;
  long idleCount_ = 0;
};

// The application object (null when there is none).
CWinApp* AfxGetApp();
CWnd* AfxGetMainWnd();
// Ends the application's message loop with `exitCode` (at once when it has not started yet).
void AfxPostQuitMessage(int exitCode);

// A message box through the message-box service, captioned with the application's name and
// owned by the main window; without an icon in `type`, OK boxes get the exclamation mark and
// Yes/No boxes the question mark. Answers the button pressed (ui::kIdOk, ...).
int AfxMessageBox(std::u16string_view text, std::uint32_t type = ui::kMbOk, std::uint32_t helpId = 0);
// The same with a string resource.
int AfxMessageBox(std::uint32_t stringId, std::uint32_t type = ui::kMbOk, std::uint32_t helpId = ~0u);

// A program's main: starts wx (needs a display), runs the application (RunApplication) and
// answers its exit code. The arguments become app.m_argv.
int AfxWinMain(CWinApp& app, int argc, char** argv);

}  // namespace platform::framework
