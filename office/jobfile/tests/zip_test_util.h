// Helpers shared by the zip tests: paths as program text and the outside readers and writers.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "testsupport.h"
#include "utf.h"

namespace jobfile::ziptest {

inline std::u16string P(const std::filesystem::path& path) { return platform::text::U16(path.string()); }

inline const char* kPython = "/usr/bin/python3";

// Runs a python script with arguments; the script's output is returned, the exit code checked by the caller.
inline testsupport::ToolResult RunPython(const std::string& script, const std::vector<std::string>& args = {}) {
  std::vector<std::string> argv = {kPython, "-c", script};
  argv.insert(argv.end(), args.begin(), args.end());
  return testsupport::RunTool(argv);
}

// Writes a zip archive with python's zipfile: each pair is (entry name, content); a name ending
// in "/" is a folder entry. Names with non-ASCII characters get the UTF-8 flag, as python does.
inline bool MakePythonZip(const std::filesystem::path& archive,
                          const std::vector<std::pair<std::string, std::string>>& entries, bool stored = false) {
  std::string script =
      "import sys, zipfile\n"
      "z = zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_STORED if sys.argv[2] == '1' else zipfile.ZIP_DEFLATED)\n"
      "args = sys.argv[3:]\n"
      "for i in range(0, len(args), 2):\n"
      "    name, data = args[i], open(args[i + 1], 'rb').read()\n"
      "    info = zipfile.ZipInfo(name, (2020, 5, 17, 10, 20, 30))\n"
      "    info.compress_type = z.compression\n"
      "    if name.endswith('/'): info.external_attr = 0x10\n"
      "    z.writestr(info, data)\n"
      "z.close()\n";
  // Contents go through files: an argument is limited to 128 KiB.
  std::vector<std::string> args = {archive.string(), stored ? "1" : "0"};
  std::vector<std::filesystem::path> inputs;
  for (const auto& [name, data] : entries) {
    inputs.push_back(archive.string() + "." + std::to_string(inputs.size()) + ".in");
    testsupport::WriteFile(inputs.back(), data);
    args.push_back(name);
    args.push_back(inputs.back().string());
  }
  const bool made = RunPython(script, args).exit_code == 0;
  for (const auto& input : inputs) std::filesystem::remove(input);
  return made;
}

// Rewrites the end of a python-made archive (no archive comment) so that its directory claims
// `claimed` entries; above 0xFFFF the claim is made in a zip64 end record, as large archives do.
inline bool ClaimEntryCount(const std::filesystem::path& archive, unsigned long long claimed) {
  static const char* script =
      "import struct, sys\n"
      "data = open(sys.argv[1], 'rb').read()\n"
      "claimed = int(sys.argv[2])\n"
      "eocd = data.rindex(b'PK\\x05\\x06')\n"
      "size, offset = struct.unpack('<II', data[eocd + 12:eocd + 20])\n"
      "body = data[:eocd]\n"
      "if claimed <= 0xFFFF:\n"
      "    tail = struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, claimed, claimed, size, offset, 0)\n"
      "else:\n"
      "    tail = struct.pack('<IQHHIIQQQQ', 0x06064b50, 44, 45, 45, 0, 0, claimed, claimed, size, offset)\n"
      "    tail += struct.pack('<IIQI', 0x07064b50, 0, len(body), 1)\n"
      "    tail += struct.pack('<IHHHHIIH', 0x06054b50, 0, 0, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0)\n"
      "open(sys.argv[1], 'wb').write(body + tail)\n";
  return RunPython(script, {archive.string(), std::to_string(claimed)}).exit_code == 0;
}

}  // namespace jobfile::ziptest
