#include "PageDestinationFolderLogic.h"

#include <mutex>

#include "HalFileHelpers.h"
#include "PagePrompts.h"
#include "PathHelpers.h"

namespace instlogic {

namespace {

std::mutex g_lastFolderLock;
CQvsStringW g_lastFolder;

bool IsAbsolute(const CQvsStringW& path) {
  return !path.IsEmpty() && (path.GetAt(0) == u'/' || path.GetAt(0) == u'\\' || (path.GetLength() > 1 && path.GetAt(1) == u':'));
}

}  // namespace

CQvsStringW PageDestinationFolderLogic::GetLastAcceptedFolder() {
  std::lock_guard<std::mutex> guard(g_lastFolderLock);
  return g_lastFolder;
}

void PageDestinationFolderLogic::ForgetLastAcceptedFolder() {
  std::lock_guard<std::mutex> guard(g_lastFolderLock);
  g_lastFolder.Empty();
}

PageDestinationFolderLogic::PageDestinationFolderLogic(InstallerController& controller, Ref<HalAccess> halOut)
    : DestinationPageLogic(controller), m_halOut(std::move(halOut)) {
  m_folder = GetLastAcceptedFolder();
  if (!m_folder.IsEmpty()) return;
  // The folder the run decided on (an installed product's own, or the package's default as the
  // controller expanded it) is the one the page offers.
  m_folder = controller.GetTargetFolder();
  if (!m_folder.IsEmpty()) return;
  // The package's folder (variables expanded), below the predefined folder when it is relative.
  const ProjectSettings& settings = controller.GetPackage().GetSettings();
  CQvsStringW leaf;
  if (!controller.ExpandVariables(settings.GetInstallFolderWindows(), &leaf) || leaf.IsEmpty()) leaf = settings.GetProgramName();
  m_folder = IsAbsolute(leaf) ? leaf : JoinPath(m_halOut->GetPredefinedInstallPath(controller.IsForAnyone()), leaf);
  m_folder.Replace(u'\\', u'/');
  if (m_folder.IsEmpty() || m_folder.GetAt(m_folder.GetLength() - 1) != u'/') m_folder += u"/";
}

void PageDestinationFolderLogic::SetFolder(const CQvsStringW& folder) {
  m_folder = folder;
  Controller().SetTargetFolder(folder);
}

CQvsStringW PageDestinationFolderLogic::GetBrowseFolder() const {
  CQvsStringW path = m_folder;
  while (!path.IsEmpty()) {
    bool isFolder = false;
    if (m_halOut->Exists(path, &isFolder) && isFolder) return path;
    // Up one level, passing trailing separators.
    int end = path.GetLength();
    while (end > 0 && instpath::IsPathSeparator(path.GetAt(end - 1))) --end;
    int cut = end - 1;
    while (cut >= 0 && !instpath::IsPathSeparator(path.GetAt(cut))) --cut;
    if (cut < 0 || end == 0) break;
    path = path.Left(cut == 0 ? 1 : cut);
  }
  return CQvsStringW();
}

bool PageDestinationFolderLogic::GetDiskFreeSpace(uint64_t* bytes) const {
  // The folder itself may not exist yet: its drive answers.
  const CQvsStringW root = GetDriveRootOfPath(*m_halOut, m_folder, false);
  uint64_t total = 0;
  return !root.IsEmpty() && m_halOut->GetStoreInformation(root, &total, bytes);
}

bool PageDestinationFolderLogic::CanGoNext() {
  if (!CreateDirectoryRecursive(*m_halOut, m_folder)) {
    ReportCreateFolderError(Controller().GetPrompts());
    return false;
  }
  if (!CanWriteToFolder(*m_halOut, m_folder)) {
    ReportWriteFolderError(Controller().GetPrompts());
    return false;
  }
  std::lock_guard<std::mutex> guard(g_lastFolderLock);
  g_lastFolder = m_folder;
  return true;
}

}  // namespace instlogic
