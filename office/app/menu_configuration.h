// Kdx_XML_ResourceWriter: makes the working copy of the ribbon descriptions. Every "*.xml" file
// of the template folder is copied to the target folder with the module markers ("ModuleEx")
// taken out; a template that marks elements as absent from the 3D variant ("View3DEx") gets a
// second copy "<name>3d" without them.
#pragma once

#include <string>

#include <pugixml.hpp>

namespace office {

class Kdx_XML_ResourceWriter {
 public:
  Kdx_XML_ResourceWriter() = default;
  virtual ~Kdx_XML_ResourceWriter() = default;

  // The template folder (ending with a separator).
  void SetSourceFolder(const std::u16string& folder) { m_strSourceFolder = folder; }
  // The target folder (ending with a separator); it and its missing parents are created, 0700,
  // results ignored (a folder that cannot be made shows up as a failed copy).
  void SetTargetFolder(const std::u16string& folder);
  // Writes the working copy; false at the first template that fails (copies made before stay).
  bool WriteMenuSet();
  // Deletes the files of the target folder whose names end in ".xml" and contain "kdxMain-";
  // always true.
  bool RemoveMenuSet();

  // The marker filter below `node`: in module mode removes the attribute "ModuleEx" from every
  // element that has a marker attribute (name compared without case); in 3D mode removes every
  // element that has a "View3DEx" attribute, with its subtree. True when an element was removed.
  enum class Mode { kModule, k3D };
  static bool FilterMarkers(pugi::xml_node node, Mode mode);

 private:
  bool ConfigureFile(const std::u16string& name);

  std::u16string m_strSourceFolder;
  std::u16string m_strTargetFolder;
};

}  // namespace office
