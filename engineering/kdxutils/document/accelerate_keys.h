// The accelerator keys the user configured for the engineering libraries' commands: a key (a
// virtual-key code with a shift mode) stands for a command id that the program posts to its main
// window.
//
// The table is kept in the application's profile, key "Settings\Accelerate Keys": one DWORD
// value per key, named "<virtual-key code>,<shift mode>" in decimal (shift mode 0 no Shift,
// 1 the left Shift held, 2 the right Shift held; a name without ",<mode>" means mode 0), whose
// data is the command id.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace kdx {

inline constexpr std::u16string_view kAccelerateKeysSection = u"Settings\\Accelerate Keys";

struct AccelerateKeyItem {
  unsigned commandId = 0;
  int virtualKey = 0;
  int shiftMode = 0;  // 0 none, 1 left Shift, 2 right Shift
};

class UAccelerateKeyItems {
 public:
  // Reads the table from the running application's profile (`survey` is accepted for the
  // survey program's own table, which this program does not have). Names that are no key are
  // skipped.
  void Initialize(bool survey);
  void Uninitialize() { m_items.clear(); }

  // Finds the item of the key with that shift mode; `index` -1 searches the whole table, any
  // other value only that entry. True with `item` filled when found.
  bool FindByKey(int virtualKey, int shiftMode, AccelerateKeyItem& item, int index) const;

  void Add(const AccelerateKeyItem& item) { m_items.push_back(item); }
  const std::vector<AccelerateKeyItem>& Items() const { return m_items; }

 private:
  std::vector<AccelerateKeyItem> m_items;
};

// The value name of a key: "<virtual-key code>,<shift mode>"; false for a name that is none.
bool ParseAccelerateKeyName(std::u16string_view name, int* virtualKey, int* shiftMode);

extern UAccelerateKeyItems g_UAccelerateKeyItems;

}  // namespace kdx
