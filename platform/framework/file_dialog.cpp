/*
 * Shows open and save dialogs through a service that can be swapped at run time.
 * CFileDialog::DoModal turns its m_ofn record into a request, hands it to the current service and
 * writes the answer back into the record. The wx service translates the request into a native
 * dialog, while the scripted one takes answers from a queue. Filter indexes are 1-based everywhere
 * except at the wx calls.
 */
#include "file_dialog.h"

#include <wx/filedlg.h>
#include <wx/window.h>

#include <filesystem>

#include "framework_strings.h"
#include "paths.h"
#include "utf.h"
#include "wx_window.h"

namespace platform::framework {
namespace {

// A function-local static is built on first use, so a service can be installed even while other
// static objects are being initialised.
std::mutex& ServiceMutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<FileDialogService>& InstalledService() {
  static std::shared_ptr<FileDialogService> service;
  return service;
}

wxString Wx(std::u16string_view s) { return wxString::FromUTF8(text::U8(s)); }
std::u16string U16(const wxString& s) { return text::U16(s.utf8_string()); }

// The name part of a path written with either separator.
std::size_t NameStart(std::u16string_view path) {
  const auto slash = path.find_last_of(u"/\\");
  return slash == std::u16string_view::npos ? 0 : slash + 1;
}

}  // namespace

// "Text\0*.txt\0All\0*.*\0\0" gives two pairs. An empty part ends the list wherever it stands, the
// closing NULs may be missing, and a last description without patterns is dropped.
std::vector<std::pair<std::u16string, std::u16string>> SplitFilter(std::u16string_view filter) {
  std::vector<std::u16string> parts;
  std::size_t start = 0;
  while (start < filter.size()) {
    std::size_t end = filter.find(u'\0', start);
    if (end == std::u16string_view::npos) end = filter.size();
    if (end == start) break;  // the double NUL that ends the list
    parts.emplace_back(filter.substr(start, end - start));
    start = end + 1;
  }
  std::vector<std::pair<std::u16string, std::u16string>> pairs;
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) pairs.emplace_back(parts[i], parts[i + 1]);
  return pairs;
}

std::shared_ptr<FileDialogService> GetFileDialogService() {
  {
    std::lock_guard lock(ServiceMutex());
    if (InstalledService()) return InstalledService();
  }
  // The wx service is not stored in the installed slot, so SetFileDialogService returns null when
  // it replaces this default. The shared pointer keeps a service alive for its caller even if
  // another thread swaps it meanwhile.
  static auto wx = std::make_shared<WxFileDialogService>();
  return wx;
}

std::shared_ptr<FileDialogService> SetFileDialogService(std::shared_ptr<FileDialogService> service) {
  std::lock_guard lock(ServiceMutex());
  // Handing the returned pointer back to this function later restores the earlier state, null
  // included.
  auto previous = std::move(InstalledService());
  InstalledService() = std::move(service);
  return previous;
}

FileDialogAnswer WxFileDialogService::Show(const FileDialogRequest& request) {
  long style = request.open ? wxFD_OPEN : wxFD_SAVE;
  // Each flag counts in its own mode only. CFileDialog's default flags carry OFN_OVERWRITEPROMPT
  // for open dialogs too, where it must have no effect.
  if (!request.open && (request.flags & OFN_OVERWRITEPROMPT)) style |= wxFD_OVERWRITE_PROMPT;
  if (request.open && (request.flags & OFN_FILEMUSTEXIST)) style |= wxFD_FILE_MUST_EXIST;
  wxString wildcard;
  for (const auto& [name, pattern] : SplitFilter(request.filter)) {
    // wx expects one string with bars between all parts, such as "Text|*.txt|All|*.*".
    if (!wildcard.empty()) wildcard += '|';
    wildcard += Wx(name) + '|' + Wx(pattern);
  }
  const std::u16string_view file = request.fileName;
  const std::size_t nameStart = NameStart(file);
  std::u16string dir = request.initialDir;
  // An explicit initial folder wins over the one in the file name. For "docs/a.txt" the name
  // starts at 5, so the folder is "docs" and the name field gets "a.txt".
  if (dir.empty() && nameStart > 0) dir = std::u16string(file.substr(0, nameStart - 1));
  wxFileDialog dialog(ui::WindowFromHandle(request.owner), Wx(request.title),
                      wxString::FromUTF8(paths::ToPosixPath(dir)), Wx(file.substr(nameStart)),
                      wildcard.empty() ? wxString(wxFileSelectorDefaultWildcardStr) : wildcard, style);
  // wx counts filters from 0, so 1 selects its first; 0 leaves wx's own choice.
  if (request.filterIndex >= 1) dialog.SetFilterIndex(static_cast<int>(request.filterIndex) - 1);
  // wx takes a plain function for the extra panel: it reaches the request's maker through this.
  static thread_local const std::function<wxWindow*(wxWindow*)>* panelMaker = nullptr;
  if (request.extraPanel) {
    // This points into the caller's request, so it is valid only while Show runs. Being
    // thread-local, it cannot be overwritten by a dialog on another thread.
    panelMaker = &request.extraPanel;
    dialog.SetExtraControlCreator([](wxWindow* parent) { return (*panelMaker)(parent); });
  }
  FileDialogAnswer answer;
  answer.ok = dialog.ShowModal() == wxID_OK;
  answer.filterIndex = static_cast<std::uint32_t>(dialog.GetFilterIndex() + 1);
  if (answer.ok) answer.path = U16(dialog.GetPath());
  return answer;
}

