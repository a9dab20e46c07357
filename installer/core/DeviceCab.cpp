/*
 * Reads and writes a device package of text lines mixed with raw file bytes, and carries out its
 * installation and removal through HalAccessWinForDevice. Installing parses the whole package,
 * removes the applications it replaces, places the files, records them and lastly performs the
 * listed deletions. The ".unload" record links the two directions: installation writes it, and
 * RemoveApplication later reads it to learn which files to delete. Package and record paths pass
 * through DevicePath, where an empty result means the path is not used.
 */
#include "DeviceCab.h"

#include <charconv>
#include <system_error>
#include <string_view>

#include "HalAccessTargets.h"
#include "HalFileHelpers.h"
#include "WindowsCommandLine.h"
#include "qvs_fs_path.h"
#include "utf.h"

namespace {

using platform::text::U16;
using platform::text::U8;

constexpr std::string_view kMagic = "HALCYRA-DEVICE-PACKAGE 1";
constexpr char16_t kAppsKey[] = u"SOFTWARE\\Apps\\";

void AppendLine(std::vector<uint8_t>* out, std::string_view keyword, const std::string& text) {
  out->insert(out->end(), keyword.begin(), keyword.end());
  out->push_back(' ');
  out->insert(out->end(), text.begin(), text.end());
  out->push_back('\n');
}

CQvsStringW W(const std::u16string& text) { return CQvsStringW(text.c_str(), static_cast<int>(text.size())); }

std::vector<uint8_t> Utf16LeBytes(const std::u16string& text) {
  std::vector<uint8_t> bytes;
  for (const char16_t c : text) {
    // Splitting each unit by hand puts the low byte first on any host, so the mark U+FEFF is
    // stored as FF FE.
    bytes.push_back(static_cast<uint8_t>(c & 0xFF));
    bytes.push_back(static_cast<uint8_t>(c >> 8));
  }
  return bytes;
}

// The ".unload" record of the files: UTF-16LE with a mark.
std::vector<uint8_t> UnloadRecord(const std::vector<CQvsStringW>& paths) {
  std::u16string text = u"\uFEFF";
  for (const CQvsStringW& path : paths) {
    const std::u16string_view view = path.View();
    const size_t slash = view.find_last_of(u'/');
    // The path "/app/bin/a.exe" becomes "0\n /app/bin\n a.exe\n"; ParseUnloadRecord relies on
    // exactly these line breaks and leading blanks.
    text += u"0\n ";
    text += view.substr(0, slash);
    text += u"\n ";
    text += view.substr(slash + 1);
    text += u"\n";
  }
  return Utf16LeBytes(text);
}

// The application manager's setup document of the files.
std::vector<uint8_t> SetupDocument(const std::vector<CQvsStringW>& paths) {
  std::u16string text = u"<wap-provisioningdoc><characteristic type=\"FileOperation\">";
  for (const CQvsStringW& path : paths) {
    std::u16string escaped;
    for (const char16_t c : path.View()) {
      // Inside a double-quoted attribute these three characters need escaping, while ">" may stand
      // as it is.
      if (c == u'&') escaped += u"&amp;";
      else if (c == u'<') escaped += u"&lt;";
      else if (c == u'"') escaped += u"&quot;";
      else escaped += c;
    }
    text += u"<characteristic type=\"" + escaped + u"\" translation=\"install\"></characteristic>";
  }
  text += u"</characteristic></wap-provisioningdoc>";
  return Utf16LeBytes(text);
}


}  // namespace

std::vector<CQvsStringW> ParseUnloadRecord(const std::vector<uint8_t>& bytes) {
  std::u16string text;
  // Rebuilds the units from byte pairs, low byte first; an odd last byte is ignored.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) text += static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
  std::vector<CQvsStringW> files;
  size_t at = 0;
  // Searching for the start of an entry steps over the leading mark. A cut-off entry ends the
  // loop, and the files found before it are still returned.
  while ((at = text.find(u"0\n ", at)) != std::u16string::npos) {
    const size_t folderStart = at + 3;
    const size_t folderEnd = text.find(u"\n ", folderStart);
    if (folderEnd == std::u16string::npos) break;
    const size_t nameEnd = text.find(u'\n', folderEnd + 2);
    if (nameEnd == std::u16string::npos) break;
    files.push_back(qvs_fs::JoinPath(W(text.substr(folderStart, folderEnd - folderStart)),
                                     W(text.substr(folderEnd + 2, nameEnd - folderEnd - 2))));
    at = nameEnd + 1;
  }
  return files;
}

