// A package script of any text run as the installer runs one, with the script API published:
// it loads or is refused, and its "Main" runs or fails, each with a code and a message, never
// more. The script reaches the system only through a system-access object that refuses every
// call, the libraries that reach the machine directly (io, os, loading of files and modules,
// starting programs) are taken away, and a script that runs too long or takes too much memory is
// stopped with an error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <lua.hpp>

#include "InstallerScriptHost.h"
#include "ScriptText.h"
#include "deny_all_hal.h"
#include "utf.h"

namespace {

constexpr long long kMemoryLimit = 64LL << 20;

// Counts the bytes the state holds from the moment it is limited (blocks made before may be freed
// after, so the count may go below zero).
struct Budget {
  long long used = 0;
  lua_Alloc next = nullptr;
  void* nextData = nullptr;
};

void* LimitedAlloc(void* ud, void* ptr, size_t oldSize, size_t newSize) {
  auto* budget = static_cast<Budget*>(ud);
  const long long old = ptr ? static_cast<long long>(oldSize) : 0;
  const long long grown = static_cast<long long>(newSize) - old;
  if (grown > 0 && budget->used + grown > kMemoryLimit) return nullptr;
  void* result = budget->next(budget->nextData, ptr, oldSize, newSize);
  if (result || newSize == 0) budget->used += grown;
  return result;
}

void StopLongRuns(lua_State* state, lua_Debug*) { luaL_error(state, "the script ran too long"); }

class FuzzScriptHost : public instlogic::InstallerScriptHost {
 public:
  explicit FuzzScriptHost(HalAccess* hal) : InstallerScriptHost(nullptr, hal, hal) {
    if (lua_State* state = State()) {
      budget_.next = lua_getallocf(state, &budget_.nextData);
      lua_setallocf(state, LimitedAlloc, &budget_);
    }
  }

 protected:
  void PrepareState(const CQvsStringW& text) override {
    InstallerScriptHost::PrepareState(text);
    lua_State* state = State();
    for (const char* name : {"io", "os", "package", "require", "dofile", "loadfile", "debug", "Hji_ShellExecuteEx"}) {
      lua_pushnil(state);
      lua_setglobal(state, name);
    }
    lua_sethook(state, StopLongRuns, LUA_MASKCOUNT, 200000);
  }

 private:
  Budget budget_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static DenyAllHal* hal = new DenyAllHal;
  const std::optional<std::string> text =
      instlogic::DecodeScriptBytes(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!text) return 0;
  FuzzScriptHost host(hal);
  if (!host.LoadScriptText(CQvsStringW(platform::text::U16(*text).c_str()))) return 0;
  std::vector<CQvsStringW> results;
  instlogic::ScriptCall call;
  call.arguments = {CQvsStringW(u"install"), CQvsStringW(u"<TARGETDIR>")};
  call.results = &results;
  call.wanted = 2;
  if (!host.CallFunction(call) && host.GetErrorCode() == instlogic::ScriptHost::kNoError) std::abort();
  return 0;
}
