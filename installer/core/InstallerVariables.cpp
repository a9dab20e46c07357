/*
 * Replaces "<NAME>" tokens in a text with values from project settings, folders and user
 * definitions, as far as the given scope offers them. One loop takes the leftmost token, looks up
 * its name, puts the value in its place and scans again from the start, so values may contain
 * further tokens. A set of used names ends cycles, and a flag tracks whether a path may still be
 * inserted. ExpandVariables runs the loop with settings alone, and MakeFolderResolver builds the
 * folder callback that a scope can carry.
 */
#include "InstallerVariables.h"

#include "ProjectSettings.h"
#include "VersionNumber.h"

namespace {

constexpr const char16_t* kProgramVariables[] = {
    u"PROGRAMNAME",          u"PROGRAMVERSION",       u"PROGRAMVERSION_MAJOR",
    u"PROGRAMVERSION_MINOR", u"PROGRAMVERSION_PATCH", u"PROGRAMVERSION_REVISION",
};

// One table serves both the membership test and the number lookup. A row with -1 still counts as a
// folder variable, so it must be handled by name in MakeFolderResolver, or its expansion fails.
struct FolderVariable {
  const char16_t* name;
  int csidl;          // -1: not a shell folder
  int csidlPerUser;   // for the USERDEP_ names when not for all users
};

constexpr FolderVariable kFolderVariables[] = {
    {u"TARGETDIR", -1, -1},
    {u"INSTALLDIR", -1, -1},
    {u"7Q_SYSTEMCF", -1, -1},
    {u"APPDATA", 26, 26},
    {u"COMMON_APPDATA", 35, 35},
    {u"COMMON_DESKTOPDIRECTORY", 25, 25},
    {u"COMMON_DOCUMENTS", 46, 46},
    {u"COMMON_PROGRAMS", 23, 23},
    {u"DESKTOP", 0, 0},
    {u"LOCAL_APPDATA", 28, 28},
    {u"MYDOCUMENTS", 5, 5},
    {u"PROGRAM_FILES", 38, 38},
    {u"PROGRAM_FILESX86", 42, 42},
    {u"PROGRAM_FILES_COMMON", 43, 43},
    {u"PROGRAM_FILES_COMMONX86", 44, 44},
    {u"STARTMENU", 11, 11},
    {u"STARTUP", 7, 7},
    {u"SYSTEM", 37, 37},
    {u"SYSTEMX86", 41, 41},
    {u"WINDOWS", 36, 36},
    {u"USERDEP_DOCUMENTS", 46, 5},
    {u"USERDEP_PROGRAM_FILES", 38, 26},
    {u"USERDEP_PROGRAM_FILESX86", 42, 26},
    {u"USERDEP_APPDATA", 35, 26},
    {u"USERDEP_DESKTOP", 25, 0},
};

CQvsStringW Upper(const CQvsStringW& s) {
  CQvsStringW u(s);
  u.MakeUpper();
  return u;
}

// True means the name is known, even if its value is empty; false is left for names outside the
// program variables.
bool ProgramVariableValue(const CQvsStringW& name, const ProjectSettings& settings, CQvsStringW* value) {
  value->Empty();
  if (name == u"PROGRAMNAME") {
    *value = settings.FindRawValue(kSettingProgramName);
  } else if (name == u"PROGRAMVERSION") {
    *value = settings.FindRawValue(kSettingProgramVersion);
  } else if (name == u"PROGRAMVERSION_REVISION") {
    *value = VersionNumber(settings.FindRawValue(kSettingRevisionNumber)).ToString();
  } else {
    int part = -1;
    if (name == u"PROGRAMVERSION_MAJOR") part = 0;
    if (name == u"PROGRAMVERSION_MINOR") part = 1;
    if (name == u"PROGRAMVERSION_PATCH") part = 2;
    if (part < 0) return false;
    const VersionNumber version(settings.FindRawValue(kSettingProgramVersion));
    // A part the version does not have leaves the value empty: with a two-part version,
    // PROGRAMVERSION_PATCH expands to nothing.
    if (part < version.GetPartCount()) value->Format(u"%d", version.GetPart(part));
  }
  return true;
}

// The variable name that a text starts with ("<NAME...>"), upper-cased; false when the text does
// not start with a complete token.
bool LeadingVariableName(const CQvsStringW& text, CQvsStringW* name) {
  if (text.IsEmpty() || text.GetAt(0) != u'<') return false;
  const int close = text.Find(u'>');
  if (close < 0) return false;
  // For "<APPDATA/x>" the closing bracket is at 10, the inner text is "APPDATA/x" and the name is
  // "APPDATA".
  CQvsStringW inner = text.Mid(1, close - 1);
  const int slash = inner.Find(u'/');
  *name = Upper(slash < 0 ? inner : inner.Left(slash));
  return true;
}

// True when the user-defined variable's value for `platform` is empty or begins with a folder
// variable, directly or through further user-defined variables.
bool IsPathValueFor(const Definition& def, const DefinitionList& defs, int platform, int depth) {
  if (depth > 16) return false;  // a cycle of definitions
  CQvsStringW value;
  // A missing or empty value does not count against being a path, so a definition that has a value
  // for just one platform can still be path-valued.
  if (!def.Lookup(platform, &value) || value.IsEmpty()) return true;
  CQvsStringW name;
  if (!LeadingVariableName(value, &name)) return false;
  if (IsFolderVariable(name)) return true;
  // Program variables yield plain text, so a value that begins with one is no path.
  if (IsProgramVariable(name)) return false;
  const Ref<Definition> next = defs.Find(name);
  if (!next) return false;
  return IsPathValueFor(*next, defs, platform, depth + 1);
}

bool IsPathValued(const Definition& def, const DefinitionList& defs) {
  // One platform with a plain value makes the variable plain for all of them. The platform being
  // expanded plays no part, so a text is judged alike for each target.
  for (int platform : {0, 1, 2, 3, 4, 5, 6, 7, 8, 1100, 1200, 1000}) {
    if (!IsPathValueFor(def, defs, platform, 0)) return false;
  }
  return true;
}

}  // namespace

