// Installer variables: names between angle brackets in package texts and project settings.
// Program variables come from the project settings, folder variables from the install target's
// system-operations object, user-defined variables from the package's definitions.
#pragma once

#include <functional>
#include <set>
#include <string>

#include "Definition.h"
#include "InstTypes.h"
#include "Platforms.h"

class ProjectSettings;

// What one expansion may draw on.
struct VariableScope {
  const ProjectSettings* settings = nullptr;
  const DefinitionList* definitions = nullptr;  // null: no user-defined variables
  // Resolves a folder variable (upper-case name) to its folder; empty: no target system.
  std::function<bool(const CQvsStringW& name, CQvsStringW* value)> resolveFolder;
  int platform = kPlatformUnknown;
};

// The expansion engine. `expanded` collects the names replaced so far (a name met twice stops
// the expansion with false); `firstPath` allows one folder or path-valued variable after the
// start of the text. On false, `result` holds the text as far as it was expanded.
bool ExpandVariablesInScope(const CQvsStringW& text, const VariableScope& scope, std::set<std::u16string>* expanded,
                            bool firstPath, CQvsStringW* result);

// Program variables only; the result's separators are normalised on success.
bool ExpandVariables(const CQvsStringW& text, const ProjectSettings& settings, CQvsStringW* result);

// Membership tests on the upper-cased name (without brackets).
bool IsProgramVariable(const CQvsStringW& name);
bool IsFolderVariable(const CQvsStringW& name);
// "TARGETDIR", "INSTALLDIR", "<TARGETDIR>", "<INSTALLDIR>" (case-insensitive).
bool IsTargetDirName(const CQvsStringW& name);
// The shell folder number (CSIDL) of a folder variable; -1 for TARGETDIR, INSTALLDIR,
// 7Q_SYSTEMCF and names that are no folder variables.
int FolderVariableCsidl(const CQvsStringW& upperName, bool allUsers);
// A resolver for folder variables that asks `specialFolder` for CSIDL numbers.
std::function<bool(const CQvsStringW&, CQvsStringW*)> MakeFolderResolver(
    bool allUsers, const CQvsStringW& installFolder, std::function<bool(int csidl, CQvsStringW* path)> specialFolder);

// Collapses each run of "/" and "\" to its first character, keeping the two separators right
// after an "https:", "http:" or "ftp:" scheme.
CQvsStringW NormalizeSeparators(const CQvsStringW& text);
