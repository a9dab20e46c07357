/*
 * Raises and lowers the usage counts of shared files in the 64-bit registry view. Begin must come
 * before each entry, since Placed and MayRemove leave the counts alone unless it saw the shared
 * flag. Placed lists the paths it counted, and UndoPlaced takes those back through MayRemove.
 */
#include "SharedDllHook.h"

#include "qvs_fs_path.h"

namespace instlogic {

namespace {

constexpr uint32_t kRegDword = 4;

}  // namespace

void SharedDllHook::Placed(const CQvsStringW& path) {
  if (!m_shared) return;
  CQvsStringW plain(path);
  plain.Replace(u'\\', u'/');
  // The insert both tests and records, so a path placed twice in one run is counted once. Paths
  // are compared with forward slashes.
  if (!m_counted.insert(std::u16string(plain.View())).second) return;
  const CQvsStringW name = ::ToWindowsPath(path);
  uint32_t count = 0;
  m_hal->ReadRegistryDwordValue(kHalKeyLocalMachine, kSharedDllsKey, kRegViewForce64, name, &count);
  // Adding one here would wrap to 0.
  if (count == UINT32_MAX) return;
  if (m_hal->WriteRegistryDwordValue(kHalKeyLocalMachine, kSharedDllsKey, kRegViewForce64, name, count + 1)) {
    m_placed.push_back(path);
  }
}

bool SharedDllHook::MayRemove(const CQvsStringW& path, bool apply) {
  if (!m_shared) return true;
  HalKey key = 0;
  if (!m_hal->RegOpenKey(kHalKeyLocalMachine, kSharedDllsKey, kRegViewForce64, kRegModeWrite, &key)) return true;
  const CQvsStringW name = ::ToWindowsPath(path);
  uint32_t type = 0;
  uint32_t count = 0;
  uint32_t size = sizeof(count);
  if (!m_hal->RegQueryValue(key, name, &type, reinterpret_cast<uint8_t*>(&count), &size) || type != kRegDword ||
      size != sizeof(count)) {
    m_hal->RegCloseKey(key);
    return true;
  }
  // A count of 0 (damaged) lets the file go rather than wrapping round.
  const bool last = count <= 1;
  // The answer was fixed before this step: a count of 2 gives false and is written back as 1, or
  // as 2 when counts are kept.
  if (!m_keepCounts && count > 0) --count;
  if (apply) {
    if (last) {
      m_hal->RegDeleteValue(key, name);
    } else {
      m_hal->RegSetValue(key, name, kRegDword, reinterpret_cast<const uint8_t*>(&count), sizeof(count));
    }
  }
  m_hal->RegCloseKey(key);
  return last;
}

void SharedDllHook::UndoPlaced() {
  // Both flags are forced so that MayRemove really lowers each count, then restored.
  const bool shared = m_shared;
  const bool keep = m_keepCounts;
  m_shared = true;
  m_keepCounts = false;
  for (auto it = m_placed.rbegin(); it != m_placed.rend(); ++it) MayRemove(*it, true);
  m_placed.clear();
  m_shared = shared;
  m_keepCounts = keep;
}

}  // namespace instlogic
