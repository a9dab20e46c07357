/*
 * Reads the optional settings file in one pass: elements under a matching group become keys with
 * trimmed values, and folder settings are tested against the disk before they are kept. Keys keep
 * their case in the map, although the group name and the folder test ignore it.
 */
#include "customise_file.h"

#include <sys/stat.h>

#include "app_text.h"
#include "paths.h"
#include "qvs_fs_path.h"
#include "qvs_string.h"
#include "utf.h"
#include "xml_document.h"

namespace office {

namespace {

// A folder value is accepted when it names an existing folder.
bool ResolvesToFolder(const std::u16string& programFolder, const std::u16string& value) {
  // No separator is inserted, so the program folder must end in one.
  const std::u16string path = qvs_fs::IsAbsolutePath(value) ? value : programFolder + value;
  struct stat st{};
  return ::stat(platform::paths::ToPosixPath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

void LoadCustomiseFile(const std::u16string& programFolder, CustomiseValues& values) {
  values.clear();
  const std::u16string path = programFolder + u"customise.xml";
  UDOM_S dom;
  if (!dom.Load(path.c_str())) return;
  pugi::xml_node root = dom.GetDocumentElement();
  for (pugi::xml_node group : root.children()) {
    if (!group.first_child() || !EqualsNoCase(platform::text::U16(group.name()), u"Initialise")) continue;
    for (pugi::xml_node element : group.children()) {
      if (element.type() != pugi::node_element) continue;
      pugi::xml_attribute attribute = element.attribute("value");
      if (!attribute) continue;
      const std::u16string value = TrimBlanks(platform::text::U16(attribute.value()));
      if (value.empty()) continue;
      const std::u16string key = platform::text::U16(element.name());
      // The test resolves a relative value but the map stores it unresolved: "DataFolder" with
      // "data" is checked under the program folder and kept as "data".
      if (qvs_text::QvsToLower(key).find(u"folder") != std::u16string::npos && !ResolvesToFolder(programFolder, value)) continue;
      values[key] = value;
    }
  }
}

}  // namespace office
