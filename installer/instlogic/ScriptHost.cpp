#include "ScriptHost.h"

#include <lua.hpp>

#include <string>

#include "HalAccess.h"
#include "HalFileHelpers.h"
#include "InstallLogLines.h"
#include "ScriptText.h"
#include "utf.h"

namespace instlogic {
namespace {

// Larger script files are not scripts; refusing them keeps a bad size from costing memory.
constexpr uint64_t kMaxScriptBytes = 16u << 20;

int ReturnAtOnce(lua_State*) { return 0; }

CQvsStringW Wide(const char* utf8, size_t length) {
  return CQvsStringW(std::u16string_view(platform::text::Utf8ToUtf16(std::string_view(utf8, length))));
}

std::string Narrow(const CQvsStringW& text) { return platform::text::Utf16ToUtf8(text.View()); }

// The bytes of a file read through the system-access object; false unless all of them were read.
bool ReadWholeFile(HalAccess& hal, const CQvsStringW& path, std::string* bytes) {
  uint64_t size = 0;
  if (!hal.GetFileSize(path, &size) || size > kMaxScriptBytes) return false;
  std::vector<uint8_t> data;
  if (!ReadFileToBytes(hal, &data, path)) return false;
  bytes->assign(data.begin(), data.end());
  return true;
}

}  // namespace

ScriptHost::ScriptHost() {
  m_state = luaL_newstate();
  if (!m_state) {
    SetError(kOutOfMemory, u"Out of memory");
    return;
  }
  lua_atpanic(m_state, ReturnAtOnce);
  luaL_openlibs(m_state);
}

ScriptHost::~ScriptHost() {
  if (m_state) lua_close(m_state);
}

void ScriptHost::PrepareState(const CQvsStringW&) {}

void ScriptHost::SetError(int code, const CQvsStringW& message) {
  m_errorCode = code;
  m_errorMessage = message;
  // Script failures are the package author's to find: they go to the installation log.
  if (code == kLuaError || code == kEntryPointMissing || code == kFileNotFound)
    WriteInstallLogLine(CQvsStringW(u"Script error: ") + message);
}

void ScriptHost::SetErrorFromLua(int code) {
  // Only strings and numbers are texts; any other error value is named by its type, never
  // converted through a metamethod outside a protected call.
  const int type = lua_type(m_state, -1);
  if (type == LUA_TSTRING || type == LUA_TNUMBER) {
    size_t length = 0;
    const char* text = lua_tolstring(m_state, -1, &length);
    SetError(code, Wide(text, length));
  } else {
    const std::string text = std::string("(error object is a ") + lua_typename(m_state, type) + " value)";
    SetError(code, Wide(text.data(), text.size()));
  }
}

void ScriptHost::ClearError() {
  m_errorCode = kNoError;
  m_errorMessage.Empty();
}

bool ScriptHost::LoadUtf8(const std::string& text, const char* chunkName) {
  std::string_view body = text;
  if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);  // U+FEFF as UTF-8
  const int top = lua_gettop(m_state);
  if (luaL_loadbufferx(m_state, body.data(), body.size(), chunkName, "t") != LUA_OK ||
      lua_pcall(m_state, 0, LUA_MULTRET, 0) != LUA_OK) {
    SetErrorFromLua(kLuaError);
    lua_settop(m_state, top);
    return false;
  }
  lua_settop(m_state, top);
  m_loaded = true;
  return true;
}

bool ScriptHost::LoadScriptText(const CQvsStringW& text) {
  ClearError();
  m_loaded = false;
  if (!m_state) return false;
  CQvsStringW body = text;
  if (body.GetLength() > 0 && body.GetAt(0) == 0xFEFF) body = body.Mid(1);
  PrepareState(body);
  return LoadUtf8(Narrow(body), "=script");
}

bool ScriptHost::LoadScriptFile(HalAccess& hal, const CQvsStringW& path) {
  ClearError();
  m_loaded = false;
  if (!m_state) return false;
  std::string bytes;
  if (!ReadWholeFile(hal, path, &bytes)) {
    SetError(kFileNotFound, CQvsStringW(u"File ") + path + u" not found.");
    return false;
  }
  const std::optional<std::string> utf8 = DecodeScriptBytes(bytes);
  if (!utf8) {
    SetError(kLuaError, CQvsStringW(u"File ") + path + u" is neither UTF-16 with a byte-order mark nor UTF-8.");
    return false;
  }
  PrepareState(Wide(utf8->data(), utf8->size()));
  // Named like the stand-alone interpreter names a file, so messages read "path:line: ...".
  return LoadUtf8(*utf8, ("@" + Narrow(path)).c_str());
}

bool ScriptHost::CallFunction(const ScriptCall& call) {
  if (!m_state || !m_loaded) {
    SetError(kNoScript, u"No script defined");
    return false;
  }
  ClearError();
  const int top = lua_gettop(m_state);
  const CQvsStringW entry = call.entry ? CQvsStringW(call.entry) : CQvsStringW(u"Main");
  // Read without metamethods: a script's own __index on _G cannot raise outside a protected call.
  lua_rawgeti(m_state, LUA_REGISTRYINDEX, LUA_RIDX_GLOBALS);
  const std::string name = Narrow(entry);
  lua_pushlstring(m_state, name.data(), name.size());
  lua_rawget(m_state, -2);
  lua_remove(m_state, -2);
  if (!lua_isfunction(m_state, -1)) {
    lua_settop(m_state, top);
    SetError(kEntryPointMissing, entry + u" entry point missing.");
    return false;
  }
  if (!lua_checkstack(m_state, static_cast<int>(call.arguments.size()) + call.wanted + 1)) {
    lua_settop(m_state, top);
    SetError(kOutOfMemory, u"Out of memory");
    return false;
  }
  for (const CQvsStringW& argument : call.arguments) {
    const std::string utf8 = Narrow(argument);
    lua_pushlstring(m_state, utf8.data(), utf8.size());
  }
  const int wanted = call.results ? call.wanted : 0;
  if (lua_pcall(m_state, static_cast<int>(call.arguments.size()), wanted, 0) != LUA_OK) {
    SetErrorFromLua(kLuaError);
    lua_settop(m_state, top);
    return false;
  }
  if (call.results) {
    call.results->clear();
    for (int i = 0; i < wanted; ++i) {
      const int index = top + 1 + i;
      // A missing result (nil) or a value that is no text gives an empty text.
      const int type = lua_type(m_state, index);
      if (type == LUA_TSTRING || type == LUA_TNUMBER) {
        size_t length = 0;
        const char* text = lua_tolstring(m_state, index, &length);
        call.results->push_back(Wide(text, length));
      } else {
        call.results->push_back(CQvsStringW());
      }
    }
  }
  lua_settop(m_state, top);
  return true;
}

bool CallScriptFunction(ScriptHost& host, const char16_t* entry, std::vector<CQvsStringW> arguments, int wanted,
                        std::vector<CQvsStringW>* results) {
  ScriptCall call;
  call.entry = entry;
  call.arguments = std::move(arguments);
  call.results = results;
  call.wanted = results ? wanted : 0;
  return host.CallFunction(call);
}

}  // namespace instlogic
