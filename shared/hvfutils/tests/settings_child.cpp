// A second process for the settings-store tests. Usage:
//   settings_child <file> set <id> <int>   stores the number with the save flag
//   settings_child <file> get <id>         prints the number, or "absent"
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "settings_store.h"
#include "utf.h"

int main(int argc, char** argv) {
  if (argc < 4) return 64;
  SettingsStore store(qvs_text::CQvsStringW(platform::text::U16(argv[1]).c_str()));
  const int id = std::atoi(argv[3]);
  if (std::strcmp(argv[2], "set") == 0 && argc == 5) return store.SetInt(id, std::atoi(argv[4]), true) ? 0 : 1;
  if (std::strcmp(argv[2], "get") == 0) {
    int value = 0;
    if (store.TryGetInt(id, value))
      std::printf("%d\n", value);
    else
      std::printf("absent\n");
    return 0;
  }
  return 64;
}