// Upper-cases the name itself, so callers may pass it in any case.
bool IsProgramVariable(const CQvsStringW& name) {
  const CQvsStringW upper = Upper(name);
  for (const char16_t* v : kProgramVariables) {
    if (upper == v) return true;
  }
  return false;
}

bool IsFolderVariable(const CQvsStringW& name) {
  const CQvsStringW upper = Upper(name);
  for (const FolderVariable& v : kFolderVariables) {
    if (upper == v.name) return true;
  }
  return false;
}

bool IsTargetDirName(const CQvsStringW& name) {
  for (const char16_t* n : {u"TARGETDIR", u"INSTALLDIR", u"<TARGETDIR>", u"<INSTALLDIR>"}) {
    if (EqualsNoCase(name, n)) return true;
  }
  return false;
}

// Compares exactly, so the name must already be upper-case. USERDEP_APPDATA gives 35 for all users
// and 26 for a single user.
int FolderVariableCsidl(const CQvsStringW& upperName, bool allUsers) {
  for (const FolderVariable& v : kFolderVariables) {
    if (upperName == v.name) return allUsers ? v.csidl : v.csidlPerUser;
  }
  return -1;
}

std::function<bool(const CQvsStringW&, CQvsStringW*)> MakeFolderResolver(
    bool allUsers, const CQvsStringW& installFolder, std::function<bool(int, CQvsStringW*)> specialFolder) {
  // Captures by value, so the resolver stays usable after the arguments are gone; a later change
  // of the install folder does not reach it.
  return [allUsers, installFolder, specialFolder](const CQvsStringW& name, CQvsStringW* value) {
    if (name == u"TARGETDIR" || name == u"INSTALLDIR") {
      *value = installFolder;
      return true;
    }
    if (name == u"7Q_SYSTEMCF") {
      *value = u"\\SystemCF";
      return true;
    }
    const int csidl = FolderVariableCsidl(name, allUsers);
    if (csidl < 0 || !specialFolder) return false;
    return specialFolder(csidl, value);
  };
}

