// Every function reads its arguments without raising, does its work with C++ objects in an inner
// scope, and pushes its results only after they are gone (see ScriptLuaValues.h). No function
// raises a Lua error: bad arguments and failures are answered through the results.
#include "ScriptApi.h"

#include <lua.hpp>

#include <mutex>

#include "HalFileHelpers.h"
#include "InstallLogLines.h"
#include "InstallerController.h"
#include "LanguageNames.h"
#include "OsVersionNames.h"
#include "PathHelpers.h"
#include "ScriptApiContext.h"
#include "ScriptLuaValues.h"
#include "ServiceTable.h"
#include "ShellStart.h"
#include "VersionNumber.h"
#include "message_box.h"

namespace instlogic {
namespace {

// Held for each read and write of g_actionFolder, so a caller on another thread gets a whole
// string.
std::mutex g_actionFolderLock;
CQvsStringW g_actionFolder;

// The values are single bits, so SumNamedItems can combine them:
// "SERVICE_WIN32_OWN_PROCESS|SERVICE_INTERACTIVE_PROCESS" gives 16 + 256 = 272.
constexpr NamedValue kServiceTypes[] = {
    {u"SERVICE_KERNEL_DRIVER", 1},       {u"SERVICE_FILE_SYSTEM_DRIVER", 2},  {u"SERVICE_ADAPTER", 4},
    {u"SERVICE_RECOGNIZER_DRIVER", 8},   {u"SERVICE_WIN32_OWN_PROCESS", 16},  {u"SERVICE_WIN32_SHARE_PROCESS", 32},
    {u"SERVICE_INTERACTIVE_PROCESS", 256}};
// These are plain numbers, not bits: a script names one of them, since the sum of two would be a
// third start type (1 + 2 = 3).
constexpr NamedValue kStartTypes[] = {{u"SERVICE_BOOT_START", 0},   {u"SERVICE_SYSTEM_START", 1},
                                      {u"SERVICE_AUTO_START", 2},   {u"SERVICE_DEMAND_START", 3},
                                      {u"SERVICE_DISABLED", 4}};
constexpr NamedValue kErrorControls[] = {{u"SERVICE_ERROR_IGNORE", 0}, {u"SERVICE_ERROR_NORMAL", 1},
                                         {u"SERVICE_ERROR_SEVERE", 2}, {u"SERVICE_ERROR_CRITICAL", 3}};

constexpr const char16_t* kInstallerCaption = u"Halcyra Installer";

ScriptApiContext* Context(lua_State* L) { return GetScriptApiContext(L); }
// Null when the state has no context or the context has no controller; callers test for it before
// use.
InstallerController* Controller(lua_State* L) {
  ScriptApiContext* context = Context(L);
  return context ? context->controller : nullptr;
}
// The side a boolean names: true HalIn, anything else HalOut.
HalAccess* Side(lua_State* L, int index) {
  ScriptApiContext* context = Context(L);
  if (!context) return nullptr;
  // lua_toboolean reads nil or a missing argument as false, so the callers' type check decides
  // whether this choice counts.
  return lua_toboolean(L, index) ? context->halIn : context->halOut;
}
int Count(lua_State* L) { return lua_gettop(L); }

// Arguments: exactly these types, in order ('s' string, 'b' boolean, 'n' number).
bool Exactly(lua_State* L, const char* types) {
  // lua_type reports the real type, so a number is refused where a string is wanted although Lua
  // would convert it. The loop leaves i one past the last letter: for "bss" it is 4 and the count
  // must be 3. A missing argument has no type and fails inside the loop.
  int i = 1;
  for (; types[i - 1]; ++i) {
    const int type = lua_type(L, i);
    const char want = types[i - 1];
    if ((want == 's' && type != LUA_TSTRING) || (want == 'b' && type != LUA_TBOOLEAN) ||
        (want == 'n' && type != LUA_TNUMBER))
      return false;
  }
  return Count(L) == i - 1;
}

// --- controller and variables ---

int SolveFolder(lua_State* L, bool onHalIn) {
  LuaResults r;
  {
    // The strings live only in this block. A Lua push can leave by a jump when memory runs out,
    // and the destructors of objects still alive would then not run.
    CQvsStringW text, solved;
    InstallerController* controller = Controller(L);
    if (Exactly(L, "s") && controller && LuaText(L, 1, &text) && controller->SolveHalFolder(text, onHalIn, &solved))
      r.Str(solved);
    else
      r.Str("");
  }
  return PushLuaResults(L, std::move(r));
}
int SolveInHalFolder(lua_State* L) { return SolveFolder(L, true); }
int SolveOutHalFolder(lua_State* L) { return SolveFolder(L, false); }

int CheckFileVersion(lua_State* L) {
  LuaResults r;
  {
    CQvsStringW path, version;
    HalAccess* hal = Side(L, 1);
    uint32_t v[4] = {};
    if (Exactly(L, "bss") && hal && LuaText(L, 2, &path) && LuaText(L, 3, &version) &&
        hal->GetFileVersion(path, &v[0], &v[1], &v[2], &v[3])) {
      const VersionNumber file(static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]), static_cast<int>(v[3]));
      // The file's version is the left side of the comparison. The second result tells the 0 of
      // equal versions from the 0 of a failure.
      r.Int(file.Compare(VersionNumber(version)));
      r.Bool(true);
    } else {
      r.Int(0);
      r.Bool(false);
    }
  }
  return PushLuaResults(L, std::move(r));
}

