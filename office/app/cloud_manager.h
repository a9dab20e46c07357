// The cloud application manager behind the ribbon's cloud panel (commands 33901 to 33915). The
// cloud library is not part of this build: this manager does nothing, and the commands that
// would need it are disabled; the redline settings (33914, the program's own dialog) stay
// enabled. Its operations keep the library's order: the eleven commands, the command state, then
// the three forwards.
#pragma once

#include <cstdint>

namespace platform::framework {
class CCmdUI;
}

namespace office {

inline constexpr unsigned kRedlineSettingsCommand = 33914;

class CloudApplicationManager {
 public:
  virtual ~CloudApplicationManager() = default;
  // Commands 33901 to 33913 (33908 included, 33911 and 33912 as Tasks and Timecards): none acts.
  virtual void RunCommand(unsigned /*command*/) {}
  // Enables the redline settings; disables the commands of the cloud library.
  virtual void UpdateCommand(platform::framework::CCmdUI* ui);
  virtual std::intptr_t Forward1(std::intptr_t /*value*/) { return 0; }
  virtual std::intptr_t Forward2(std::intptr_t /*value*/) { return 0; }
  virtual std::intptr_t ShowRedlines(bool /*show*/) { return 0; }
};

}  // namespace office
