// The HalWrapper class and the Enumerators table, driven from Lua against the sandbox system root.
#include <gtest/gtest.h>

#include <string>

#include "HalAccessLocal.h"
#include "HalSandbox.h"
#include "InstallerScriptHost.h"
#include "ScriptCheck.h"
#include "qvs_log.h"
#include "qvs_test_text.h"
#include "testsupport.h"
#include "utf.h"

using instlogic::InstallerScriptHost;

namespace {

// Each test hands a Lua script to a new script host; the script's check function calls wrapper
// methods, asserts on their results and returns "ok", which the C++ side compares. Run is the one
// way from a test into Lua, and hal_ is what the host is given to work on. Where an effect
// outlasts the script, as a written file or a log line does, the test also looks at it from C++.
class HalWrapperTest : public HalSandbox {
 protected:
  // Loads the script and calls its "check"; the script raises on a failed expectation.
  std::string Run(const std::string& script, const std::string& argument = {}) {
    // A new host for each call, so a script that overwrites a global such as HalOut changes
    // nothing for the next one. As a local it is gone before hal_, whose address it was given.
    InstallerScriptHost host(nullptr, &hal_, &hal_);
    return scripttest::RunCheck(host, script, argument);
  }

  HalAccessWin32 hal_;
};

// Flushes first, so that lines the logger still holds are in the returned text.
std::string LogText() {
  QvsLogFlush();
  return testsupport::ProcessLogText();
}

}  // namespace

TEST_F(HalWrapperTest, FileAndFolderMethods) {
  std::filesystem::create_directories(Work());
  // The steps build on each other, so their order matters. The size 20 counts bytes: 10 for "first
  // line", 1 for the line break and 9 for "second ä", whose last letter takes two in UTF-8. With
  // true as third argument copyFile refuses a target that exists, so the second copy fails, while
  // moveFileEx with 1 replaces a/lines.txt. getLastError follows the failed createDirectory
  // directly, as a later call could change it.
  const std::string script = R"lua(
function check(dir)
  local h = HalWrapper(HalOut)
  assert(h.createDirectoryRec(dir .. "/a/b/c"))
  assert(h.createDirectory(dir .. "/d"))
  assert(not h.createDirectory(dir .. "/missing/x"))
  local f = h.openFile(dir .. "/a/lines.txt", false)
  h.writeTextFile(f, "first line\nsecond ä")
  h.closeFile(f)
  local size, ok = h.getFileSize(dir .. "/a/lines.txt")
  assert(ok and size == 20 and math.type(size) == "integer", tostring(size))
  f = h.openFile(dir .. "/a/lines.txt", true)
  assert(h.readTextFile(f) == "first line")
  assert(h.readTextFile(f) == "second ä")
  assert(h.readTextFile(f) == "")
  h.closeFile(f)
  assert(h.copyFile(dir .. "/a/lines.txt", dir .. "/copy.txt", true))
  assert(not h.copyFile(dir .. "/a/lines.txt", dir .. "/copy.txt", true))
  assert(h.moveFile(dir .. "/copy.txt", dir .. "/moved.txt"))
  assert(h.moveFileEx(dir .. "/moved.txt", dir .. "/a/lines.txt", 1))
  local exists, isFolder = h.exists(dir .. "/a")
  assert(exists and isFolder)
  exists, isFolder = h.exists(dir .. "/a/lines.txt")
  assert(exists and not isFolder)
  assert(h.createSymbolicLink(dir .. "/link", dir .. "/a", true))
  assert(h.setFileForEveryone(dir .. "/a/lines.txt"))
  assert(h.deleteFile(dir .. "/a/lines.txt"))
  assert(not h.exists(dir .. "/a/lines.txt"))
  assert(not h.createDirectory(dir .. "/missing/y"))
  assert(math.type(h.getLastError()) == "integer" and h.getLastError() ~= 0)
  assert(h.removeDirectory(dir .. "/d"))
  assert(h.deleteTree(dir .. "/a"))
  assert(not h.exists(dir .. "/a"))
  local v1, v2, v3, v4, vok = h.getFileVersion(dir .. "/none.exe")
  assert(vok == false and v1 == 0)
  local total, free, sok = h.getStoreInformation(dir)
  assert(sok and total >= free and free > 0)
  local temp, tok = h.getTempPath()
  assert(tok and #temp > 0)
  assert(select("#", h.getSpecialFolderPath("CSIDL_NOT_THERE")) == 0)
  local appdata, aok = h.getSpecialFolderPath("CSIDL_APPDATA")
  assert(aok and #appdata > 0)
  assert(type(h.getProgramPath("")) == "string")
  assert(type(h.getPredefinedInstallPath(true)) == "string")
  assert(type(h.getInstallerPath()) == "string")
  local major, minor, sp, server, ook = h.getOSVersion()
  assert(ook and math.type(major) == "integer" and type(server) == "boolean")
  assert(type(h.is64bitOS()) == "boolean")
  local running, pok = h.checkProcessActive("no-such-program-here")
  assert(pok and not running)
  local dtype, dstatus = h.getDeviceType(true)
  assert(Enumerators[dtype] ~= nil and Enumerators[dstatus] ~= nil, dtype .. "/" .. dstatus)
  assert(h.writeIniKey(dir .. "/s.ini", "Section", "Key", "Value"))
  local code, eok = h.executeProcess("/bin/false", "")
  assert(eok and code == 1)
  assert(type(h.reconnect()) == "boolean")
  return "ok"
end)lua";
  EXPECT_EQ(Run(script, Work().string()), "ok");
  // s.ini lies beside the folder a and not in it, so deleteTree has left it for this look from
  // outside.
  EXPECT_NE(testsupport::ReadFile(Work() / "s.ini").find("Key=Value"), std::string::npos);
  // Success here means that the process ran: /bin/false ends with 1, and executeProcess still
  // reports true along with that code.
  EXPECT_NE(LogText().find("Execute process succeeded: /bin/false  @@ exit_code=1"), std::string::npos);
}

TEST_F(HalWrapperTest, RegistryMethodsAndTypeNames) {
  // regKeyIsEmpty turns from true to false once Name and Count are written. The enumeration counts
  // up from 0 and stops at the first index that fails, so with two values i = 2 ends it;
  // collecting them by name keeps the check independent of their order. The refused regOpenKey
  // calls are tested with select("#", ...) == 0, which tells no results from a returned nil or
  // false.
  const std::string script = R"lua(
function check()
  local h = HalWrapper(HalIn)
  local key, ok = h.regCreateKey("HKEY_LOCAL_MACHINE", "Software\\Scripted", "FORCE_64")
  assert(ok and type(key) == "userdata")
  assert(h.regCloseKey(key))
  assert(h.regKeyIsEmpty("HKEY_LOCAL_MACHINE", "Software\\Scripted", "FORCE_64") == true)
  assert(h.writeRegistryStringValue("HKEY_LOCAL_MACHINE", "Software\\Scripted", "FORCE_64", "Name", "Wert ä"))
  assert(h.writeRegistryDwordValue("HKEY_LOCAL_MACHINE", "Software\\Scripted", "FORCE_64", "Count", 42))
  assert(h.readRegistryStringValue("HKEY_LOCAL_MACHINE", "Software\\Scripted", "FORCE_64", "Name") == "Wert ä")
  assert(h.readRegistryDwordValue("HKEY_LOCAL_MACHINE", "Software\\Scripted", "FORCE_64", "Count") == 42)
  local empty = h.regKeyIsEmpty("HKEY_LOCAL_MACHINE", "Software\\Scripted", "FORCE_64")
  assert(empty == false)
  key, ok = h.regOpenKey("HKEY_LOCAL_MACHINE", "Software\\Scripted", "FORCE_64", "WRITE")
  assert(ok)
  local types = {}
  for i = 0, 5 do
    local name, typeName, vok = h.regEnumValues(key, i)
    if not vok then break end
    types[name] = typeName
  end
  assert(types.Name == "REG_SZ" and types.Count == "REG_DWORD")
  assert(h.regDeleteValue(key, "Count"))
  assert(h.regCloseKey(key))
  assert(h.regCreateKey("HKEY_LOCAL_MACHINE", "Software\\Scripted\\Sub", "FORCE_64"))
  key = h.regOpenKey("HKEY_LOCAL_MACHINE", "Software\\Scripted", "FORCE_64", "READ_ONLY")
  local sub, class, kok = h.regEnumKeys(key, 0)
  assert(kok and sub == "Sub", tostring(sub))
  h.regCloseKey(key)
  -- A root that is no root, or names Enumerators lacks: no values at all.
  assert(select("#", h.regOpenKey("READ_ONLY", "Software\\Scripted", "FORCE_64", "READ_ONLY")) == 0)
  assert(select("#", h.regOpenKey("HKEY_LOCAL_MACHINE", "Software\\Scripted", "SIDEWAYS", "READ_ONLY")) == 0)
  assert(h.regDeleteKey("HKEY_LOCAL_MACHINE", "Software\\Scripted\\Sub", "FORCE_64"))
  return "ok"
end)lua";
  EXPECT_EQ(Run(script), "ok");
}