int QueryProductState(lua_State* L) {
  LuaResults r;
  {
    CQvsStringW code;
    ScriptApiContext* context = Context(L);
    // 5 is the one positive answer of QueryInstallerProductState; bad arguments read as false,
    // like a product that is not there. The registry asked is that of halIn.
    r.Bool(Exactly(L, "s") && context && LuaText(L, 1, &code) && QueryInstallerProductState(*context->halIn, code) == 5);
  }
  return PushLuaResults(L, std::move(r));
}

// Compares the side's version with a named one: newer-or-equal or equal.
int CompareOs(lua_State* L, bool orNewer) {
  LuaResults r;
  {
    CQvsStringW name;
    HalAccess* hal = Side(L, 1);
    uint32_t major = 0, minor = 0, sp = 0;
    bool server = false;
    // Bad arguments give 0, so a positive id also proves that hal is not null in the call that
    // follows.
    const int id = Exactly(L, "bs") && hal && LuaText(L, 2, &name) ? OsVersionFromName(name) : 0;
    if (id > 0 && hal->GetOSVersion(&major, &minor, &sp, &server)) {
      // The service pack counts as the third part: version 6.1 with pack 1 is 6.1.1, which is
      // newer than 6.1.0 and not equal to it.
      const int comparison =
          VersionNumber(static_cast<int>(major), static_cast<int>(minor), static_cast<int>(sp)).Compare(OsVersionNumber(id));
      r.Bool(orNewer ? comparison >= 0 : comparison == 0);
      r.Bool(true);
    } else {
      // The number 0 counts as true in a Lua condition, so a script has to test the second result
      // before it uses the first.
      r.Int(0);
      r.Bool(false);
    }
  }
  return PushLuaResults(L, std::move(r));
}
int IsOsNewerThan(lua_State* L) { return CompareOs(L, true); }
int IsOsEqualTo(lua_State* L) { return CompareOs(L, false); }

int IsOsServer(lua_State* L) {
  HalAccess* hal = Exactly(L, "b") ? Side(L, 1) : nullptr;
  uint32_t major = 0, minor = 0, sp = 0;
  bool server = false;
  // No object with a destructor is alive here, so the result can be pushed directly. A missing
  // side or a failed query reads as false.
  lua_pushboolean(L, hal && hal->GetOSVersion(&major, &minor, &sp, &server) && server);
  return 1;
}

int GetOsServicePack(lua_State* L) {
  HalAccess* hal = Exactly(L, "b") ? Side(L, 1) : nullptr;
  uint32_t major = 0, minor = 0, sp = 0;
  bool server = false;
  // Without a side the answer stays 0, the same as for a system with no service pack.
  if (hal) hal->GetOSVersion(&major, &minor, &sp, &server);
  lua_pushinteger(L, sp);
  return 1;
}

