/*
 * Loads the user's key table from the profile into a list in memory and answers lookups from it.
 * Initialize empties the list, walks the registry values, and keeps those whose name
 * ParseAccelerateKeyName accepts and whose data is a DWORD. FindByKey then searches that list in
 * stored order, so the first match wins. The registry is read only in Initialize; later changes
 * there show up after another call.
 */
#include "accelerate_keys.h"

#include "registry.h"
#include "win_app.h"

namespace kdx {

UAccelerateKeyItems g_UAccelerateKeyItems;

namespace {

// A decimal number of at most four digits; false otherwise.
bool ParseSmall(std::u16string_view text, int* value) {
  if (text.empty() || text.size() > 4) return false;
  int n = 0;
  for (char16_t c : text) {
    if (c < u'0' || c > u'9') return false;
    n = n * 10 + (c - u'0');
  }
  *value = n;
  return true;
}

}  // namespace

bool ParseAccelerateKeyName(std::u16string_view name, int* virtualKey, int* shiftMode) {
  const std::size_t comma = name.find(u',');
  int key = 0, mode = 0;
  // Without a comma the whole name is the key and the mode stays 0. "112,1" gives key 112 with
  // mode 1, while "300" and "65,3" are refused. The outputs are written only on success.
  if (!ParseSmall(name.substr(0, comma), &key) || key < 1 || key > 254) return false;
  if (comma != std::u16string_view::npos && (!ParseSmall(name.substr(comma + 1), &mode) || mode > 2)) return false;
  *virtualKey = key;
  *shiftMode = mode;
  return true;
}

void UAccelerateKeyItems::Initialize(bool) {
  namespace reg = platform::registry;
  m_items.clear();
  platform::framework::CWinApp* app = platform::framework::AfxGetApp();
  if (!app) return;
  reg::ScopedKey key;
  if (reg::RegOpenKeyEx(reg::HKEY_CURRENT_USER, app->ProfileKeyPath() + u"\\" + std::u16string(kAccelerateKeysSection),
                        reg::KEY_READ, key.put()) != platform::kErrorSuccess)
    return;
  for (std::uint32_t index = 0;; ++index) {
    std::u16string name;
    std::uint32_t type = 0;
    std::uint8_t data[4] = {};
    std::uint32_t size = sizeof data;
    const platform::WinError error = reg::RegEnumValue(key.get(), index, &name, &type, data, &size);
    // "More data" means a value larger than the four-byte buffer. It exists but cannot be a DWORD,
    // so it is skipped below and does not end the walk.
    if (error != platform::kErrorSuccess && error != platform::kErrorMoreData) break;  // the end, or unreadable
    AccelerateKeyItem item;
    if (error != platform::kErrorSuccess || type != reg::REG_DWORD || size != 4 ||
        !ParseAccelerateKeyName(name, &item.virtualKey, &item.shiftMode))
      continue;
    // The bytes are joined with the lowest first: 34 12 00 00 in hex gives 0x1234. The top byte is
    // made unsigned before its shift so that it cannot overflow an int.
    item.commandId = static_cast<unsigned>(data[0] | data[1] << 8 | data[2] << 16) | static_cast<unsigned>(data[3]) << 24;
    m_items.push_back(item);
  }
}

bool UAccelerateKeyItems::FindByKey(int virtualKey, int shiftMode, AccelerateKeyItem& item, int index) const {
  for (std::size_t i = 0; i < m_items.size(); ++i) {
    if (index >= 0 && static_cast<std::size_t>(index) != i) continue;
    if (m_items[i].virtualKey == virtualKey && m_items[i].shiftMode == shiftMode) {
      item = m_items[i];
      return true;
    }
  }
  return false;
}

}  // namespace kdx