namespace {

bool RemoveApplication(HalAccessWinForDevice& device, const CQvsStringW& name) {
  // The name becomes part of both a file name and a registry key, so it is checked before either
  // is built.
  if (!qvs_fs::IsSafePathComponent(name)) return false;
  CQvsStringW windows;
  if (!device.GetSpecialFolderPath(kCsidlWindows, &windows)) return false;
  const CQvsStringW unload = qvs_fs::JoinPath(windows, name + u".unload");
  std::vector<uint8_t> record;
  // Without a readable record nothing is removed, not even the registry key.
  if (!ReadFileToBytes(device, &record, unload)) return false;
  // Only files inside the device are touched, whatever the record says.
  for (const CQvsStringW& file : ParseUnloadRecord(record)) {
    const CQvsStringW local = device.DevicePath(file);
    if (!local.IsEmpty()) device.DeleteFile(local);
  }
  device.RegDeleteKey(kHalKeyLocalMachine, CQvsStringW(kAppsKey) + name, kRegViewDefault);
  // The record goes last, so an interrupted removal can be run again. Only this deletion decides
  // the result; failures on single files or on the key are not reported.
  return device.DeleteFile(unload);
}

}  // namespace

std::vector<uint8_t> WriteDeviceCab(const DeviceCab& cab) {
  std::vector<uint8_t> out(kMagic.begin(), kMagic.end());
  out.push_back('\n');
  if (!cab.provider.empty()) AppendLine(&out, "provider", U8(cab.provider));
  if (!cab.program.empty()) AppendLine(&out, "program", U8(cab.program));
  for (const std::u16string& name : cab.unloads) AppendLine(&out, "unload", U8(name));
  for (const DeviceCabFile& file : cab.files) {
    // The byte count lets the contents hold line feeds: "file 3 /a/b.txt" and its line feed are
    // followed by 3 raw bytes, and the next keyword starts right after them with no separator.
    AppendLine(&out, "file", std::to_string(file.bytes.size()) + " " + U8(file.devicePath));
    out.insert(out.end(), file.bytes.begin(), file.bytes.end());
  }
  for (const std::u16string& path : cab.deletes) AppendLine(&out, "delete", U8(path));
  return out;
}