int MessageBox(lua_State* L) {
  LuaResults r;
  {
    CQvsStringW text, style;
    // Looser than Exactly: one string is enough, and arguments after the second are ignored. A bad
    // first argument shows no box and answers -1.
    if (Count(L) < 1 || !IsLuaString(L, 1) || !LuaText(L, 1, &text)) {
      r.Int(-1);
    } else {
      if (Count(L) >= 2) LuaText(L, 2, &style);
      // A missing or unknown style keeps the plain OK box; the names are compared without regard
      // to case.
      uint32_t flags = platform::ui::kMbOk;
      if (style.CompareNoCase(u"MB_YESNO") == 0) flags = platform::ui::kMbYesNo | platform::ui::kMbIconQuestion;
      else if (style.CompareNoCase(u"MB_YESNOCANCEL") == 0) flags = platform::ui::kMbYesNoCancel | platform::ui::kMbIconQuestion;
      else if (style.CompareNoCase(u"MB_OKCANCEL") == 0) flags = platform::ui::kMbOkCancel;
      else if (style.CompareNoCase(u"MB_RETRYCANCEL") == 0) flags = platform::ui::kMbRetryCancel | platform::ui::kMbIconQuestion;
      platform::ui::MessageBoxRequest request;
      request.text = std::u16string(text.View());
      request.caption = kInstallerCaption;
      request.style = flags;
      r.Int(platform::ui::GetMessageBoxService()->Show(request).button);
    }
  }
  return PushLuaResults(L, std::move(r));
}

int FormatLanguage(lua_State* L) {
  LuaResults r;
  {
    CQvsStringW format, text;
    InstallerController* controller = Controller(L);
    if (Exactly(L, "s") && controller && LuaText(L, 1, &format)) {
      // Two formats give text: "d" in either case the language id in decimal, and "5" the language
      // code. Others give an empty string, as does an id without a code, where whatever was
      // written to the text is emptied again.
      if (format.CompareNoCase(u"d") == 0) text.Format(u"%d", controller->GetLanguageId());
      else if (format == CQvsStringW(u"5") && !GetLanguageCode(controller->GetLanguageId(), &text)) text.Empty();
    }
    r.Str(text);
  }
  return PushLuaResults(L, std::move(r));
}

int GetActionFolder(lua_State* L) {
  LuaResults r;
  // The returned string is a temporary that is gone at the end of this statement, so no inner
  // block is needed.
  r.Str(GetCustomActionExecFolder());
  return PushLuaResults(L, std::move(r));
}

// --- services ---

int ServiceCreate(lua_State* L) {
  int result = -1;
  {
    ScriptApiContext* context = Context(L);
    const int count = Count(L);
    // Six strings are required. The seventh, eighth and ninth are the dependencies, the account
    // and the password; the ninth is accepted but not read. One argument of another type refuses
    // the whole call.
    bool ok = count >= 6 && count <= 9;
    for (int i = 1; ok && i <= count; ++i) ok = IsLuaString(L, i);
    ServiceRecord record;
    CQvsStringW type, start, error, password;
    if (ok && context) {
      LuaText(L, 1, &record.name);
      LuaText(L, 2, &record.displayName);
      LuaText(L, 3, &type);
      LuaText(L, 4, &start);
      LuaText(L, 5, &error);
      LuaText(L, 6, &record.programPath);
      if (count >= 7) LuaText(L, 7, &record.dependencies);
      if (count >= 8) LuaText(L, 8, &record.account);
      // The password is a secret: it is neither stored nor written anywhere.
      record.type = SumNamedItems(type, kServiceTypes, std::size(kServiceTypes));
      record.startType = SumNamedItems(start, kStartTypes, std::size(kStartTypes));
      record.errorControl = SumNamedItems(error, kErrorControls, std::size(kErrorControls));
      // A sum of 0 means that no known service type was named: nothing is created or logged, and
      // the script gets -1.
      if (record.type != 0) {
        // Services are created through halIn, and the outcome is logged whether it succeeded or
        // not.
        result = ServiceTable(*context->halIn).Create(record);
        WriteInstallLogLine(CQvsStringW(u"Create service ") + (result == kServiceDone ? u"succeeded" : u"failed") +
                            u": " + record.name + u" " + record.programPath);
      }
    }
  }
  lua_pushinteger(L, result);
  return 1;
}

