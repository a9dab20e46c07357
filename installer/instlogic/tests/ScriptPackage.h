// Test support: an installer package whose run carries out scripts - custom actions at several
// trigger points (a Lua script, a program with parameters, a feature script), and a
// redistributable whose "Check.lua" and "setup.lua" look at and leave marker files. Every script
// writes into `markers`, so a test can see what ran, in which order.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace testpackage {

struct ScriptPackageOptions {
  std::filesystem::path markers;     // the folder the scripts write into
  std::string setupResult = "0";     // what the redistributable's "setup" returns
  bool failingProgram = false;       // the program action exits with 3
  bool withRedistPayload = true;     // the archive holds "ExtraData_Redist_VCRT"
  // Without the archive entry: the payload is offered for download from this address (the
  // project's RedistributablesPrimaryUrl), written into `servedFolder` under its download name.
  std::string redistUrl;
  std::filesystem::path servedFolder;
  // More script actions: at the trigger point (first), each appends its line (second).
  std::vector<std::pair<std::string, std::string>> tracedTriggers;
  // When not empty: the package's licence (for the language 0) with this text, "ExtraData/EULA/Terms".
  std::string eulaText;
};

// Lines the scripts append to `markers`/"trace": "begin", "ask <button>" (a message box),
// "tool one|two words", "feature", "exit", "setup <folder>"; "check <0|1>" for each check;
// "farewell" from the feature's script at its uninstallation. The redistributable is present once
// `markers`/"vcrt-installed" exists.
bool WriteScriptPackage(const std::filesystem::path& file, const ScriptPackageOptions& options);

}  // namespace testpackage
