/*
 * Converts between Lua stack slots and the installer's wide text and integers: the readers report
 * a wrong type by returning false, and gathered results go back onto the stack in the order they
 * were added.
 */
#include "ScriptLuaValues.h"

#include <lua.hpp>

#include "utf.h"

namespace instlogic {

bool LuaText(lua_State* state, int index, CQvsStringW* text) {
  // Tested first because lua_tolstring gives null for other types; it also turns a number into a
  // string in its stack slot, so IsLuaString answers true for that slot afterwards.
  if (lua_type(state, index) != LUA_TSTRING && lua_type(state, index) != LUA_TNUMBER) return false;
  size_t length = 0;
  const char* utf8 = lua_tolstring(state, index, &length);
  *text = CQvsStringW(std::u16string_view(platform::text::Utf8ToUtf16(std::string_view(utf8, length))));
  return true;
}

// Numeric strings pass too: 3.0 and "3" give 3, while 3.5 returns false and sets the value to 0.
bool LuaInteger(lua_State* state, int index, long long* value) {
  int ok = 0;
  *value = lua_tointegerx(state, index, &ok);
  return ok != 0;
}

bool IsLuaString(lua_State* state, int index) { return lua_type(state, index) == LUA_TSTRING; }
bool IsLuaBoolean(lua_State* state, int index) { return lua_type(state, index) == LUA_TBOOLEAN; }

std::string ToUtf8(const CQvsStringW& text) { return platform::text::Utf16ToUtf8(text.View()); }

int PushLuaResults(lua_State* state, LuaResults&& results) {
  // A push raises only when memory runs out; what is left here then leaks, nothing worse.
  std::vector<LuaResults::Value> values = std::move(results.values);
  results.values.clear();
  const int count = static_cast<int>(values.size());
  if (!lua_checkstack(state, count)) return 0;
  for (const LuaResults::Value& v : values) {
    switch (v.kind) {
      case LuaResults::kBool: lua_pushboolean(state, static_cast<int>(v.number)); break;
      case LuaResults::kInteger: lua_pushinteger(state, static_cast<lua_Integer>(v.number)); break;
      case LuaResults::kText: lua_pushlstring(state, v.text.data(), v.text.size()); break;
      case LuaResults::kHandle:
        // Widened unsigned, so 0x80000002 keeps zero upper bits in a 64-bit pointer.
        lua_pushlightuserdata(state, reinterpret_cast<void*>(static_cast<uintptr_t>(static_cast<uint32_t>(v.number))));
        break;
    }
  }
  return count;
}

}  // namespace instlogic