// One service operation on the named service; -1 on bad arguments.
template <typename Operation>
int ServiceCall(lua_State* L, Operation operation) {
  int result = -1;
  {
    CQvsStringW name;
    ScriptApiContext* context = Context(L);
    if (Exactly(L, "s") && context && LuaText(L, 1, &name)) {
      // The table lives for this one call, and the operation's own result code goes back to the
      // script unchanged.
      ServiceTable table(*context->halIn);
      result = operation(table, name);
    }
  }
  lua_pushinteger(L, result);
  return 1;
}
int ServiceDelete(lua_State* L) {
  return ServiceCall(L, [](ServiceTable& t, const CQvsStringW& n) { return t.Delete(n); });
}
int ServiceStart(lua_State* L) {
  return ServiceCall(L, [](ServiceTable& t, const CQvsStringW& n) { return t.Start(n); });
}
int ServiceStop(lua_State* L) {
  return ServiceCall(L, [](ServiceTable& t, const CQvsStringW& n) { return t.Stop(n); });
}
int ServiceQueryStatus(lua_State* L) {
  return ServiceCall(L, [](ServiceTable& t, const CQvsStringW& n) { return t.QueryState(n); });
}

// --- shell, files ---

int ShellExecuteEx(lua_State* L) {
  int result = -1;
  {
    CQvsStringW verb, file;
    if (Exactly(L, "ss") && LuaText(L, 1, &verb) && LuaText(L, 2, &file)) {
      platform::process::Process process;
      // Three answers: -1 for bad arguments, 0 for a failed start, 1 for a started program. The
      // process object ends with this block, so the script cannot ask for an exit code.
      result = ShellStart(verb, file, CQvsStringW(), &process) ? 1 : 0;
    }
  }
  lua_pushinteger(L, result);
  return 1;
}

int CopyAcross(lua_State* L, bool fromOut) {
  int result = -1;
  {
    CQvsStringW source, target;
    ScriptApiContext* context = Context(L);
    if (Exactly(L, "ss") && context && LuaText(L, 1, &source) && LuaText(L, 2, &target)) {
      // One flag sets both ends, so source and target are on opposite sides; the first path
      // belongs to the side read from, the second to the side written to.
      HalAccess& from = fromOut ? *context->halOut : *context->halIn;
      HalAccess& to = fromOut ? *context->halIn : *context->halOut;
      result = CopyFileAcrossHal(from, source, to, target) ? 1 : 0;
    }
  }
  lua_pushinteger(L, result);
  return 1;
}
int CopyFromOutToIn(lua_State* L) { return CopyAcross(L, true); }
int CopyFromInToOut(lua_State* L) { return CopyAcross(L, false); }

int GetVariableValue(lua_State* L) {
  LuaResults r;
  {
    CQvsStringW name, value;
    InstallerController* controller = Controller(L);
    if (Exactly(L, "s") && controller && LuaText(L, 1, &name)) {
      // Both forms are accepted: "Name" and "<Name>" are expanded as "<Name>". The length is
      // tested first so that an empty name is not indexed.
      if (!(name.GetLength() >= 2 && name.GetAt(0) == u'<' && name.GetAt(name.GetLength() - 1) == u'>'))
        name = CQvsStringW(u"<") + name + u">";
      if (!controller->ExpandVariables(name, &value)) value.Empty();
    }
    r.Str(value);
  }
  return PushLuaResults(L, std::move(r));
}

int SetVariableValue(lua_State* L) {
  int result = -1;
  {
    CQvsStringW name, value;
    InstallerController* controller = Controller(L);
    if (Exactly(L, "ss") && controller && LuaText(L, 1, &name) && LuaText(L, 2, &value)) {
      DefinitionList& definitions = controller->GetPackage().GetDefinitions();
      // The name is looked up as given: unlike in GetVariableValue, no angle brackets are added.
      Ref<Definition> definition = definitions.Find(name);
      if (!definition) {
        definition = std::make_shared<Definition>(name);
        definitions.Add(definition);
      }
      // Earlier values are cleared first, so the script's value is the only one the definition
      // holds afterwards.
      definition->ClearValues();
      definition->SetValue(1000, value);
      result = 1;
    }
  }
  lua_pushinteger(L, result);
  return 1;
}

