// The Lua class "HalWrapper" and the constants table "Enumerators".
//
// Lua raises errors with longjmp: no C++ object with a destructor may be alive when a function
// here calls into Lua in a way that can raise. Method bodies therefore convert their arguments,
// call the system-access object, let every C++ object go, and only then push results.
#include <lua.hpp>

#include <cstring>
#include <string>

#include "HalAccess.h"
#include "HalFileHelpers.h"
#include "InstallLogLines.h"
#include "ScriptApiContext.h"
#include "ScriptLuaValues.h"
#include "utf.h"

namespace instlogic {
namespace {

// The same name is the metatable's registry key, the global constructor scripts call, and the
// class name in error and tostring texts.
constexpr const char* kClassName = "HalWrapper";
// Method numbers start above zero so that MethodNumber can return 0 for "not a method". copyFile
// is 0x100, moveFile 0x101 and setFileForEveryone, at position 43, is 0x12B; CallMethod subtracts
// the base again.
constexpr int kFirstMethod = 0x100;

// A name's position here is its case number in RunMethod, so the order of the two must match. A
// new method goes at the end with a new case; inserting one in the middle would shift every later
// name onto the wrong case.
constexpr const char* kMethodNames[] = {
    "copyFile", "moveFile", "moveFileEx", "deleteFile", "getFileSize", "getFileVersion", "createDirectory",
    "createDirectoryRec", "removeDirectory", "deleteTree", "createSymbolicLink", "executeProcess",
    "checkProcessActive", "getStoreInformation", "getDeviceType", "getOSVersion", "is64bitOS",
    "getSpecialFolderPath", "getTempPath", "getProgramPath", "getPredefinedInstallPath", "getInstallerPath",
    "getLastError", "exists", "regCreateKey", "regOpenKey", "regKeyIsEmpty", "regEnumKeys", "regEnumValues",
    "regDeleteKey", "regDeleteValue", "regCloseKey", "reboot", "reconnect", "readRegistryStringValue",
    "readRegistryDwordValue", "writeRegistryStringValue", "writeRegistryDwordValue", "writeIniKey", "openFile",
    "closeFile", "writeTextFile", "readTextFile", "setFileForEveryone"};
constexpr int kMethodCount = static_cast<int>(sizeof kMethodNames / sizeof kMethodNames[0]);

struct Constant {
  const char* name;
  int value;
};

// Read in both directions: scripts see these names in "Enumerators", and getDeviceType turns the
// system's number back into the name. Values must therefore stay unique within the table.
constexpr Constant kDeviceTypes[] = {
    {"NONE", 0}, {"INVALID_DEVICE", 1}, {"VALID_DEVICE", 2}, {"CONTROLLER_3", 3}, {"CONTROLLER_4", 4},
    {"CONTROLLER_5", 5}, {"CONTROLLER_6", 6}, {"CONTROLLER_7", 7}, {"CONTROLLER_8", 8}, {"CONTROLLER_9", 9},
    {"CONTROLLER_10", 10}, {"CONTROLLER_11", 11}, {"CONTROLLER_12", 12}, {"CONTROLLER_13", 13},
    {"CONTROLLER_14", 14}, {"CONTROLLER_15", 15}, {"CONTROLLER_16", 16}, {"CONTROLLER_17", 17},
    {"GENERIC_WIN_MOBILE6", 18}, {"CONTROLLER_19", 19}, {"CONTROLLER_20", 20}, {"WIN32", 21}, {"WIN64", 22},
    {"TABLET_CONTROLLER", kDeviceTypeTabletController}, {"CONTROLLER_24", 24}, {"EMULATED", 25},
    {"CONTROLLER_26", 26}};

constexpr Constant kDeviceStatus[] = {{"DEVICE_CONNECTED", 0}, {"DEVICE_NOT_FOUND", 1}, {"ACCESS_DENIED", 2}};

// Types without an entry, such as 5, are reported to scripts as an empty name.
constexpr Constant kRegistryTypes[] = {{"REG_NONE", 0}, {"REG_SZ", 1}, {"REG_EXPAND_SZ", 2}, {"REG_BINARY", 3},
                                       {"REG_DWORD", 4}, {"REG_LINK", 6}, {"REG_MULTI_SZ", 7}, {"REG_QWORD", 11}};

// Only looked up from name to number. Numbers repeat across the groups (READ_ONLY, DEFAULT and
// CSIDL_DESKTOP are all 0) and even within one (CSIDL_PERSONAL and CSIDL_MYDOCUMENTS are both 5),
// so NameOf could not tell these apart.
constexpr Constant kOtherConstants[] = {
    {"READ_ONLY", 0}, {"WRITE", 1}, {"DEFAULT", 0}, {"FORCE_32", 1}, {"FORCE_64", 2},
    {"HKEY_CLASSES_ROOT", 1}, {"HKEY_CURRENT_USER", 2}, {"HKEY_LOCAL_MACHINE", 3}, {"HKEY_USERS", 4},
    {"CSIDL_DESKTOP", 0}, {"CSIDL_INTERNET", 1}, {"CSIDL_PROGRAMS", 2}, {"CSIDL_CONTROLS", 3},
    {"CSIDL_PRINTERS", 4}, {"CSIDL_PERSONAL", 5}, {"CSIDL_MYDOCUMENTS", 5}, {"CSIDL_FAVORITES", 6},
    {"CSIDL_STARTUP", 7}, {"CSIDL_RECENT", 8}, {"CSIDL_SENDTO", 9}, {"CSIDL_BITBUCKET", 10},
    {"CSIDL_STARTMENU", 11}, {"CSIDL_MYMUSIC", 13}, {"CSIDL_MYVIDEO", 14}, {"CSIDL_DESKTOPDIRECTORY", 16},
    {"CSIDL_DRIVES", 17}, {"CSIDL_NETWORK", 18}, {"CSIDL_NETHOOD", 19}, {"CSIDL_FONTS", 20},
    {"CSIDL_TEMPLATES", 21}, {"CSIDL_COMMON_STARTMENU", 22}, {"CSIDL_COMMON_PROGRAMS", 23},
    {"CSIDL_COMMON_STARTUP", 24}, {"CSIDL_COMMON_DESKTOPDIRECTORY", 25}, {"CSIDL_APPDATA", 26},
    {"CSIDL_PRINTHOOD", 27}, {"CSIDL_LOCAL_APPDATA", 28}, {"CSIDL_ALTSTARTUP", 29},
    {"CSIDL_COMMON_ALTSTARTUP", 30}, {"CSIDL_COMMON_FAVORITES", 31}, {"CSIDL_INTERNET_CACHE", 32},
    {"CSIDL_COOKIES", 33}, {"CSIDL_HISTORY", 34}, {"CSIDL_COMMON_APPDATA", 35}, {"CSIDL_WINDOWS", 36},
    {"CSIDL_SYSTEM", 37}, {"CSIDL_PROGRAM_FILES", 38}, {"CSIDL_MYPICTURES", 39}, {"CSIDL_PROFILE", 40},
    {"CSIDL_SYSTEMX86", 41}, {"CSIDL_PROGRAM_FILESX86", 42}, {"CSIDL_PROGRAM_FILES_COMMON", 43},
    {"CSIDL_PROGRAM_FILES_COMMONX86", 44}, {"CSIDL_COMMON_TEMPLATES", 45}, {"CSIDL_COMMON_DOCUMENTS", 46},
    {"CSIDL_COMMON_ADMINTOOLS", 47}, {"CSIDL_ADMINTOOLS", 48}, {"CSIDL_CONNECTIONS", 49},
    {"CSIDL_COMMON_MUSIC", 53}, {"CSIDL_COMMON_PICTURES", 54}, {"CSIDL_COMMON_VIDEO", 55},
    {"CSIDL_RESOURCES", 56}, {"CSIDL_RESOURCES_LOCALIZED", 57}, {"CSIDL_COMMON_OEM_LINKS", 58},
    {"CSIDL_CDBURN_AREA", 59}, {"CSIDL_COMPUTERSNEARME", 61}};

template <size_t N>
const char* NameOf(const Constant (&table)[N], int value) {
  for (const Constant& c : table)
    if (c.value == value) return c.name;
  // An unknown value gives an empty string rather than null, so callers can pass the result on
  // without a test.
  return "";
}

// The system-access object of a live wrapper, or null for an empty, foreign or collected one.
HalAccess* WrapperTarget(lua_State* state, int index) {
  ScriptApiContext* context = GetScriptApiContext(state);
  // The type and the exact size are checked before the memory is read: a light userdata or a block
  // of another size does not hold a wrapper id.
  if (!context || lua_type(state, index) != LUA_TUSERDATA || lua_rawlen(state, index) != sizeof(uint64_t))
    return nullptr;
  const void* data = lua_touserdata(state, index);
  // The address alone is not proof, because Lua may reuse the memory of a collected object. The id
  // stored in the block must also equal the one recorded for that address.
  const auto found = context->wrappers.find(data);
  if (found == context->wrappers.end()) return nullptr;
  uint64_t id = 0;
  std::memcpy(&id, data, sizeof id);
  return id == found->second.id ? found->second.hal : nullptr;
}

// --- argument readers: they never raise ---

bool Text(lua_State* state, int index, CQvsStringW* text) { return LuaText(state, index, text); }
bool Integer(lua_State* state, int index, lua_Integer* value) { return LuaInteger(state, index, value); }

// A constant of "Enumerators" named by the argument.
bool Enumerator(lua_State* state, int index, int* value) {
  // Only a real string is accepted. A script passes "HKEY_LOCAL_MACHINE", and the number 3 is
  // refused.
  if (lua_type(state, index) != LUA_TSTRING) return false;
  lua_rawgeti(state, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
  lua_getfield(state, -1, "Enumerators");
  // Drops the globals table from under the looked-up value, leaving one slot to pop at the end.
  lua_remove(state, -2);
  bool ok = false;
  if (lua_type(state, -1) == LUA_TTABLE) {
    // The index must be counted from the bottom of the stack, as the callers do; a negative one
    // would point elsewhere after the pushes above.
    lua_pushvalue(state, index);
    lua_rawget(state, -2);
    int isNumber = 0;
    const lua_Integer number = lua_tointegerx(state, -1, &isNumber);
    // lua_tointegerx also converts numeric strings, so the type is tested as well. A name missing
    // from the table reads as nil and fails here, leaving 0 in the output.
    ok = isNumber != 0 && lua_type(state, -1) == LUA_TNUMBER;
    *value = static_cast<int>(number);
    lua_pop(state, 1);
  }
  // Leaves the stack as it was on both paths, so later argument indexes and lua_gettop still hold.
  lua_pop(state, 1);
  return ok;
}

// Turns the script constants 1 to 4 into consecutive system keys: HKEY_LOCAL_MACHINE is 3 and
// becomes kHalKeyClassesRoot + 2. A constant outside that range, such as CSIDL_DRIVES (17), is
// refused.
bool RootKey(lua_State* state, int index, HalKey* key) {
  int value = 0;
  if (!Enumerator(state, index, &value) || value <= 0 || value > 4) return false;
  *key = kHalKeyClassesRoot + static_cast<HalKey>(value - 1);
  return true;
}

// A handle travels through Lua as a light userdata whose address is the number; plain integers and
// nil are refused.
bool NumberHandle(lua_State* state, int index, uint32_t* value) {
  if (lua_type(state, index) != LUA_TLIGHTUSERDATA) return false;
  *value = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(lua_touserdata(state, index)));
  return true;
}

using Results = LuaResults;

// Runs one method; false when its arguments do not fit (no results then).
bool RunMethod(lua_State* L, HalAccess& hal, int method, Results& r) {
  // These strings have destructors, so results are gathered in the Results object and pushed by
  // CallMethod only after this function has returned.
  CQvsStringW a, b, c, d, e;
  lua_Integer n = 0;
  int view = 0, mode = 0;
  HalKey root = 0;
  uint32_t handle = 0;
  // Index 1 is the first real argument, since the wrapper itself comes from the closure and not
  // from the stack. Scripts therefore call with a dot, as in w.copyFile(a, b). Each case checks
  // its arguments before it touches the system.
  switch (method) {
    case 0:
      if (!Text(L, 1, &a) || !Text(L, 2, &b)) return false;
      // An omitted third argument counts as false.
      r.Bool(hal.CopyFile(a, b, lua_toboolean(L, 3)));
      return true;
    case 1:
      if (!Text(L, 1, &a) || !Text(L, 2, &b)) return false;
      r.Bool(hal.MoveFile(a, b));
      return true;
    case 2:
      if (!Text(L, 1, &a) || !Text(L, 2, &b) || !Integer(L, 3, &n)) return false;
      r.Bool(hal.MoveFileEx(a, b, static_cast<uint32_t>(n)));
      return true;
    case 3:
      if (!Text(L, 1, &a)) return false;
      r.Bool(hal.DeleteFile(a));
      return true;
    case 4: {
      if (!Text(L, 1, &a)) return false;
      uint64_t size = 0;
      const bool ok = hal.GetFileSize(a, &size);
      // Where a method has both values and a success flag, the values come first and the flag
      // last. They are returned on failure too, so the flag keeps its position.
      r.Int(static_cast<lua_Integer>(size));
      r.Bool(ok);
      return true;
    }
    case 5: {
      if (!Text(L, 1, &a)) return false;
      uint32_t v[4] = {};
      const bool ok = hal.GetFileVersion(a, &v[0], &v[1], &v[2], &v[3]);
      // Four numbers are returned in every case, which keeps the flag as the fifth result.
      for (uint32_t x : v) r.Int(x);
      r.Bool(ok);
      return true;
    }
    case 6:
      if (!Text(L, 1, &a)) return false;
      r.Bool(hal.CreateDirectory(a));
      return true;
    case 7:
      if (!Text(L, 1, &a)) return false;
      r.Bool(CreateDirectoryRecursive(hal, a));
      return true;
    case 8:
      if (!Text(L, 1, &a)) return false;
      r.Bool(hal.RemoveDirectory(a));
      return true;
    case 9:
      if (!Text(L, 1, &a)) return false;
      r.Bool(DeleteTree(hal, a, nullptr));
      return true;
    case 10:
      if (!Text(L, 1, &a) || !Text(L, 2, &b)) return false;
      r.Bool(hal.CreateSymbolicLink(a, b, lua_toboolean(L, 3)));
      return true;
    case 11: {
      if (!Text(L, 1, &a) || !Text(L, 2, &b)) return false;
      // The third argument may be left out or nil, and n then stays 0; anything else that is not
      // an integer rejects the call before a process is started.
      if (!lua_isnoneornil(L, 3) && !Integer(L, 3, &n)) return false;
      uint32_t exitCode = 0;
      const bool ok = hal.WaitForProcess(a, b, static_cast<uint32_t>(n), &exitCode);
      CQvsStringW code;
      code.Format(u"%u", exitCode);
      // Logged on success and on failure alike. With a = "setup.exe", b = "/q" and exit code 0 the
      // line reads "Execute process succeeded: setup.exe /q @@ exit_code=0".
      WriteInstallLogLine(CQvsStringW(u"Execute process ") + (ok ? u"succeeded" : u"failed") + u": " + a + u" " + b +
                          u" @@ exit_code=" + code);
      r.Int(exitCode);
      r.Bool(ok);
      return true;
    }
    case 12: {
      if (!Text(L, 1, &a)) return false;
      bool running = false;
      const bool ok = hal.CheckProcessActive(a, &running);
      r.Bool(running);
      r.Bool(ok);
      return true;
    }
    case 13: {
      if (!Text(L, 1, &a)) return false;
      uint64_t total = 0, free = 0;
      const bool ok = hal.GetStoreInformation(a, &total, &free);
      r.Int(static_cast<lua_Integer>(total));
      r.Int(static_cast<lua_Integer>(free));
      r.Bool(ok);
      return true;
    }
    case 14: {
      int32_t type = 0;
      // The call yields a status number instead of a flag, so the script gets two names, device
      // type first and then status.
      const int32_t status = hal.GetDeviceType(&type, lua_toboolean(L, 1));
      r.Str(NameOf(kDeviceTypes, type));
      r.Str(NameOf(kDeviceStatus, status));
      return true;
    }
    case 15: {
      uint32_t major = 0, minor = 0, sp = 0;
      bool server = false;
      const bool ok = hal.GetOSVersion(&major, &minor, &sp, &server);
      r.Int(major);
      r.Int(minor);
      r.Int(sp);
      r.Bool(server);
      r.Bool(ok);
      return true;
    }
    case 16:
      r.Bool(hal.Is64bitOS());
      return true;
    case 17: {
      int csidl = 0;
      if (!Enumerator(L, 1, &csidl)) return false;
      const bool ok = hal.GetSpecialFolderPath(csidl, &a);
      r.Str(a);
      r.Bool(ok);
      return true;
    }
    case 18: {
      const bool ok = hal.GetTempPath(&a);
      r.Str(a);
      r.Bool(ok);
      return true;
    }
    case 19:
      if (!Text(L, 1, &a)) return false;
      r.Str(hal.GetProgramPath(a));
      return true;
    case 20:
      r.Str(hal.GetPredefinedInstallPath(lua_toboolean(L, 1)));
      return true;
    case 21:
      r.Str(hal.GetInstallerPath());
      return true;
    case 22:
      r.Int(hal.GetLastError());
      return true;
    case 23: {
      if (!Text(L, 1, &a)) return false;
      bool isFolder = false;
      const bool exists = hal.Exists(a, &isFolder);
      r.Bool(exists);
      r.Bool(isFolder);
      return true;
    }
    case 24: {
      if (!RootKey(L, 1, &root) || !Text(L, 2, &a) || !Enumerator(L, 3, &view)) return false;
      HalKey key = 0;
      const bool ok = hal.RegCreateKey(root, a, view, &key);
      r.Handle(key);
      r.Bool(ok);
      return true;
    }
    case 25: {
      if (!RootKey(L, 1, &root) || !Text(L, 2, &a) || !Enumerator(L, 3, &view) || !Enumerator(L, 4, &mode))
        return false;
      HalKey key = 0;
      const bool ok = hal.RegOpenKey(root, a, view, mode, &key);
      r.Handle(key);
      r.Bool(ok);
      return true;
    }
    case 26: {
      if (!RootKey(L, 1, &root) || !Text(L, 2, &a) || !Enumerator(L, 3, &view)) return false;
      // Starts as true, so the first result means something only when the second one is true.
      bool empty = true;
      const bool ok = hal.RegKeyIsEmpty(root, a, view, &empty);
      r.Bool(empty);
      r.Bool(ok);
      return true;
    }
    case 27: {
      // The script supplies the position, so it walks the subkeys by calling again with the next
      // number.
      if (!NumberHandle(L, 1, &handle) || !Integer(L, 2, &n)) return false;
      const bool ok = hal.RegEnumKeys(handle, static_cast<uint32_t>(n), &a, &b);
      r.Str(a);
      r.Str(b);
      r.Bool(ok);
      return true;
    }
    case 28: {
      if (!NumberHandle(L, 1, &handle) || !Integer(L, 2, &n)) return false;
      uint32_t type = 0;
      const bool ok = hal.RegEnumValues(handle, static_cast<uint32_t>(n), &a, &type);
      r.Str(a);
      // The type is named only on success; the initial 0 would otherwise be reported as
      // "REG_NONE".
      r.Str(ok ? NameOf(kRegistryTypes, static_cast<int>(type)) : "");
      r.Bool(ok);
      return true;
    }
    case 29:
      if (!RootKey(L, 1, &root) || !Text(L, 2, &a) || !Enumerator(L, 3, &view)) return false;
      r.Bool(hal.RegDeleteKey(root, a, view));
      return true;
    case 30:
      if (!NumberHandle(L, 1, &handle) || !Text(L, 2, &a)) return false;
      r.Bool(hal.RegDeleteValue(handle, a));
      return true;
    case 31:
      if (!NumberHandle(L, 1, &handle)) return false;
      r.Bool(hal.RegCloseKey(handle));
      return true;
    case 32:
      r.Bool(hal.Reboot());
      return true;
    case 33:
      r.Bool(hal.Reconnect());
      return true;
    case 34: {
      if (!RootKey(L, 1, &root) || !Text(L, 2, &a) || !Enumerator(L, 3, &view) || !Text(L, 4, &b)) return false;
      const bool ok = hal.ReadRegistryStringValue(root, a, view, b, &c);
      r.Str(c);
      r.Bool(ok);
      return true;
    }
    case 35: {
      if (!RootKey(L, 1, &root) || !Text(L, 2, &a) || !Enumerator(L, 3, &view) || !Text(L, 4, &b)) return false;
      uint32_t value = 0;
      const bool ok = hal.ReadRegistryDwordValue(root, a, view, b, &value);
      r.Int(value);
      r.Bool(ok);
      return true;
    }
    case 36:
      if (!RootKey(L, 1, &root) || !Text(L, 2, &a) || !Enumerator(L, 3, &view) || !Text(L, 4, &b) ||
          !Text(L, 5, &c))
        return false;
      r.Bool(hal.WriteRegistryStringValue(root, a, view, b, c, false));
      return true;
    case 37:
      if (!RootKey(L, 1, &root) || !Text(L, 2, &a) || !Enumerator(L, 3, &view) || !Text(L, 4, &b) ||
          !Integer(L, 5, &n))
        return false;
      // The cast keeps the low 32 bits, so -1 from a script is written as 0xFFFFFFFF.
      r.Bool(hal.WriteRegistryDwordValue(root, a, view, b, static_cast<uint32_t>(n)));
      return true;
    case 38:
      if (!Text(L, 1, &a) || !Text(L, 2, &b) || !Text(L, 3, &c) || !Text(L, 4, &d)) return false;
      r.Bool(hal.WriteIniKey(a, b, c, d));
      return true;
    case 39:
      // The second argument must be present, even if nil: a call with the path alone returns
      // nothing. A true value opens the file through OpenFile, any false one goes through
      // CreateFile.
      if (lua_gettop(L) < 2 || !Text(L, 1, &a)) return false;
      r.Handle(static_cast<uint32_t>(lua_toboolean(L, 2) ? hal.OpenFile(a) : hal.CreateFile(a)));
      return true;
    case 40:
      if (lua_gettop(L) != 1 || !NumberHandle(L, 1, &handle)) return false;
      // Zero and kHalNoHandle are skipped, so a script may close the result of an openFile that
      // failed.
      if (handle != 0 && static_cast<HalHandle>(handle) != kHalNoHandle) hal.CloseFile(static_cast<HalHandle>(handle));
      return true;
    case 41: {
      if (lua_gettop(L) < 2 || !NumberHandle(L, 1, &handle) || !Text(L, 2, &a)) return false;
      // The system's code page here is UTF-8.
      const std::string bytes = ToUtf8(a);
      // The length is counted in UTF-8 bytes, not characters: "é" is written as two bytes. Empty
      // text makes no write call.
      if (!bytes.empty()) hal.WriteFile(static_cast<HalHandle>(handle), bytes.data(), static_cast<uint32_t>(bytes.size()));
      return true;
    }
    case 42: {
      if (!NumberHandle(L, 1, &handle)) return false;
      // Reading one byte at a time leaves the file position just after the newline, so the next
      // call starts at the next line. The newline is dropped but a carriage return before it
      // stays. A last line without a newline is returned as it is, and at the end of the file the
      // result is empty.
      std::string line;
      char byte = 0;
      while (hal.ReadFile(static_cast<HalHandle>(handle), &byte, 1) == 1 && byte != '\n') line += byte;
      r.Bytes(line);
      return true;
    }
    case 43: {
      if (!Text(L, 1, &a)) return false;
      uint32_t error = 0;
      r.Bool(hal.SetFileForEveryone(a, &error));
      return true;
    }
    // CallMethod has already checked the range, so this is reached only if a name is added to
    // kMethodNames without its case.
    default:
      return false;
  }
}

// The one C function behind every method. Index binds it with the wrapper as upvalue 1 and the
// method number as upvalue 2, so the Lua stack holds only the script's arguments.
int CallMethod(lua_State* state) {
  const int method = static_cast<int>(lua_tointeger(state, lua_upvalueindex(2))) - kFirstMethod;
  HalAccess* hal = WrapperTarget(state, lua_upvalueindex(1));
  if (!hal || method < 0 || method >= kMethodCount) return 0;  // an empty or collected wrapper
  Results results;
  // Arguments that do not fit give the script no values at all, which it reads as nil, rather than
  // an error.
  if (!RunMethod(state, *hal, method, results)) return 0;
  // By now the strings of RunMethod are destroyed, and the gathered values are moved into the call
  // that pushes them.
  return PushLuaResults(state, std::move(results));
}

// The comparison is case-sensitive, and 0 means that the name is not a method.
int MethodNumber(const char* name) {
  for (int i = 0; i < kMethodCount; ++i)
    if (std::strcmp(kMethodNames[i], name) == 0) return kFirstMethod + i;
  return 0;
}

// Builds a wrapper from one of the two handles held in the context. Any other argument still
// yields an object, but an empty one whose methods return nothing.
int Construct(lua_State* state) {
  ScriptApiContext* context = GetScriptApiContext(state);
  HalAccess* hal = nullptr;
  if (context && lua_type(state, 1) == LUA_TUSERDATA && lua_rawlen(state, 1) == sizeof(uint64_t)) {
    const void* data = lua_touserdata(state, 1);
    uint64_t tag = 0;
    std::memcpy(&tag, data, sizeof tag);
    // A handle is recognised by both its address and the tag inside it. The input handle needs the
    // exact tag; the output handle may also have the lowest bit set, so with a tag of 0x10 it may
    // hold 0x10 or 0x11.
    if (data == context->inHandle && tag == context->handleTag) hal = context->halIn;
    else if (data == context->outHandle && (tag == (context->handleTag | 1) || tag == context->handleTag))
      hal = context->halOut;
  }
  // The allocation can raise, so it comes before an id is taken and an entry is recorded.
  void* data = lua_newuserdata(state, sizeof(uint64_t));
  if (context && hal) {
    // The id goes both into the block and into the map, and WrapperTarget requires the two to
    // agree. Numbers are not reused, so a later object at the same address gets a different one.
    const uint64_t id = context->nextWrapperId++;
    std::memcpy(data, &id, sizeof id);
    // Assigning through the index replaces any entry still recorded for this address.
    context->wrappers[data] = {id, hal};
  } else {
    // An empty wrapper has no map entry, and that is what makes WrapperTarget return null for it;
    // the zeros only give the block a defined content.
    std::memset(data, 0, sizeof(uint64_t));
  }
  // Lua marks an object for finalisation only if the metatable already has __gc at this point, so
  // RegisterHalWrapperClass must have filled it first.
  luaL_setmetatable(state, kClassName);
  return 1;
}

// Forgets the wrapper's map entry. An empty wrapper, or a second call on the same one, no longer
// resolves through WrapperTarget and changes nothing.
int Collect(lua_State* state) {
  if (ScriptApiContext* context = GetScriptApiContext(state); context && WrapperTarget(state, 1))
    context->wrappers.erase(lua_touserdata(state, 1));
  return 0;
}

int ToString(lua_State* state) {
  if (lua_type(state, 1) != LUA_TUSERDATA) {
    lua_pushliteral(state, "Empty object");
    return 1;
  }
  lua_pushfstring(state, "%s (%p)", kClassName, lua_touserdata(state, 1));
  return 1;
}

// Equality is identity of the Lua object: two wrappers built from the same handle are not equal.
int Equal(lua_State* state) {
  lua_pushboolean(state, lua_type(state, 1) == LUA_TUSERDATA && lua_touserdata(state, 1) == lua_touserdata(state, 2));
  return 1;
}

// Method names are resolved first, and each lookup creates a new closure, so a script may keep a
// method in a variable and call it later. Other keys are looked up in the metatable.
int Index(lua_State* state) {
  if (lua_type(state, 2) == LUA_TSTRING) {
    if (const int number = MethodNumber(lua_tostring(state, 2))) {
      // The bound function holds the wrapper itself, so the wrapper lives as long as it.
      lua_pushvalue(state, 1);
      // The push order fixes the upvalue numbers that CallMethod reads: wrapper first, number
      // second.
      lua_pushinteger(state, number);
      lua_pushcclosure(state, CallMethod, 2);
      return 1;
    }
  }
  luaL_getmetatable(state, kClassName);
  lua_pushvalue(state, 2);
  // A raw read, so an unknown key gives nil without calling any metamethod.
  lua_rawget(state, -2);
  return 1;
}

// Keeps scripts from replacing a method on a wrapper. luaL_error does not return; the return
// statement only ends the function for the compiler.
int NewIndex(lua_State* state) {
  if (lua_type(state, 2) == LUA_TSTRING && MethodNumber(lua_tostring(state, 2))) {
    if (lua_type(state, 1) != LUA_TUSERDATA)
      return luaL_error(state, "Internal error, no object given!");
    return luaL_error(state, "Trying to set the method [%s] of class [%s]", lua_tostring(state, 2), kClassName);
  }
  // An assignment to any other key is ignored without an error, and reading the key back
  // afterwards does not give the value.
  return 0;
}

}  // namespace

// Keeps the pointer in the extra space Lua reserves beside each state. A new coroutine receives a
// copy of the main thread's area, so the context must be set before coroutines are created. It
// must also outlive lua_close, because Collect still reads it while the remaining wrappers are
// finalised.
void SetScriptApiContext(lua_State* state, ScriptApiContext* context) {
  std::memcpy(lua_getextraspace(state), &context, sizeof context);
}

// Works from a coroutine too, through its copy of the pointer. The callers here treat null as
// having no context.
ScriptApiContext* GetScriptApiContext(lua_State* state) {
  ScriptApiContext* context = nullptr;
  std::memcpy(&context, lua_getextraspace(state), sizeof context);
  return context;
}

// Puts all four tables into one flat Lua table, so a name must be unique across them: a later
// entry would overwrite an earlier one.
void RegisterEnumerators(lua_State* state) {
  lua_newtable(state);
  auto add = [state](const auto& table) {
    for (const Constant& c : table) {
      lua_pushinteger(state, c.value);
      // The new table lies just below the pushed value, hence -2; setting the field pops the value
      // again.
      lua_setfield(state, -2, c.name);
    }
  };
  add(kOtherConstants);
  add(kDeviceStatus);
  add(kDeviceTypes);
  add(kRegistryTypes);
  // Enumerator finds the table under this global name on every call, so the two names must stay
  // the same.
  lua_setglobal(state, "Enumerators");
}

// Must run before any wrapper is constructed, since Construct fetches the metatable by its
// registered name.
void RegisterHalWrapperClass(lua_State* state) {
  luaL_newmetatable(state, kClassName);
  for (int i = 0; i < kMethodCount; ++i) {
    lua_pushinteger(state, kFirstMethod + i);
    lua_setfield(state, -2, kMethodNames[i]);
  }
  const luaL_Reg functions[] = {{"__gc", Collect},       {"__tostring", ToString}, {"__eq", Equal},
                                {"__index", Index},      {"__newindex", NewIndex}, {nullptr, nullptr}};
  // The null pair in the array ends the list; without it luaL_setfuncs would read past the end.
  luaL_setfuncs(state, functions, 0);
  // The registry still refers to the metatable, so it survives the pop.
  lua_pop(state, 1);
  // The global is a plain function and not a table: scripts create a wrapper with
  // HalWrapper(handle).
  lua_pushcfunction(state, Construct);
  lua_setglobal(state, kClassName);
}

}  // namespace instlogic
