// One Lua 5.3 interpreter that loads one script and calls one of its global functions with text
// arguments. Every failure is kept as a code and a message; nothing is thrown.
#pragma once

#include <vector>

#include "InstTypes.h"

struct lua_State;
class HalAccess;

namespace instlogic {

// One call of a script's global function.
struct ScriptCall {
  const char16_t* entry = nullptr;            // null calls "Main"
  std::vector<CQvsStringW> arguments;         // passed as UTF-8 strings
  std::vector<CQvsStringW>* results = nullptr;  // receives the results, in order
  int wanted = 0;                             // number of results asked for (0 without a list)
};

class ScriptHost {
 public:
  enum ErrorCode {
    kNoError = 0,
    kOutOfMemory = 1,
    kNoScript = 2,
    kFileNotFound = 3,
    kLuaError = 4,
    kEntryPointMissing = 5,
  };

  ScriptHost();
  virtual ~ScriptHost();
  ScriptHost(const ScriptHost&) = delete;
  ScriptHost& operator=(const ScriptHost&) = delete;

  bool LoadScriptText(const CQvsStringW& text);
  // Reads the whole file through the system-access object; see ScriptText.h for its encodings.
  bool LoadScriptFile(HalAccess& hal, const CQvsStringW& path);
  bool CallFunction(const ScriptCall& call);

  int GetErrorCode() const { return m_errorCode; }
  const CQvsStringW& GetErrorMessage() const { return m_errorMessage; }
  bool IsScriptLoaded() const { return m_loaded; }

 protected:
  // Called with the script text before every load; the place to publish globals.
  virtual void PrepareState(const CQvsStringW& text);

  lua_State* State() const { return m_state; }
  void SetError(int code, const CQvsStringW& message);
  // The message is the value on the top of the Lua stack.
  void SetErrorFromLua(int code);
  void ClearError();

 private:
  bool LoadUtf8(const std::string& text, const char* chunkName);

  lua_State* m_state = nullptr;
  int m_errorCode = kNoError;
  CQvsStringW m_errorMessage;
  bool m_loaded = false;
};

// Calls the script's global function `entry` with text arguments, asking for `wanted` results
// (into `results`, which may be null when none are wanted); false when the call failed.
bool CallScriptFunction(ScriptHost& host, const char16_t* entry, std::vector<CQvsStringW> arguments, int wanted,
                        std::vector<CQvsStringW>* results);

}  // namespace instlogic
