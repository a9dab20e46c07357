// Reading arguments from and pushing results to the Lua stack for the script API's C functions.
//
// Lua raises errors with longjmp: no C++ object with a destructor may be alive when a function
// calls into Lua in a way that can raise. The API functions therefore read their arguments with
// the readers here (which never raise), gather their results in `LuaResults`, let every other C++
// object go, and only then push the results with `PushLuaResults`.
#pragma once

#include <string>
#include <vector>

#include "InstTypes.h"

struct lua_State;

namespace instlogic {

// A string (or a number, as Lua converts it) as wide text; false for any other type.
bool LuaText(lua_State* state, int index, CQvsStringW* text);
// An integer (or a number with an exact integer value).
bool LuaInteger(lua_State* state, int index, long long* value);
bool IsLuaString(lua_State* state, int index);
bool IsLuaBoolean(lua_State* state, int index);
std::string ToUtf8(const CQvsStringW& text);

struct LuaResults {
  enum Kind { kBool, kInteger, kText, kHandle };
  struct Value {
    Kind kind;
    long long number;
    std::string text;  // UTF-8
  };
  std::vector<Value> values;
  void Bool(bool b) { values.push_back({kBool, b ? 1 : 0, {}}); }
  void Int(long long n) { values.push_back({kInteger, n, {}}); }
  void Str(const CQvsStringW& t) { values.push_back({kText, 0, ToUtf8(t)}); }
  void Str(const char* t) { values.push_back({kText, 0, t}); }
  void Bytes(std::string t) { values.push_back({kText, 0, std::move(t)}); }
  // Registry keys and file handles travel as light userdata holding the number.
  void Handle(uint32_t h) { values.push_back({kHandle, h, {}}); }
};

// Pushes the results (moved out of `results`, which is left empty) and answers their count;
// 0 when the stack cannot grow.
int PushLuaResults(lua_State* state, LuaResults&& results);

}  // namespace instlogic
