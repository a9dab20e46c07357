/*
 * Renders the string values of a scope's environment key as a POSIX shell script and keeps that
 * script on disk. PublishEnvironment drives it: it reads the key, renders the text, compares it
 * with the file on disk and then writes the file, removes it or leaves it alone. Empty rendered
 * text is the signal for removal, both of the script and, in the user's scope, of the profile
 * line. No state is kept between calls, so publishing again after each registry change is enough.
 */
#include "EnvironmentFile.h"

#include <unistd.h>

#include "EnvironmentStep.h"
#include "InstallLogLines.h"
#include "atomic_file.h"
#include "files.h"
#include "folder_handle.h"
#include "paths.h"
#include "utf.h"

namespace instlogic {

namespace {

// KeepProfileHook recognises its line by finding this text anywhere in it, so with a changed
// marker it would no longer find lines already written. It starts with "#", which makes it a
// comment to the shell.
constexpr char kHookMarker[] = "# halcyra environment";
constexpr int kPublicFileMode = 0644;  // read by every login shell, written by its owner only

// Accepted names are pasted unquoted into "export NAME=" and "${NAME}", so only ASCII letters,
// digits and "_" pass, with no digit in front.
bool IsShellName(const std::u16string& name) {
  if (name.empty() || (name[0] >= u'0' && name[0] <= u'9')) return false;
  for (char16_t c : name) {
    if (!(c == u'_' || (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9'))) return false;
  }
  return true;
}

// One literal part in single quotes.
std::string SingleQuoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    // A single-quoted shell string cannot contain its own quote, so the string is closed, an
    // escaped quote added and the string reopened: it's becomes 'it'\''s'.
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

// A value as shell words: literal parts quoted, "%NAME%" references of expandable values as
// "${NAME}".
std::string ShellValue(const std::u16string& value, bool expandable) {
  std::string out;
  std::u16string literal;
  const auto flush = [&] {
    if (!literal.empty()) out += SingleQuoted(platform::text::Utf16ToUtf8(literal));
    literal.clear();
  };
  // The pieces are written without spaces between them, so the shell joins them into one word:
  // "/opt/a:%HOME%/bin" gives '/opt/a:'"${HOME}"'/bin'.
  for (size_t i = 0; i < value.size(); ++i) {
    if (expandable && value[i] == u'%') {
      const size_t end = value.find(u'%', i + 1);
      // A "%" that opens no valid name stays literal and the scan moves on by one character, so
      // the "%" that ended the failed attempt can still open a reference: "%A b%HOME%" gives '%A
      // b'"${HOME}".
      if (end != std::u16string::npos && IsShellName(value.substr(i + 1, end - i - 1))) {
        flush();
        out += "\"${" + platform::text::Utf16ToUtf8(value.substr(i + 1, end - i - 1)) + "}\"";
        i = end;
        continue;
      }
    }
    literal += value[i];
  }
  flush();
  return out.empty() ? "''" : out;
}

std::string ReadWholeFile(const std::string& path, bool* exists) {
  namespace files = platform::files;
  files::OpenResult opened = files::OpenFile(path, files::kGenericRead, files::kShareAll, files::Disposition::kOpenExisting);
  *exists = static_cast<bool>(opened);
  std::string text;
  if (!opened) return text;
  char buffer[4096];
  for (;;) {
    size_t got = 0;
    if (opened.file.Read(buffer, sizeof buffer, &got) != 0 || got == 0) break;
    text.append(buffer, got);
  }
  return text;
}

bool WritePublicFile(const std::string& path, const std::string& text) {
  const size_t slash = path.rfind('/');
  if (slash != std::string::npos) platform::files::CreateFolderPath(path.substr(0, slash), 0755);
  platform::files::AtomicWriteOptions options;
  options.mode = kPublicFileMode;
  platform::files::AtomicFileWriter writer;
  // The steps stop at the first failure, and the target path gets the new text only through
  // Commit. A folder that could not be created above shows up here as a failed Create.
  if (writer.Create(std::string_view(path), options) != 0 || writer.Append(text) != 0 || writer.Commit() != 0) {
    WriteInstallLogBanner(u"Failed writing " + CQvsStringW(platform::text::Utf8ToUtf16(path)) + u" (" +
                          CQvsStringW(platform::text::Utf8ToUtf16(writer.FailedStep())) + u")");
    return false;
  }
  return true;
}

// Adds or takes out the marked line of ~/.profile; the rest of the file stays as it was.
bool KeepProfileHook(bool wanted) {
  const std::string profile = platform::paths::HomeFolder() + "/.profile";
  bool exists = false;
  const std::string text = ReadWholeFile(profile, &exists);
  std::string kept;
  bool present = false;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // The newline stays with its line, so the kept lines join up again byte for byte; a last line
    // without one ends at the end of the text.
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string line = text.substr(start, end - start);
    if (line.find(kHookMarker) != std::string::npos) present = true;
    else kept += line;
    start = end;
  }
  if (present == wanted) return true;
  if (!wanted) {
    // A file that held nothing but the line was made for it.
    if (kept.empty()) return platform::files::DeleteFile(profile) == 0;
    return WritePublicFile(profile, kept);
  }
  // Without this newline the hook would be glued to an unterminated last line and change that
  // command.
  if (!kept.empty() && kept.back() != '\n') kept += '\n';
  return WritePublicFile(profile, kept + ProfileHookLine() + "\n");
}

}  // namespace

std::string RenderEnvironmentScript(const std::vector<EnvironmentEntry>& entries) {
  std::string out;
  for (const EnvironmentEntry& e : entries) {
    const std::u16string name(e.name.View());
    if (!IsShellName(name)) {
      WriteInstallLogLine(u"The environment variable " + e.name + u" has no name a shell can set");
      continue;
    }
    const std::string shellName = platform::text::Utf16ToUtf8(name);
    if (e.name.CompareNoCase(u"PATH") == 0) {
      // List items after the inherited PATH, ":" between them.
      std::u16string items(e.value.View());
      for (char16_t& c : items) {
        if (c == u';') c = u':';
      }
      // The name is written as PATH whatever its case in the registry. "${PATH:+${PATH}:}" yields
      // nothing when PATH is unset or empty, which avoids a leading ":"; shells read an empty item
      // as the current folder.
      out += "export PATH=\"${PATH:+${PATH}:}\"" + ShellValue(items, true) + "\n";
    } else {
      out += "export " + shellName + "=" + ShellValue(std::u16string(e.value.View()), e.expandable) + "\n";
    }
  }
  // The header is added only to real content, because PublishEnvironment takes empty text to mean
  // that no file is wanted.
  if (out.empty()) return out;
  return "# Environment of the Halcyra programs; written by their installer.\n" + out;
}

std::vector<EnvironmentEntry> ReadEnvironmentKey(HalAccess& hal, int scope) {
  std::vector<EnvironmentEntry> entries;
  HalKey key = 0;
  if (!hal.RegOpenKey(EnvironmentRoot(scope), EnvironmentKey(scope), kRegViewDefault, kRegModeReadOnly, &key)) return entries;
  CQvsStringW name;
  uint32_t type = 0;
  // The index counts the registry's values, so it also advances past those of other types that are
  // skipped.
  for (uint32_t i = 0; hal.RegEnumValues(key, i, &name, &type); ++i) {
    if (type != kRegSz && type != kRegExpandSz) continue;
    EnvironmentEntry entry;
    entry.name = name;
    entry.expandable = type == kRegExpandSz;
    if (hal.ReadRegistryStringValue(EnvironmentRoot(scope), EnvironmentKey(scope), kRegViewDefault, name, &entry.value)) {
      entries.push_back(entry);
    }
  }
  hal.RegCloseKey(key);
  return entries;
}

std::string EnvironmentScriptPath(int scope) {
  if (scope == kScopeMachine) return platform::paths::SystemRoot() + "/profile.d/halcyra-environment.sh";
  return platform::paths::XdgBaseFolder(platform::paths::XdgBase::kConfig) + "/halcyra/environment.sh";
}

std::string ProfileHookLine() {
  const std::string script = EnvironmentScriptPath(kScopeUser);
  const std::string quoted = SingleQuoted(script);
  // The -r test keeps a login shell from reporting an error when the script is not there.
  return "[ -r " + quoted + " ] && . " + quoted + "  " + kHookMarker;
}

bool PublishEnvironment(HalAccess& hal, int scope) {
  const std::string text = RenderEnvironmentScript(ReadEnvironmentKey(hal, scope));
  const std::string path = EnvironmentScriptPath(scope);
  bool ok = true;
  bool exists = false;
  const std::string current = ReadWholeFile(path, &exists);
  if (text.empty()) {
    if (exists && ::unlink(path.c_str()) == 0 && scope == kScopeUser) {
      // The folder made for the file goes with it when nothing else is in it.
      ::rmdir(path.substr(0, path.rfind('/')).c_str());
    }
  } else if (!exists || current != text) {
    ok = WritePublicFile(path, text);
  }
  // KeepProfileHook stands before "&& ok" so that it runs even when writing the script failed.
  if (scope == kScopeUser) ok = KeepProfileHook(!text.empty()) && ok;
  return ok;
}

}  // namespace instlogic
