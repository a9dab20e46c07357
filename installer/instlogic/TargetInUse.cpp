#include "TargetInUse.h"

#include "qvs_fs_path.h"

namespace instlogic {

namespace {

constexpr int kMaxDepth = 64;  // a folder looping back on itself through links ends here

bool InUse(HalAccess& hal, const CQvsStringW& folder, int depth) {
  std::shared_ptr<FolderIterator> it;
  if (depth > kMaxDepth || !hal.CreateFolderIterator(folder, &it) || !it) return false;
  // The iterator starts on the first entry.
  do {
    const CQvsStringW name = it->GetName();
    if (name.IsEmpty() || name == CQvsStringW(u".") || name == CQvsStringW(u"..")) continue;
    const CQvsStringW path = qvs_fs::JoinPath(folder, name);
    if (it->IsFolder()) {
      if (InUse(hal, path, depth + 1)) return true;
      continue;
    }
    if (name.GetLength() < 4 || name.Right(4).CompareNoCase(u".exe") != 0) continue;
    bool created = false;
    const HalHandle handle = hal.OpenFileWithFlags(path, kHalOpenExisting | kHalAccessWrite, &created);
    if (handle == kHalNoHandle) return true;
    hal.CloseFile(handle);
  } while (it->Next());
  return false;
}

}  // namespace

bool IsAnyExecutableInUse(HalAccess& hal, const CQvsStringW& folder) { return InUse(hal, folder, 0); }

}  // namespace instlogic