void ScriptedFileDialogService::QueueAnswer(FileDialogAnswer answer) {
  std::lock_guard lock(mutex_);
  answers_.push_back(std::move(answer));
}

FileDialogAnswer ScriptedFileDialogService::Show(const FileDialogRequest& request) {
  std::lock_guard lock(mutex_);
  // The request is recorded before the queue is looked at, so cancelled dialogs are listed too.
  // Its panel maker is never called here.
  requests_.push_back(request);
  if (answers_.empty()) return FileDialogAnswer{false, {}, request.filterIndex};
  FileDialogAnswer answer = std::move(answers_.front());
  answers_.pop_front();
  return answer;
}

std::vector<FileDialogRequest> ScriptedFileDialogService::Requests() const {
  // Callers get a copy, which later dialogs do not change.
  std::lock_guard lock(mutex_);
  return requests_;
}

CFileDialog::CFileDialog(bool openFileDialog, std::u16string_view defExt, std::u16string_view fileName,
                         std::uint32_t flags, std::u16string_view filter, ui::WindowHandle owner)
    : open_(openFileDialog), owner_(owner) {
  m_ofn.lpstrDefExt = defExt;
  m_ofn.lpstrFile = fileName;
  m_ofn.Flags = flags;
  m_ofn.nFilterIndex = 1;
  // The string object keeps embedded NULs, so "Text|*.txt" is stored whole as two parts and is not
  // cut at the first one.
  std::u16string nulSeparated(filter);
  for (char16_t& c : nulSeparated)
    if (c == u'|') c = u'\0';
  m_ofn.lpstrFilter = nulSeparated;
}

int CFileDialog::DoModal() {
  FileDialogRequest request;
  request.owner = owner_;
  request.open = open_;
  // A dialog without a title of its own is titled as the system titles it.
  request.title = m_ofn.lpstrTitle.empty() ? AfxLoadString(open_ ? AFX_IDS_OPENFILE : AFX_IDS_SAVEFILE)
                                           : m_ofn.lpstrTitle;
  request.fileName = m_ofn.lpstrFile;
  request.initialDir = m_ofn.lpstrInitialDir;
  request.filter = m_ofn.lpstrFilter;
  request.filterIndex = m_ofn.nFilterIndex == 0 ? 1 : m_ofn.nFilterIndex;
  request.defExt = m_ofn.lpstrDefExt;
  request.flags = m_ofn.Flags;
  request.extraPanel = m_ofn.extraPanel;
  FileDialogAnswer answer = GetFileDialogService()->Show(request);
  // The chosen filter is kept even on Cancel, whereas lpstrFile changes only on OK.
  m_ofn.nFilterIndex = answer.filterIndex;
  if (!answer.ok) return ui::kIdCancel;
  std::u16string path = answer.path;
  // Only the name part is searched for a dot: with "txt" as default extension, "my.dir/report"
  // becomes "my.dir/report.txt", while "report.old" stays as it is.
  const std::u16string_view name = std::u16string_view(path).substr(NameStart(path));
  if (!m_ofn.lpstrDefExt.empty() && !name.empty() && name.find(u'.') == std::u16string_view::npos)
    path += u"." + m_ofn.lpstrDefExt;
  m_ofn.lpstrFile = path;
  return ui::kIdOk;
}

std::u16string CFileDialog::GetFileName() const {
  return m_ofn.lpstrFile.substr(NameStart(m_ofn.lpstrFile));
}

std::u16string CFileDialog::GetFileExt() const {
  const std::u16string name = GetFileName();
  // The last dot counts, so "a.tar.gz" gives "gz"; a name without a dot gives an empty string.
  const auto dot = name.rfind(u'.');
  return dot == std::u16string::npos ? std::u16string() : name.substr(dot + 1);
}

}  // namespace platform::framework
