// What a feature installs besides its files: feature scripts, shortcuts, file associations and
// environment variables.
#pragma once

#include <map>

#include "InstTypes.h"

struct FeatureScript {
  CQvsStringW name;
  CQvsStringW script;
  int executionTime = 0;  // 0 on install, 1 on uninstall
};

class Shortcut {
 public:
  // Refuses an empty name and one that cannot be a file name (separator, "..", ":", control
  // character); a name equal ignoring case is kept as it is.
  bool SetName(const CQvsStringW& name);
  const CQvsStringW& GetName() const { return m_name; }
  int GetLinkPos() const { return m_linkPos; }
  void SetLinkPos(int pos) { m_linkPos = pos; }
  const CQvsStringW& GetLinkedTo() const { return m_linkedTo; }
  void SetLinkedTo(const CQvsStringW& t) { m_linkedTo = t; }
  const CQvsStringW& GetFolderName() const { return m_folderName; }
  void SetFolderName(const CQvsStringW& t) { m_folderName = t; }
  const CQvsStringW& GetIconPath() const { return m_iconPath; }
  void SetIconPath(const CQvsStringW& t) { m_iconPath = t; }
  Ref<Shortcut> Clone() const { return std::make_shared<Shortcut>(*this); }

 private:
  int m_linkPos = 0;  // 1 start-menu programs, 0 desktop
  CQvsStringW m_name;
  CQvsStringW m_linkedTo;
  CQvsStringW m_folderName;
  CQvsStringW m_iconPath;
};

// One extension of a file association with the arguments of its shell actions (types 1-7: open,
// edit, play, print, preview, explore, find).
class FileExtension {
 public:
  const CQvsStringW& GetName() const { return m_name; }
  void SetName(const CQvsStringW& t) { m_name = t; }
  const CQvsStringW& GetCommand() const { return m_command; }
  void SetCommand(const CQvsStringW& t) { m_command = t; }
  int GetExpAssReset() const { return m_expAssReset; }
  void SetExpAssReset(int v) { m_expAssReset = v; }
  // Refused for type 0 or an empty text.
  bool AddArguments(int type, const CQvsStringW& text);
  // Stores the text; an empty text removes the type's entry.
  void SetArguments(int type, const CQvsStringW& text);
  CQvsStringW GetArguments(int type) const;
  bool HasArguments() const { return !m_arguments.empty(); }
  Ref<FileExtension> Clone() const { return std::make_shared<FileExtension>(*this); }

 private:
  CQvsStringW m_name;
  CQvsStringW m_command;
  int m_expAssReset = 1;  // 0 keep, 1 remove all
  std::map<int, CQvsStringW> m_arguments;
};

class FileAssociation {
 public:
  const CQvsStringW& GetProgId() const { return m_progId; }
  void SetProgId(const CQvsStringW& t) { m_progId = t; }
  const CQvsStringW& GetDescription() const { return m_description; }
  void SetDescription(const CQvsStringW& t) { m_description = t; }
  const CQvsStringW& GetIconPath() const { return m_iconPath; }
  void SetIconPath(const CQvsStringW& t) { m_iconPath = t; }
  // Refuses a null handle.
  bool AddExtension(const Ref<FileExtension>& extension);
  int GetExtensionCount() const { return static_cast<int>(m_extensions.size()); }
  Ref<FileExtension> GetExtension(int index) const { return m_extensions.at(static_cast<size_t>(index)); }
  Ref<FileAssociation> Clone() const;

 private:
  CQvsStringW m_progId;
  CQvsStringW m_description;
  CQvsStringW m_iconPath;
  std::vector<Ref<FileExtension>> m_extensions;
};

struct EnvironmentVar {
  CQvsStringW name;
  CQvsStringW value;
  int type = 0;       // 0 Auto, 1 System, 2 User
  int addMode = 1;    // 0 Create, 1 Set, 2 Remove
  int placement = 2;  // 0 Append, 1 Prefix, 2 Replace
  bool repInUpgrade = true;
  int wasPresent = 0;  // 1 existed before the installation, 2 did not
  CQvsStringW oldValue;  // the value before the installation, when it existed
  Ref<EnvironmentVar> Clone() const { return std::make_shared<EnvironmentVar>(*this); }
};

// Vocabularies of the environment-variable fields (case-insensitive reading).
int EnvVarTypeFromName(const CQvsStringW& name);
CQvsStringW EnvVarTypeName(int type);
int EnvVarAddModeFromName(const CQvsStringW& name);
CQvsStringW EnvVarAddModeName(int mode);
int EnvVarPlacementFromName(const CQvsStringW& name);
CQvsStringW EnvVarPlacementName(int placement);
