#include "TargetInUse.h"

#include "qvs_fs_path.h"

namespace instlogic {

namespace {

constexpr int kMaxDepth = 64;  // a folder looping back on itself through links ends here

// Collects executables in use into `found` (when given); true at the first one without it.
bool InUse(HalAccess& hal, const CQvsStringW& folder, int depth, std::vector<CQvsStringW>* found) {
  std::shared_ptr<FolderIterator> it;
  if (depth > kMaxDepth || !hal.CreateFolderIterator(folder, &it) || !it) return false;
  // The iterator starts on the first entry.
  do {
    const CQvsStringW name = it->GetName();
    if (name.IsEmpty() || name == CQvsStringW(u".") || name == CQvsStringW(u"..")) continue;
    const CQvsStringW path = qvs_fs::JoinPath(folder, name);
    if (it->IsFolder()) {
      if (InUse(hal, path, depth + 1, found) && !found) return true;
      continue;
    }
    if (name.GetLength() < 4 || name.Right(4).CompareNoCase(u".exe") != 0) continue;
    bool created = false;
    const HalHandle handle = hal.OpenFileWithFlags(path, kHalOpenExisting | kHalAccessWrite, &created);
    if (handle == kHalNoHandle) {
      if (!found) return true;
      found->push_back(path);
      continue;
    }
    hal.CloseFile(handle);
  } while (it->Next());
  return found && !found->empty();
}

}  // namespace

bool IsAnyExecutableInUse(HalAccess& hal, const CQvsStringW& folder) { return InUse(hal, folder, 0, nullptr); }

std::vector<CQvsStringW> FindExecutablesInUse(HalAccess& hal, const CQvsStringW& folder) {
  std::vector<CQvsStringW> found;
  InUse(hal, folder, 0, &found);
  return found;
}

}  // namespace instlogic
