// The environment variables of the registry's environment keys, published for login shells.
//
// The registry keys stay the record of what is set (their values use ";" between list items
// and "%NAME%" references, as packages write them). After each change the scope's key is
// rendered as a POSIX shell file that a login shell sources:
// - the machine's: "profile.d/halcyra-environment.sh" below the system root (the system's
//   /etc/profile.d links to it);
// - the user's: "halcyra/environment.sh" in the user's configuration folder, sourced by one
//   marked line that is added to ~/.profile (and taken out again when no variable is left).
// In the file, "%NAME%" of an expandable value becomes "${NAME}", and PATH items are joined with
// ":" after the inherited PATH. A name that is no shell identifier is left out (and logged).
#pragma once

#include <string>
#include <vector>

#include "HalAccess.h"

namespace instlogic {

struct EnvironmentEntry {
  CQvsStringW name;
  CQvsStringW value;
  bool expandable = false;
};

// The shell text for these variables (UTF-8); empty for none.
std::string RenderEnvironmentScript(const std::vector<EnvironmentEntry>& entries);

// The variables of a scope's key (see EnvironmentStep.h), in the order the registry lists them.
std::vector<EnvironmentEntry> ReadEnvironmentKey(HalAccess& hal, int scope);

// The published file of a scope, and the line of ~/.profile that reads the user's file.
std::string EnvironmentScriptPath(int scope);
std::string ProfileHookLine();

// Writes the scope's file from its key (removes it when the key holds nothing; a file that
// already says it is left alone) and keeps the ~/.profile line in step for the user's scope; a
// ~/.profile that held nothing but the line goes with it. False when a file could not be written.
bool PublishEnvironment(HalAccess& hal, int scope);

}  // namespace instlogic
