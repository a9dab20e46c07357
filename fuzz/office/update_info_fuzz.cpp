// "update_info.xml" and "_install.xml" of any content, read as the office program reads what the
// installer's update check wrote: refused or read without reading outside the file, never with
// a reference to anything outside it resolved.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "fuzz_folder.h"
#include "update_results.h"

namespace {
volatile size_t g_sink;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzzsupport::FuzzFolder("update-info-fuzz") + "/update_info.xml";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  office_update::UpdateCheckResults results;
  results.ReadUpdateInfo(path);
  size_t sum = 0;
  for (const auto& v : results.newVersions) sum += v.GetVersionText().size() + v.releaseNotes.size();
  for (const auto& f : results.featureUpdates) sum += f.name.size() + f.digest.size() + static_cast<size_t>(f.changeType);
  std::u16string installer;
  office_update::ReadInstallerPath(path, &installer);
  sum += installer.size();
  g_sink = sum;  // every value read is used
  return 0;
}