int SetRedistLastError(lua_State* L) {
  ScriptApiContext* context = Context(L);
  if (Exactly(L, "bn") && context && context->controller) {
    long long code = 0;
    // True stores the script's number cut to 32 bits, so -1 becomes 0xFFFFFFFF. False stores the
    // last error of halIn; a number must still be passed but is not used.
    if (lua_toboolean(L, 1)) {
      if (LuaInteger(L, 2, &code)) context->controller->SetRedistLastError(static_cast<uint32_t>(code));
    } else {
      context->controller->SetRedistLastError(context->halIn->GetLastError());
    }
  }
  return 0;
}

int GetRedistLastError(lua_State* L) {
  InstallerController* controller = Controller(L);
  // Without a controller the answer is 0.
  lua_pushinteger(L, controller ? controller->GetRedistLastError() : 0);
  return 1;
}

int IsFeatureSelected(lua_State* L) {
  bool selected = false;
  {
    CQvsStringW name;
    InstallerController* controller = Controller(L);
    if (Exactly(L, "s") && controller && LuaText(L, 1, &name)) {
      // This asks the computed install list, not the user's choice: a feature that is already
      // installed and stays as it is answers false. Either of its names matches, without regard to
      // case.
      for (const Ref<Feature>& f : controller->GetFeatureChanges().install)
        selected = selected || f->GetName().CompareNoCase(name.c_str()) == 0 ||
                   f->GetPlainName().CompareNoCase(name.c_str()) == 0;
    }
  }
  lua_pushboolean(L, selected);
  return 1;
}

int OverrideLaunchProgram(lua_State* L) {
  {
    CQvsStringW program, arguments;
    InstallerController* controller = Controller(L);
    // Both strings are needed, so a program without arguments is given "". Other calls change
    // nothing, and the script gets no result to tell it so.
    if (Exactly(L, "ss") && controller && LuaText(L, 1, &program) && LuaText(L, 2, &arguments))
      controller->SetLaunchProgramOverride(program, arguments);
  }
  return 0;
}

int EnableInstallOnFeatSel(lua_State* L) {
  InstallerController* controller = Controller(L);
  if (Exactly(L, "b") && controller) controller->SetInstallOnFeatSelEnabled(lua_toboolean(L, 1) != 0);
  return 0;
}

// --- tools run on the target ---

int InstallMsi(lua_State* L) {
  LuaResults r;
  {
    CQvsStringW package, program, arguments;
    ScriptApiContext* context = Context(L);
    const int count = Count(L);
    // The optional flags must be real booleans when present. The package name is read last, after
    // the types and the context have been tested.
    bool ok = count >= 1 && count <= 3 && IsLuaString(L, 1) && (count < 2 || IsLuaBoolean(L, 2)) &&
              (count < 3 || IsLuaBoolean(L, 3)) && context && context->controller && LuaText(L, 1, &package);
    // With the name alone the package is installed and not quietly; false as the second argument
    // removes it.
    const bool install = count < 2 || lua_toboolean(L, 2);
    const bool quiet = count >= 3 && lua_toboolean(L, 3);
    // The package name is taken relative to the action folder. This runs even after a failed
    // check, but the path is then not used.
    CQvsStringW path = JoinPath(GetCustomActionExecFolder(), package);
    path.Replace(u'/', u'\\');
    // The tool's path is solved on the out side because halOut also runs it; a path of the other
    // side could name a different place.
    ok = ok && context->controller->SolveHalFolder(CQvsStringW(u"<SYSTEM>\\msiexec.exe"), false, &program);
    uint32_t exitCode = 0;
    if (ok) {
      // The quotes keep a path with spaces in one argument: a quiet removal of C:\My Files\a.msi
      // becomes /x "C:\My Files\a.msi" /q.
      arguments = CQvsStringW(install ? u"/i " : u"/x ") + u"\"" + path + u"\"" + (quiet ? u" /q" : u"");
      ok = context->halOut->WaitForProcess(program, arguments, 0, &exitCode);
    }
    // The second result says that msiexec ran, not that it succeeded: exit code 1603, a failed
    // installation, comes back as 1603 and true, so the script must judge the number.
    r.Int(ok ? static_cast<long long>(exitCode) : -1);
    r.Bool(ok);
  }
  return PushLuaResults(L, std::move(r));
}

