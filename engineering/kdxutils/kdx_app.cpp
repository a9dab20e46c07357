/*
 * Passes a program's requests for message boxes, progress and the main window on to the platform's
 * services, and keeps the per-run log. A box asked for by string id is turned into text and then
 * takes the path of the text form. The exporter flag and the progress display are process-wide.
 * The log functions share one log pointer behind one mutex; lines are written only between a
 * successful CreateLogFile and CloseLogFile, and are dropped otherwise.
 */
#include "kdx_app.h"

#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>

#include "message_box.h"
#include "paths.h"
#include "qvs_dirs.h"
#include "qvs_log.h"
#include "qvs_resources.h"
#include "recorder.h"
#include "utf.h"
#include "win_app.h"

namespace kdx {

namespace {
std::atomic<bool> g_exporter{false};
UAppUIMgr::ProgressDisplay g_progress;
}

int AppMessageBox(const std::u16string& text, uint32_t style, uint32_t) {
  platform::ui::MessageBoxRequest request;
  request.text = text;
  // The same caption as the framework's own boxes: the running application's name.
  const platform::framework::CWinApp* app = platform::framework::AfxGetApp();
  request.caption = app ? app->m_pszAppName : std::u16string();
  request.style = style;
  return platform::ui::GetMessageBoxService()->Show(request).button;
}

int AppMessageBox(unsigned int stringId, uint32_t style, uint32_t helpId) {
  char16_t buffer[2048] = {};
  int length = QvsLoadStringResource(stringId, buffer, 2048);
  return AppMessageBox(std::u16string(buffer, length > 0 ? static_cast<size_t>(length) : 0), style, helpId);
}

void SetPPMM() { CallRecorder::Instance().Call("SetPPMM", {}, 0); }

bool IsRunAsExporter() { return g_exporter.load(); }
void SetRunAsExporter(bool exporter) { g_exporter.store(exporter); }

void UAppUIMgr::SetTextProgBar(int position, const char16_t* text, int a, int b, int c) {
  CallRecorder::Instance().Call("UAppUIMgr::SetTextProgBar",
                                {RecArg(position), text ? RecArg(std::u16string_view(text)) : u"null", RecArg(a), RecArg(b), RecArg(c)}, 0);
  // The call above is recorded whether or not a display is installed.
  if (g_progress) g_progress(position, text);
}

void UAppUIMgr::SetProgressDisplay(ProgressDisplay display) { g_progress = std::move(display); }

platform::framework::CWnd* UAppUIMgr::GetMainFrameWnd() { return platform::framework::AfxGetMainWnd(); }

}  // namespace kdx

namespace file_log {

namespace {

std::mutex g_lock;
// Left open at exit when CloseLogFile was not called (the file then lacks its closing line).
CQvsLog* g_log = nullptr;

// Call with g_lock held. It does not lock by itself because a std::mutex must not be taken twice
// by one thread.
void Write(const std::u16string& text) {
  if (g_log) g_log->Write(CQvsLog::kLevelDefault, qvs_text::CQvsStringW(text + u"\n"));
}

}  // namespace

bool CreateLogFile(const std::u16string& name, bool) {
  std::lock_guard lock(g_lock);
  auto log = std::make_unique<CQvsLog>();
  // The new log is opened before the old one is deleted, so a failed open leaves the current log
  // in use.
  if (!log->Open(QvsDefaultLogFolder(), qvs_text::CQvsStringW(name))) return false;
  delete g_log;
  g_log = log.release();
  return true;
}

void WriteLine(const std::u16string& text) {
  std::lock_guard lock(g_lock);
  Write(text);
}

void InitStdLog() { WriteLine(u"Log started"); }

void DumpEnvorimentInfo() {
  using platform::text::U16;
  // Held over all the lines, so that other threads cannot write between them; this is why Write is
  // called here and not WriteLine, which would lock again.
  std::lock_guard lock(g_lock);
  Write(u"Program: " + std::u16string(CQvsDirs::GetModulePath().View()));
  Write(u"Process: " + U16(std::to_string(::getpid())));
  Write(u"Home: " + U16(platform::paths::HomeFolder()));
  platform::paths::FolderResult temp = platform::paths::TempFolder();
  Write(u"Temporary folder: " + U16(temp.path));
}

void DumpModuleVersion(void* module) {
  WriteLine(module ? u"Module version: (library)" : u"Module version: " + std::u16string(CQvsDirs::GetModulePath().View()));
}

std::u16string GetLogFilePath() {
  std::lock_guard lock(g_lock);
  return g_log ? std::u16string(g_log->GetPath().View()) : std::u16string();
}

void CloseLogFile() {
  std::lock_guard lock(g_lock);
  // Deleting a null pointer does nothing, so closing twice or without an open log is allowed.
  delete g_log;
  g_log = nullptr;
}

}  // namespace file_log
