/*
 * Turns file association records into freedesktop.org files: a MIME package and a desktop entry
 * for each extension. Writing and removing both derive the file names from the ProgId and the
 * extension, so removal finds the files without a stored list. The MIME type is derived the same
 * way and ties the two files together. Neither step rebuilds the databases;
 * RefreshAssociationDatabases has to be called after the files have changed.
 */
#include "FileAssociations.h"

#include <unistd.h>

#include <cctype>

#include "ByteStream.h"
#include "DesktopEntryText.h"
#include "FeatureRecordsXml.h"
#include "InstallLogLines.h"
#include "WindowsCommandLine.h"
#include "XmlWriter.h"
#include "files.h"
#include "folder_handle.h"
#include "paths.h"
#include "process.h"
#include "utf.h"

namespace instlogic {

namespace {

using hal_desktop::EscapeValue;
using hal_desktop::QuoteExecArgument;

std::string U8(const CQvsStringW& text) { return platform::text::Utf16ToUtf8(text.View()); }

// Lower case; empty when a character is not allowed in a MIME sub-type or desktop file id.
std::string SafePart(const CQvsStringW& text) {
  std::string out;
  for (const char c : U8(text)) {
    // The character functions are undefined for negative values, which a plain char can hold for
    // the bytes of a non-ASCII character.
    const unsigned char u = static_cast<unsigned char>(c);
    // One bad character rejects the whole text instead of being dropped, so two different names
    // cannot shrink to the same part.
    if (!(std::isalnum(u) || c == '_' || c == '-' || c == '+' || c == '.')) return std::string();
    out += static_cast<char>(std::tolower(u));
  }
  return out;
}

// Drops the leading dot: ".TXT" and "txt" both give "txt", while an empty name becomes "." and
// gives an empty part, which callers take as unusable.
std::string ExtensionPart(const CQvsStringW& extension) {
  const CQvsStringW dotted = DottedExtension(extension);
  return dotted.GetLength() > 1 ? SafePart(dotted.Mid(1)) : std::string();
}

// The Exec value: the program, then the arguments with "%1" as the file.
std::string ExecLine(const std::string& program, const CQvsStringW& arguments) {
  std::string line = QuoteExecArgument(program);
  bool file = false;
  // The arguments text is split as the program would have split it on its command line.
  const std::vector<std::u16string> parts = SplitWindowsCommandLine(u"x " + std::u16string(arguments.View()));
  // Starts at 1 because the "x" put in front stands in for the program name, which the splitter
  // expects first.
  for (size_t i = 1; i < parts.size(); ++i) {
    // The file code is added without quotes, since the Desktop Entry format does not allow field
    // codes inside a quoted argument. For example, the arguments /open "%1" become the quoted
    // /open followed by %f.
    if (parts[i] == u"%1" || parts[i] == u"%L" || parts[i] == u"%l") {
      line += " %f";
      file = true;
    } else {
      line += " " + QuoteExecArgument(platform::text::Utf16ToUtf8(parts[i]));
    }
  }
  if (!file) line += " %f";
  return line;
}

CQvsStringW W(const std::string& text) { return CQvsStringW(platform::text::Utf8ToUtf16(text)); }

// With a journal, the folder and the file's earlier state are recorded before anything changes,
// and a failure to record stops the write. The path must contain a slash, as the part before the
// last one is taken as the folder.
bool WriteFileNoFollow(const std::string& path, const std::string& bytes, InstallJournal* journal) {
  const size_t slash = path.rfind('/');
  if (journal && (!journal->CreateFolder(W(path.substr(0, slash)), kSideLocal) || !journal->SaveBeforeWrite(W(path), kSideLocal))) {
    return false;
  }
  if (platform::files::CreateFolderPath(path.substr(0, slash), 0755) != 0) return false;
  return platform::files::WriteFileAtomically(path, bytes) == 0;
}

// The outcome is not reported, so a file that cannot be deleted does not keep the remaining ones
// from being tried.
void DeleteAssociationFile(const std::string& path, InstallJournal* journal) {
  if (journal) journal->RemoveFile(W(path), kSideLocal);
  else platform::files::DeleteFile(path);
}

// Waits without a time limit until the tool ends. Its output is discarded and its exit code is not
// looked at; a tool that does not start is only logged, so associations can be written on systems
// without it.
void RunTool(const std::vector<std::u16string>& argv) {
  namespace proc = platform::process;
  proc::Process process;
  proc::StartOptions options;
  options.std_out = proc::StdStream::Null();
  options.std_err = proc::StdStream::Null();
  if (proc::StartProcess(argv, options, &process) != 0) {
    WriteInstallLogLine(u"Not run (not installed?): " + CQvsStringW(argv.front()));
    return;
  }
  process.Wait(proc::kInfinite);
}

}  // namespace

std::string AssociationDataFolder(bool machine) {
  return machine ? platform::paths::SystemRoot() : platform::paths::XdgBaseFolder(platform::paths::XdgBase::kData);
}

CQvsStringW DottedExtension(const CQvsStringW& name) {
  if (!name.IsEmpty() && name.GetAt(0) == u'.') return name;
  return u"." + name;
}

// For example, the ProgId "My.Doc" with ".TXT" gives "application/x-my.doc-txt".
std::string AssociationMimeType(const CQvsStringW& progId, const CQvsStringW& extension) {
  const std::string id = SafePart(progId), ext = ExtensionPart(extension);
  if (id.empty() || ext.empty()) return std::string();
  return "application/x-" + id + "-" + ext;
}

// Must keep giving the same stem for the same names, because removal rebuilds the file paths from
// it. "My.Doc" with ".TXT" gives "halcyra-my.doc-txt".
std::string AssociationFileStem(const CQvsStringW& progId, const CQvsStringW& extension) {
  const std::string id = SafePart(progId), ext = ExtensionPart(extension);
  if (id.empty() || ext.empty()) return std::string();
  return "halcyra-" + id + "-" + ext;
}

// Keys of the main group go to the entry at once, while action groups are collected apart and
// joined on at the end. A key written after an action's header would belong to that action.
std::string DesktopEntryForExtension(const FileAssociation& association, const FileExtension& extension,
                                     const std::string& program, const std::string& icon) {
  const CQvsStringW name = association.GetDescription().IsEmpty() ? association.GetProgId() : association.GetDescription();
  std::string entry = "[Desktop Entry]\nType=Application\n";
  entry += "Name=" + EscapeValue(U8(name)) + "\n";
  // The open verb is the entry's own command; the other verbs are its actions.
  std::string actions, sections;
  bool haveOpen = false;
  for (int type = 0; type < 8; ++type) {
    const CQvsStringW arguments = extension.GetArguments(type);
    if (arguments.IsEmpty()) continue;
    const std::string verb = U8(FileActionTypeName(type));
    if (verb == "open") {
      // A group may hold the key Exec only once, so the first open command wins.
      if (haveOpen) continue;
      haveOpen = true;
      // Two layers of escaping are needed: ExecLine quotes the single arguments, then EscapeValue
      // escapes the finished line as a desktop entry string.
      entry += "Exec=" + EscapeValue(ExecLine(program, arguments)) + "\n";
      continue;
    }
    if (actions.find(verb + ";") != std::string::npos) continue;
    actions += verb + ";";
    sections += "\n[Desktop Action " + verb + "]\nName=" + verb + "\nExec=" + EscapeValue(ExecLine(program, arguments)) + "\n";
  }
  // Without an open verb the entry still needs a command, so the program is started with just the
  // file.
  if (!haveOpen) entry += "Exec=" + EscapeValue(ExecLine(program, CQvsStringW())) + "\n";
  // Has to be the same type that MimePackageForExtension declares, or the desktop would not
  // connect the glob with this program.
  entry += "MimeType=" + AssociationMimeType(association.GetProgId(), extension.GetName()) + ";\n";
  // NoDisplay keeps the entry out of the menus while it can still serve as a handler for the type.
  entry += "NoDisplay=true\nTerminal=false\n";
  if (!icon.empty()) entry += "Icon=" + EscapeValue(icon) + "\n";
  if (!actions.empty()) entry += "Actions=" + actions + "\n";
  return entry + sections;
}

std::vector<uint8_t> MimePackageForExtension(const FileAssociation& association, const CQvsStringW& extension) {
  std::vector<uint8_t> bytes;
  VectorByteStream stream(bytes);
  XmlWriter writer(stream, false);
  writer.StartElement("mime-info");
  writer.WriteAttribute("xmlns", "http://www.freedesktop.org/standards/shared-mime-info");
  writer.StartElement("mime-type");
  writer.WriteAttribute("type", AssociationMimeType(association.GetProgId(), extension).c_str());
  if (!association.GetDescription().IsEmpty()) writer.WriteElement("comment", association.GetDescription());
  writer.StartElement("glob");
  writer.WriteAttribute("pattern", ("*." + ExtensionPart(extension)).c_str());
  writer.EndElement("glob");
  writer.EndElement("mime-type");
  writer.EndElement("mime-info");
  // Has to come before the return, so that whatever the writer still holds reaches the vector.
  writer.Flush();
  return bytes;
}

bool WriteFileAssociation(const FileAssociation& association, bool machine, const ItemPathResolver& resolve,
                          InstallJournal* journal) {
  const std::string data = AssociationDataFolder(machine);
  CQvsStringW icon;
  // An icon that cannot be resolved is no reason to give up the association; the entry is then
  // written without an Icon key.
  if (!association.GetIconPath().IsEmpty() && !resolve(association.GetIconPath(), &icon)) icon.Empty();
  bool any = false;
  for (int i = 0; i < association.GetExtensionCount(); ++i) {
    const FileExtension& extension = *association.GetExtension(i);
    const std::string stem = AssociationFileStem(association.GetProgId(), extension.GetName());
    if (stem.empty()) {
      WriteInstallLogBanner(u"Skipped the file association " + association.GetProgId() + u" " + extension.GetName() +
                            u": the name holds characters a MIME type cannot");
      continue;
    }
    CQvsStringW program;
    // A record without a usable program is passed over without a log line and does not count as
    // written.
    if (extension.GetCommand().IsEmpty() || !resolve(extension.GetCommand(), &program) || program.IsEmpty()) continue;
    const std::vector<uint8_t> mime = MimePackageForExtension(association, extension.GetName());
    const std::string entry = DesktopEntryForExtension(association, extension, platform::paths::ToPosixPath(program.View()),
                                                       icon.IsEmpty() ? std::string() : platform::paths::ToPosixPath(icon.View()));
    // The desktop entry is written only once the MIME package is in place. A failure moves on to
    // the next extension, and the result stays true if another one succeeded.
    if (!WriteFileNoFollow(data + "/mime/packages/" + stem + ".xml", std::string(mime.begin(), mime.end()), journal) ||
        !WriteFileNoFollow(data + "/applications/" + stem + ".desktop", entry, journal)) {
      WriteInstallLogBanner(u"Failed writing the file association " + association.GetProgId() + u" " + extension.GetName());
      continue;
    }
    any = true;
  }
  return any;
}

// Needs the same ProgId, extensions and machine flag as the writing call, since the paths are
// worked out again from them.
void RemoveFileAssociation(const FileAssociation& association, bool machine, InstallJournal* journal) {
  const std::string data = AssociationDataFolder(machine);
  for (int i = 0; i < association.GetExtensionCount(); ++i) {
    const std::string stem = AssociationFileStem(association.GetProgId(), association.GetExtension(i)->GetName());
    if (stem.empty()) continue;
    DeleteAssociationFile(data + "/mime/packages/" + stem + ".xml", journal);
    DeleteAssociationFile(data + "/applications/" + stem + ".desktop", journal);
  }
}

void RefreshAssociationDatabases(bool machine) {
  const std::string data = AssociationDataFolder(machine);
  // update-mime-database expects a "packages" folder below the one it is given, so it is created
  // even when no association was written.
  platform::files::CreateFolderPath(data + "/mime/packages", 0755);
  RunTool({u"update-mime-database", platform::text::Utf8ToUtf16(data + "/mime")});
  if (::access((data + "/applications").c_str(), F_OK) == 0) {
    RunTool({u"update-desktop-database", platform::text::Utf8ToUtf16(data + "/applications")});
  }
}

}  // namespace instlogic