TEST_F(HalWrapperTest, ClassBehaviourAndForgedObjects) {
  // Assigning to a method raises, whereas an unknown field is dropped silently and reads back as
  // nil. getTempPath gives 2 results on a working wrapper and 0 on one made from a wrong handle.
  // Calls use a dot and pass no wrapper, so temp can be kept apart from w and still follows its
  // state: 2 results before __gc, 0 after. The final collectgarbage finalises the temporary
  // wrappers while check is still running.
  const std::string script = R"lua(
function check()
  local h = HalWrapper(HalOut)
  assert(type(h.copyFile) == "function")
  local ok, err = pcall(function() h.copyFile = print end)
  assert(not ok and err:find("Trying to set the method [copyFile] of class [HalWrapper]", 1, true), err)
  h.somethingElse = 1
  assert(h.somethingElse == nil)
  assert(tostring(h):match("^HalWrapper %(.+%)$"), tostring(h))
  assert(HalWrapper(HalOut) ~= h and h == h)
  -- Only the published handles make a working wrapper.
  for _, forged in ipairs({ {}, "HalOut", 7, io.stdout, HalWrapper(HalOut) }) do
    assert(select("#", HalWrapper(forged).getTempPath()) == 0)
  end
  HalOut = nil
  assert(select("#", HalWrapper(HalOut).getTempPath()) == 0)
  -- A method kept after its wrapper was collected by hand fails cleanly.
  local w = HalWrapper(HalIn)
  local temp = w.getTempPath
  assert(select("#", temp()) == 2)
  getmetatable(w).__gc(w)
  assert(select("#", temp()) == 0)
  -- A foreign userdata given our metatable is still no wrapper.
  debug.setmetatable(io.stderr, getmetatable(w))
  assert(select("#", io.stderr.getTempPath()) == 0)
  -- Wrong argument types give no results rather than errors.
  assert(select("#", HalWrapper(HalIn).deleteFile({})) == 0)
  assert(select("#", HalWrapper(HalIn).closeFile()) == 0)
  assert(Enumerators.CSIDL_APPDATA == 26 and Enumerators.REG_QWORD == 11 and Enumerators.FORCE_64 == 2)
  collectgarbage()
  return "ok"
end)lua";
  EXPECT_EQ(Run(script), "ok");
}
