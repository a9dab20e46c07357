// What the installed product looks like to a test: the features and files the installed-product
// log records (read with python3's XML parser), the uninstall entry and the commands it stores.
#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "InstallerSandbox.h"

namespace installertest {

// "Feature|path relative to `target`" for every file the log records; the product's version as
// "version:<text>".
std::set<std::string> LoggedFiles(const std::filesystem::path& log, const std::filesystem::path& target);

// The values of the product's uninstall entry in the machine hive.
std::map<std::string, std::string> UninstallEntry(const InstallerSandbox& box);

// The command the uninstall entry stores under `value` ("UninstallString", "ModifyPath"), split as
// Windows splits a command line, ready for InstallerSandbox::Run ("--program" and the program
// first). Empty when there is none.
std::vector<std::string> StoredCommand(const InstallerSandbox& box, const char* value);

// Every path below the sandbox that ends in a sibling suffix of the installer (".hcy-...").
std::vector<std::string> LeftSiblings(const InstallerSandbox& box);

}  // namespace installertest