int RunRegAsm(lua_State* L, bool registering) {
  bool succeeded = false;
  {
    CQvsStringW assembly, options, tool, solvedAssembly;
    long long bits = 0, runtime = 0;
    ScriptApiContext* context = Context(L);
    // The assembly, the bitness and the runtime are required, and the options may follow. Bits 32
    // or 64 and runtime 2 or 4 choose one of four tools; other values fail before anything is run.
    const int count = Count(L);
    bool ok = (count == 3 || count == 4) && IsLuaString(L, 1) && lua_type(L, 2) == LUA_TNUMBER &&
              lua_type(L, 3) == LUA_TNUMBER && (count < 4 || IsLuaString(L, 4)) && context && context->controller &&
              LuaText(L, 1, &assembly) && LuaInteger(L, 2, &bits) && LuaInteger(L, 3, &runtime) &&
              (bits == 32 || bits == 64) && (runtime == 2 || runtime == 4);
    if (ok && count == 4) LuaText(L, 4, &options);
    if (ok) {
      // Example: bits 64 and runtime 4 give
      // <WINDOWS>\Microsoft.NET\Framework64\v4.0.30319\RegAsm.exe.
      const CQvsStringW framework = bits == 32 ? u"<WINDOWS>\\Microsoft.NET\\Framework\\" : u"<WINDOWS>\\Microsoft.NET\\Framework64\\";
      const CQvsStringW version = runtime == 4 ? u"v4.0.30319" : u"v2.0.50727";
      ok = context->controller->SolveHalFolder(framework + version + u"\\RegAsm.exe", false, &tool) &&
           context->controller->SolveHalFolder(assembly, false, &solvedAssembly);
    }
    if (ok) {
      // Given options replace the defaults completely, so a script that passes its own to
      // Hji_UnregAsm has to include /unregister.
      if (options.IsEmpty()) options = registering ? u"/tlb /codebase /silent" : u"/unregister /silent";
      const CQvsStringW arguments = CQvsStringW(u"\"") + solvedAssembly + u"\" " + options;
      uint32_t exitCode = 0;
      constexpr uint32_t kCreateNoWindow = 0x08000000;
      const bool ran = context->halOut->WaitForProcess(tool, arguments, kCreateNoWindow, &exitCode);
      // Unlike in InstallMsi, the exit code counts here: only 0 is a success. The failure line
      // carries the exit code when the tool ran and the last error of halOut when it could not be
      // run.
      succeeded = ran && exitCode == 0;
      if (succeeded) WriteInstallLogLine(CQvsStringW(u"REGASM: ") + tool + u" " + arguments);
      else LogInvokeError(CQvsStringW(u"REGASM: ") + tool + u" " + arguments, ran ? exitCode : context->halOut->GetLastError());
    }
  }
  lua_pushboolean(L, succeeded);
  return 1;
}
int RegAsm(lua_State* L) { return RunRegAsm(L, true); }
int UnregAsm(lua_State* L) { return RunRegAsm(L, false); }

int HasMadeChanges(lua_State* L) {
  InstallerController* controller = Controller(L);
  lua_pushboolean(L, controller && controller->HasMadeChanges());
  return 1;
}

}  // namespace

// One value for the whole process, not one for each Lua state. It is empty until first set, and
// InstallMsi builds its package paths on it.
void SetCustomActionExecFolder(const CQvsStringW& folder) {
  std::lock_guard<std::mutex> guard(g_actionFolderLock);
  g_actionFolder = folder;
}

// Returns a copy made while the lock is held, so a later change of the folder does not reach the
// caller's string.
CQvsStringW GetCustomActionExecFolder() {
  std::lock_guard<std::mutex> guard(g_actionFolderLock);
  return g_actionFolder;
}

