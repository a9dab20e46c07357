// A hive file of any content, opened as the registry opens one: refused as damaged or not a hive,
// or walked through the public calls (every key, value and count) without reading outside what
// the file holds; a value set in an accepted hive reads back as written.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_folder.h"
#include "registry.h"

namespace reg = platform::registry;

namespace {

size_t Walk(reg::HKEY key, int depth) {
  size_t sum = 0;
  reg::KeyInfo info;
  if (reg::RegQueryInfoKey(key, &info) == platform::kErrorSuccess) sum += info.sub_keys + info.values;
  for (std::uint32_t i = 0; i < 64; ++i) {
    std::u16string name;
    std::uint32_t type = 0;
    std::vector<std::uint8_t> data(256);
    std::uint32_t size = static_cast<std::uint32_t>(data.size());
    const platform::WinError error = reg::RegEnumValue(key, i, &name, &type, data.data(), &size);
    if (error == platform::kErrorNoMoreItems) break;
    sum += name.size() + type;
    std::uint32_t again = 0;
    reg::RegQueryValueEx(key, name, &type, nullptr, &again);
    sum += again;
  }
  if (depth >= 8) return sum;
  for (std::uint32_t i = 0; i < 32; ++i) {
    std::u16string name;
    if (reg::RegEnumKeyEx(key, i, &name) != platform::kErrorSuccess) break;
    reg::HKEY child{};
    if (reg::RegOpenKeyEx(key, name, reg::KEY_READ, &child) != platform::kErrorSuccess) continue;
    sum += Walk(child, depth + 1);
    reg::RegCloseKey(child);
  }
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzzsupport::FuzzFolder("registry-fuzz") + "/hive.db";
  std::remove((path + "-journal").c_str());
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  reg::HKEY root{};
  if (reg::RegLoadAppKey(path, reg::KEY_ALL_ACCESS, &root) != platform::kErrorSuccess) return 0;
  volatile size_t sum = Walk(root, 0);
  (void)sum;
  const std::uint32_t value = 0x12345678;
  if (reg::RegSetDword(root, u"FuzzCheck", value) == platform::kErrorSuccess) {
    std::uint32_t type = 0, back = 0, length = sizeof back;
    if (reg::RegQueryValueEx(root, u"FuzzCheck", &type, reinterpret_cast<std::uint8_t*>(&back), &length) !=
            platform::kErrorSuccess ||
        type != reg::REG_DWORD || back != value)
      std::abort();
  }
  reg::RegCloseKey(root);
  return 0;
}