bool ExpandVariablesInScope(const CQvsStringW& text, const VariableScope& scope, std::set<std::u16string>* expanded,
                            bool firstPath, CQvsStringW* result) {
  *result = text;
  for (;;) {
    const int start = result->Find(u'<');
    if (start < 0) return true;
    // A token at the very start may always be a path. This also lets a path-valued definition
    // work: its use clears the flag, but if its value begins with "<APPDATA>", that token now
    // stands at position 0 and sets the flag again.
    if (start == 0) firstPath = true;
    const int close = result->Find(u'>', start + 1);
    // A "<" that is never closed takes the rest of the text as its token.
    const int innerEnd = close < 0 ? result->GetLength() : close;
    const int tokenEnd = close < 0 ? result->GetLength() : close + 1;
    const CQvsStringW inner = result->Mid(start + 1, innerEnd - start - 1);
    CQvsStringW name = inner, prefix, suffix;
    const int slash1 = inner.Find(u'/');
    // A token may carry text to put around its value, as "<NAME/prefix/suffix>". With the value
    // "App", "<PROGRAMNAME/My /!>" gives "My App!". Slashes after the second one belong to the
    // suffix.
    if (slash1 >= 0) {
      name = inner.Left(slash1);
      const int slash2 = inner.Find(u'/', slash1 + 1);
      prefix = slash2 < 0 ? inner.Mid(slash1 + 1) : inner.Mid(slash1 + 1, slash2 - slash1 - 1);
      if (slash2 >= 0) suffix = inner.Mid(slash2 + 1);
    }
    name.MakeUpper();
    // The name is recorded before the lookup. Each round must use up a new name, so definitions
    // that refer to each other cannot keep the loop running.
    if (!expanded->insert(std::u16string(name.View())).second) return false;

    CQvsStringW value;
    // The order sets precedence: a built-in name wins over a user definition of the same name,
    // provided the scope has the source for it.
    if (scope.settings && IsProgramVariable(name)) {
      ProgramVariableValue(name, *scope.settings, &value);
    } else if (scope.resolveFolder && IsFolderVariable(name)) {
      // A full path in the middle of a path would make no valid result, so the expansion stops
      // here.
      if (!firstPath) return false;
      firstPath = false;
      if (!scope.resolveFolder(name, &value)) return false;
    } else if (scope.definitions) {
      const Ref<Definition> def = scope.definitions->Find(name);
      if (!def || !def->Lookup(scope.platform, &value)) return false;
      if (IsPathValued(*def, *scope.definitions)) {
        if (!firstPath) return false;
        firstPath = false;
      }
    } else {
      return false;
    }
    // Prefix and suffix vanish along with an empty value, so no stray separator text is left
    // around nothing.
    if (!value.IsEmpty() && (!prefix.IsEmpty() || !suffix.IsEmpty())) value = prefix + value + suffix;
    *result = result->Left(start) + value + result->Mid(tokenEnd);
  }
}

bool ExpandVariables(const CQvsStringW& text, const ProjectSettings& settings, CQvsStringW* result) {
  VariableScope scope;
  // Without a resolver and definitions, any name but a program variable makes the expansion fail.
  scope.settings = &settings;
  std::set<std::u16string> expanded;
  if (!ExpandVariablesInScope(text, scope, &expanded, false, result)) return false;
  *result = NormalizeSeparators(*result);
  return true;
}

CQvsStringW NormalizeSeparators(const CQvsStringW& text) {
  int keepFrom = 0;
  if (text.GetLength() > 4) {
    for (const char16_t* scheme : {u"https:", u"http:", u"ftp:"}) {
      const int n = static_cast<int>(std::char_traits<char16_t>::length(scheme));
      if (text.Left(n).CompareNoCase(scheme) == 0 && text.GetLength() >= n + 2 &&
          instpath::IsPathSeparator(text.GetAt(n)) && instpath::IsPathSeparator(text.GetAt(n + 1))) {
        keepFrom = n + 2;
        break;
      }
    }
  }
  CQvsStringW out = text.Left(keepFrom);
  for (int i = keepFrom; i < text.GetLength(); ++i) {
    const char16_t c = text.GetAt(i);
    // Looks at the previous character of the input, not of the output, so a run of any length
    // shrinks to its first separator. The test against `keepFrom` stops the scheme's own
    // separators from counting as the start of a run.
    if (instpath::IsPathSeparator(c) && i > keepFrom && instpath::IsPathSeparator(text.GetAt(i - 1))) continue;
    out += c;
  }
  return out;
}