bool ReadDeviceCab(const std::vector<uint8_t>& bytes, DeviceCab* cab) {
  *cab = DeviceCab();
  const std::string_view data(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  size_t at = 0;
  const auto nextLine = [&](std::string_view* line) {
    const size_t end = data.find('\n', at);
    // Each line needs its closing line feed, so a package cut off inside a line is refused.
    if (end == std::string_view::npos) return false;
    *line = data.substr(at, end - at);
    at = end + 1;
    return true;
  };
  std::string_view line;
  if (!nextLine(&line) || line != kMagic) return false;
  while (at < data.size()) {
    if (!nextLine(&line)) return false;
    const size_t blank = line.find(' ');
    if (blank == std::string_view::npos) return false;
    const std::string_view keyword = line.substr(0, blank);
    const std::string_view rest = line.substr(blank + 1);
    if (keyword == "provider") cab->provider = U16(rest);
    else if (keyword == "program") cab->program = U16(rest);
    else if (keyword == "unload") cab->unloads.push_back(U16(rest));
    else if (keyword == "delete") cab->deletes.push_back(U16(rest));
    else if (keyword == "file") {
      const size_t gap = rest.find(' ');
      uint64_t size = 0;
      if (gap == std::string_view::npos) return false;
      const std::from_chars_result parsed = std::from_chars(rest.data(), rest.data() + gap, size);
      // The number must fill all the text before the blank, so "12x" is refused. Comparing the
      // size with the bytes left, instead of adding it to `at`, cannot overflow.
      if (parsed.ec != std::errc() || parsed.ptr != rest.data() + gap || size > data.size() - at) return false;
      const auto* first = bytes.data() + at;
      cab->files.push_back({U16(rest.substr(gap + 1)), std::vector<uint8_t>(first, first + size)});
      at += size;
    } else {
      // An unknown keyword refuses the package. After any failure *cab may hold the records read
      // so far, so callers use it only on true.
      return false;
    }
  }
  return true;
}

CQvsStringW GetDeviceUnloadFilePath(HalAccess& hal, const CQvsStringW& provider, const CQvsStringW& program) {
  CQvsStringW windows;
  if (!hal.GetSpecialFolderPath(kCsidlWindows, &windows)) windows = u"/windows";
  // RemoveApplication builds the same file name from "<provider> <program>", so the two must stay
  // in step.
  return qvs_fs::JoinPath(windows, provider + u" " + program + u".unload");
}

bool RunDeviceCabInstaller(HalAccessWinForDevice& device, const CQvsStringW& arguments) {
  const std::vector<std::u16string> parts = SplitWindowsCommandLine(arguments.View());
  if (parts.empty()) return false;
  // The package is the last argument; the ones before it are ignored.
  const CQvsStringW cabPath = device.DevicePath(W(parts.back()));
  std::vector<uint8_t> bytes;
  DeviceCab cab;
  // Parsing finishes before the device is changed, so a malformed package leaves it untouched.
  if (cabPath.IsEmpty() || !ReadFileToBytes(device, &bytes, cabPath) || !ReadDeviceCab(bytes, &cab)) return false;
  bool ok = true;
  // Old applications go before the new files arrive; afterwards, an old record could delete files
  // just placed. The call stands left of "&& ok" so that it runs even after an earlier failure.
  for (const std::u16string& name : cab.unloads) ok = RemoveApplication(device, W(name)) && ok;
  std::vector<CQvsStringW> placed;
  for (const DeviceCabFile& file : cab.files) {
    const CQvsStringW path = device.DevicePath(W(file.devicePath));
    const int slash = path.ReverseFind(u'/');
    // A position of 0 or less means there is no folder below the root to create, and such a file
    // is refused.
    if (path.IsEmpty() || slash <= 0 || !CreateDirectoryRecursive(device, path.Left(slash)) ||
        !WriteBytesToFile(device, file.bytes, path)) {
      // One failed file does not stop the others, but it stays out of `placed`, so the record
      // names only files that were written.
      ok = false;
      continue;
    }
    placed.push_back(path);
  }
  // Record, setup document and registry key are all named after both parts; without them the files
  // are placed but cannot be removed by name.
  if (!cab.provider.empty() && !cab.program.empty()) {
    const CQvsStringW name = W(cab.provider) + u" " + W(cab.program);
    const CQvsStringW unload = GetDeviceUnloadFilePath(device, W(cab.provider), W(cab.program));
    ok = CreateDirectoryRecursive(device, unload.Left(unload.ReverseFind(u'/'))) &&
         WriteBytesToFile(device, UnloadRecord(placed), unload) && ok;
    const CQvsStringW appMgr = qvs_fs::JoinPath(qvs_fs::JoinPath(unload.Left(unload.ReverseFind(u'/')), u"AppMgr"), name);
    ok = CreateDirectoryRecursive(device, appMgr) &&
         WriteBytesToFile(device, SetupDocument(placed), qvs_fs::JoinPath(appMgr, name + u".dll")) && ok;
    const CQvsStringW key = CQvsStringW(kAppsKey) + name;
    ok = device.WriteRegistryDwordValue(kHalKeyLocalMachine, key, kRegViewDefault, u"Instl", 1) && ok;
    if (!placed.empty()) {
      // The first file placed decides the folder: "/app/bin/a.exe" gives "/app/bin".
      const CQvsStringW first = placed.front();
      ok = device.WriteRegistryStringValue(kHalKeyLocalMachine, key, kRegViewDefault, u"InstallDir",
                                           first.Left(first.ReverseFind(u'/')), false) &&
           ok;
    }
  }
  // Runs after placing, so a path that is both a file and a deletion in the package ends up
  // deleted.
  for (const std::u16string& path : cab.deletes) {
    const CQvsStringW local = device.DevicePath(W(path));
    ok = !local.IsEmpty() && device.DeleteFile(local) && ok;
  }
  return ok;
}

bool RunDeviceUnload(HalAccessWinForDevice& device, const CQvsStringW& applicationName) {
  // The name has the form "<provider> <program>", without ".unload".
  return RemoveApplication(device, applicationName);
}
