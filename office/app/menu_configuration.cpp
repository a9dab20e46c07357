#include "menu_configuration.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "app_text.h"
#include "atomic_file.h"
#include "files.h"
#include "folder_handle.h"
#include "paths.h"
#include "qvs_fs_path.h"
#include "qvs_log.h"
#include "utf.h"
#include "xml_document.h"

namespace office {

namespace {

// The names of the regular files of a folder, in the order the file system lists them.
std::vector<std::u16string> ListFiles(const std::u16string& folder) {
  std::vector<std::u16string> names;
  const std::string posix = platform::paths::ToPosixPath(folder);
  DIR* dir = ::opendir(posix.empty() ? "." : posix.c_str());
  if (!dir) return names;
  while (dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    names.push_back(platform::text::U16(name));
  }
  ::closedir(dir);
  return names;
}

bool HasXmlExtension(std::u16string_view name) {
  const std::size_t dot = name.rfind(u'.');
  if (dot == std::u16string_view::npos || dot == 0) return false;
  return EqualsNoCase(name.substr(dot + 1), u"xml");
}

}  // namespace

void Kdx_XML_ResourceWriter::SetTargetFolder(const std::u16string& folder) {
  m_strTargetFolder = folder;
  platform::files::CreateFolderPath(platform::paths::ToPosixPath(folder), 0700);
}

bool Kdx_XML_ResourceWriter::FilterMarkers(pugi::xml_node node, Mode mode) {
  if (!node) return false;
  const std::u16string_view marker = mode == Mode::kModule ? u"ModuleEx" : u"View3DEx";
  bool removed = false;
  // Last to first, so that a removal does not disturb the children not yet visited.
  for (pugi::xml_node child = node.last_child(); child;) {
    pugi::xml_node previous = child.previous_sibling();
    if (child.type() == pugi::node_element) {
      removed = FilterMarkers(child, mode) || removed;
      for (pugi::xml_attribute attribute : child.attributes()) {
        if (!EqualsNoCase(platform::text::U16(attribute.name()), marker)) continue;
        if (mode == Mode::kModule) {
          child.remove_attribute("ModuleEx");  // exactly this name: another case stays
        } else {
          node.remove_child(child);
          removed = true;
        }
        break;
      }
    }
    child = previous;
  }
  return removed;
}

bool Kdx_XML_ResourceWriter::ConfigureFile(const std::u16string& name) {
  if (m_strTargetFolder.empty()) return false;
  const std::u16string source = m_strSourceFolder + name;
  const std::u16string copy = m_strTargetFolder + name;
  // The template is read once and its filtered form written as the copy: copying it first and
  // reading the copy back would write every description twice at each start.
  UDOM_S working;
  if (!working.Load(source.c_str())) {
    // A template that cannot be read still leaves its plain copy, as a copy made first would.
    if (platform::files::CopyFile(std::u16string_view(source), std::u16string_view(copy), false) !=
        platform::kErrorSuccess) {
      QvsLogPrintf(u"Menu configuration: copying %s failed", source.c_str());
      return false;
    }
    QvsLogPrintf(u"Menu configuration: %s is not a well-formed description", source.c_str());
    return false;
  }
  pugi::xml_node root = working.GetDocumentElement();
  for (pugi::xml_node child : root.children())
    if (child.first_child()) FilterMarkers(child, Mode::kModule);
  // The copy is ours to rewrite, whatever permissions an earlier copy was left with.
  const std::string posixCopy = platform::paths::ToPosixPath(copy);
  struct stat st{};
  if (::stat(posixCopy.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) == 0 &&
      ::chmod(posixCopy.c_str(), (st.st_mode & 07777) | S_IWUSR) != 0)
    return false;
  // The copies live in the private temporary folder and are written again at every start, so
  // nothing is lost when a crash takes them: they are not synced to the disk.
  if (!working.Save(copy.c_str(), /*durable=*/false)) {
    QvsLogPrintf(u"Menu configuration: writing %s failed", copy.c_str());
    return false;
  }
  bool any3d = false;
  for (pugi::xml_node child : root.children())
    if (child.first_child()) any3d = FilterMarkers(child, Mode::k3D) || any3d;
  if (any3d) return working.Save((copy + u"3d").c_str(), /*durable=*/false);
  return true;
}

bool Kdx_XML_ResourceWriter::WriteMenuSet() {
  for (const std::u16string& name : ListFiles(m_strSourceFolder)) {
    if (!HasXmlExtension(name)) continue;
    if (!ConfigureFile(name)) return false;
  }
  return true;
}

bool Kdx_XML_ResourceWriter::RemoveMenuSet() {
  for (const std::u16string& name : ListFiles(m_strTargetFolder)) {
    if (!HasXmlExtension(name) || name.find(u"kdxMain-") == std::u16string::npos) continue;
    platform::files::DeleteFile(std::u16string_view(m_strTargetFolder + name));
  }
  return true;
}

}  // namespace office
