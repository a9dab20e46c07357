// What the script API of one Lua state reaches: kept on the C++ side, in the state's extra space,
// so that no script can overwrite or forge it.
#pragma once

#include <cstdint>
#include <unordered_map>

struct lua_State;
class HalAccess;

namespace instlogic {

class InstallerController;

struct ScriptApiContext {
  InstallerController* controller = nullptr;
  HalAccess* halIn = nullptr;
  HalAccess* halOut = nullptr;
  // The userdata published as HalIn and HalOut; HalWrapper accepts only these, recognised by
  // address and by the tag they hold (a collected handle's address may be reused).
  const void* inHandle = nullptr;
  const void* outHandle = nullptr;
  uint64_t handleTag = 0;
  // Live wrappers: userdata address -> its identity number (stored in the userdata) and target.
  struct Wrapper {
    uint64_t id = 0;
    HalAccess* hal = nullptr;
  };
  std::unordered_map<const void*, Wrapper> wrappers;
  uint64_t nextWrapperId = 1;
};

void SetScriptApiContext(lua_State* state, ScriptApiContext* context);
// Null when the state has none.
ScriptApiContext* GetScriptApiContext(lua_State* state);

// The constants table "Enumerators" and the class "HalWrapper".
void RegisterEnumerators(lua_State* state);
void RegisterHalWrapperClass(lua_State* state);

}  // namespace instlogic
