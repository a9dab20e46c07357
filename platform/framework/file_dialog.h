// File dialogs: CFileDialog with the Windows open-file record's fields (NUL-separated filter
// pairs, 1-based filter index in and out, default extension, initial folder, title, flags),
// shown through a replaceable service so that tests and unattended runs can answer it.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework_ids.h"
#include "message_types.h"

class wxWindow;

namespace platform::framework {

struct FileDialogRequest {
  ui::WindowHandle owner = ui::WindowHandle::kNull;
  bool open = true;
  std::u16string title;
  std::u16string fileName;    // initial name (may carry a folder)
  std::u16string initialDir;  // empty: the folder of fileName, else the current folder
  // Pairs of (description, patterns), each part NUL-terminated; patterns are joined by ';'.
  std::u16string filter;
  std::uint32_t filterIndex = 1;  // 1-based
  std::u16string defExt;          // without the dot
  std::uint32_t flags = 0;        // OFN_*
  // Optional panel shown beside the dialog's own controls (a preview): made with the dialog as
  // its parent; the dialog updates its UI whenever the selected file changes.
  std::function<wxWindow*(wxWindow* parent)> extraPanel;
};

struct FileDialogAnswer {
  bool ok = false;
  std::u16string path;
  std::uint32_t filterIndex = 1;  // 1-based, the filter chosen when the dialog closed
};

// The (description, patterns) pairs of a NUL-separated filter.
std::vector<std::pair<std::u16string, std::u16string>> SplitFilter(std::u16string_view filter);

class FileDialogService {
 public:
  virtual ~FileDialogService() = default;
  virtual FileDialogAnswer Show(const FileDialogRequest& request) = 0;
};

// The installed service, else the wx one.
std::shared_ptr<FileDialogService> GetFileDialogService();
// Installs a service process-wide (null: back to the wx one); returns the one it replaces.
std::shared_ptr<FileDialogService> SetFileDialogService(std::shared_ptr<FileDialogService> service);

class WxFileDialogService : public FileDialogService {
 public:
  FileDialogAnswer Show(const FileDialogRequest& request) override;
};

// Answers from a queue and records every request; without a queued answer the dialog is
// cancelled (keeping the request's filter index).
class ScriptedFileDialogService : public FileDialogService {
 public:
  void QueueAnswer(FileDialogAnswer answer);
  FileDialogAnswer Show(const FileDialogRequest& request) override;
  std::vector<FileDialogRequest> Requests() const;

 private:
  mutable std::mutex mutex_;
  std::deque<FileDialogAnswer> answers_;
  std::vector<FileDialogRequest> requests_;
};

// The open-file record's fields that callers fill and read.
struct OPENFILENAME {
  std::u16string lpstrFilter;  // NUL-separated pairs, see FileDialogRequest::filter
  std::uint32_t nFilterIndex = 0;
  std::uint32_t nMaxCustFilter = 0;  // filters appended so far (used by filter builders)
  std::u16string lpstrFile;         // in: initial name; out: the chosen path
  std::u16string lpstrInitialDir;
  std::u16string lpstrTitle;
  std::u16string lpstrDefExt;
  std::uint32_t Flags = 0;
  std::function<wxWindow*(wxWindow* parent)> extraPanel;  // the child template (see FileDialogRequest)
};

class CFileDialog {
 public:
  // `filter` may use '|' between its parts (as the class's callers write it) or NULs.
  CFileDialog(bool openFileDialog, std::u16string_view defExt = {}, std::u16string_view fileName = {},
              std::uint32_t flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
              std::u16string_view filter = {}, ui::WindowHandle owner = ui::WindowHandle::kNull);

  // kIdOk or kIdCancel. On OK the chosen path gets the default extension when it has none.
  int DoModal();
  std::u16string GetPathName() const { return m_ofn.lpstrFile; }
  std::u16string GetFileName() const;
  std::u16string GetFileExt() const;

  OPENFILENAME m_ofn;

 private:
  bool open_;
  ui::WindowHandle owner_;
};

}  // namespace platform::framework