int QueryInstallerProductState(HalAccess& hal, const CQvsStringW& productCode) {
  // The code becomes a single key name below Uninstall. A slash or backslash could lead to another
  // key, and an empty code would name the parent key itself.
  if (productCode.IsEmpty() || productCode.Find(u'\\') >= 0 || productCode.Find(u'/') >= 0) return -1;
  const CQvsStringW key = CQvsStringW(u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\") + productCode;
  // 32-bit and 64-bit packages are recorded in different registry views, so both are asked and one
  // hit is enough.
  for (const int view : {kRegViewForce64, kRegViewForce32}) {
    uint32_t flag = 0;
    // The key alone proves little, since other installers write below Uninstall too; Windows
    // Installer marks its own entries with WindowsInstaller = 1.
    if (hal.ReadRegistryDwordValue(kHalKeyLocalMachine, key, view, CQvsStringW(u"WindowsInstaller"), &flag) && flag == 1)
      return 5;
  }
  return -1;
}

// Looks for each known name in the list instead of splitting the list, so order does not matter, a
// repeated name counts once and unknown words add nothing. An empty list gives 0.
uint32_t SumNamedItems(const CQvsStringW& list, const NamedValue* names, size_t count) {
  const auto separator = [](char16_t c) { return c == u'|' || c == u';' || c == u','; };
  uint32_t sum = 0;
  for (size_t i = 0; i < count; ++i) {
    const CQvsStringW name(names[i].name);
    const int at = list.Find(name.c_str());
    if (at < 0) continue;
    const int end = at + name.GetLength();
    // The name must fill a whole item: SERVICE_ADAPTER inside "MY_SERVICE_ADAPTER" has an
    // underscore before it and is not counted. A space is no separator, so items are written
    // without spaces around the bars, semicolons or commas.
    if ((at == 0 || separator(list.GetAt(at - 1))) && (end == list.GetLength() || separator(list.GetAt(end))))
      sum += names[i].value;
  }
  return sum;
}

// Makes the functions globals of the given state, replacing globals of the same names. They fetch
// their context when called, so this can run before the context is set.
void RegisterScriptApi(lua_State* state) {
  // The strings are the names scripts call, so changing one breaks the scripts that use it. The
  // range loop knows the array's length, so no closing null pair is needed, as luaL_setfuncs would
  // require.
  const luaL_Reg functions[] = {
      {"Hji_SolveInHalFolder", SolveInHalFolder},
      {"Hji_SolveOutHalFolder", SolveOutHalFolder},
      {"Hji_CheckFileVersion", CheckFileVersion},
      {"Hji_QueryProductState", QueryProductState},
      {"Hji_IsOSNewerThan", IsOsNewerThan},
      {"Hji_IsOSEqualTo", IsOsEqualTo},
      {"Hji_IsOSServer", IsOsServer},
      {"Hji_GetOSServicePack", GetOsServicePack},
      {"Hji_MessageBox", MessageBox},
      {"Hji_FormatLanguage", FormatLanguage},
      {"Hji_GetCustomActionExecFolder", GetActionFolder},
      {"Hji_ServiceCreate", ServiceCreate},
      {"Hji_ServiceDelete", ServiceDelete},
      {"Hji_ServiceStart", ServiceStart},
      {"Hji_ServiceStop", ServiceStop},
      {"Hji_ServiceQueryStatus", ServiceQueryStatus},
      {"Hji_ShellExecuteEx", ShellExecuteEx},
      {"Hji_CopyFileFromOutToInHal", CopyFromOutToIn},
      {"Hji_CopyFileFromInToOutHal", CopyFromInToOut},
      {"Hji_GetVariableValue", GetVariableValue},
      {"Hji_SetVariableValue", SetVariableValue},
      {"Hji_SetRedistLastError", SetRedistLastError},
      {"Hji_GetRedistLastError", GetRedistLastError},
      {"Hji_IsFeatureSelected", IsFeatureSelected},
      {"Hji_OverrideLaunchProgram", OverrideLaunchProgram},
      {"Hji_EnableInstallOnFeatSel", EnableInstallOnFeatSel},
      {"Hji_InstallMsi", InstallMsi},
      {"Hji_RegAsm", RegAsm},
      {"Hji_UnregAsm", UnregAsm},
      {"Hji_HasMadeChanges", HasMadeChanges},
  };
  for (const luaL_Reg& f : functions) {
    lua_pushcfunction(state, f.func);
    lua_setglobal(state, f.name);
  }
}

}  // namespace instlogic
