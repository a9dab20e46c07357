// Test support: runs a script's "check" with one text argument in a host and answers its first
// result, or "load: <message>" / "call: <message>" when the script failed.
#pragma once

#include <string>
#include <vector>

#include "ScriptHost.h"
#include "utf.h"

namespace scripttest {

inline std::string RunCheck(instlogic::ScriptHost& host, const std::string& script, const std::string& argument) {
  const auto wide = [](const std::string& s) { return CQvsStringW(std::u16string_view(platform::text::U16(s))); };
  const auto narrow = [](const CQvsStringW& s) { return platform::text::U8(s.View()); };
  if (!host.LoadScriptText(wide(script))) return "load: " + narrow(host.GetErrorMessage());
  std::vector<CQvsStringW> results;
  if (!instlogic::CallScriptFunction(host, u"check", {wide(argument)}, 1, &results)) return "call: " + narrow(host.GetErrorMessage());
  return results.empty() ? std::string() : narrow(results[0]);
}

}  // namespace scripttest
