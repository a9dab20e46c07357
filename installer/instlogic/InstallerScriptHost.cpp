/*
 * Gives each script the installer's API. The constructor fills a context with the controller, the
 * two system-access objects and a random tag, and ties it to the Lua state; PrepareState then
 * publishes enumerators, classes, handles and functions into that state. The destructor unties the
 * context again.
 */
#include "InstallerScriptHost.h"

#include <lua.hpp>

#include <cstring>
#include <random>

#include "InstallerController.h"
#include "ScriptApi.h"
#include "ScriptApiContext.h"

namespace instlogic {
namespace {

// Handles carry nothing a script could use: only the tag by which the API recognises them.
void PushHandle(lua_State* state, const char* name, uint64_t tag, const void** address) {
  void* data = lua_newuserdata(state, sizeof(uint64_t));
  std::memcpy(data, &tag, sizeof tag);
  *address = data;
  lua_setglobal(state, name);
}

}  // namespace

// Without an output object the input object serves as both, which makes RegisterLuaApi publish a
// single handle.
InstallerScriptHost::InstallerScriptHost(InstallerController& controller)
    : InstallerScriptHost(&controller, controller.GetHalIn().get(),
                          controller.GetHalOut() ? controller.GetHalOut().get() : controller.GetHalIn().get()) {}

InstallerScriptHost::InstallerScriptHost(InstallerController* controller, HalAccess* halIn, HalAccess* halOut)
    : m_context(std::make_unique<ScriptApiContext>()) {
  m_context->controller = controller;
  m_context->halIn = halIn;
  m_context->halOut = halOut;
  // The lowest bit is cleared to tell the handles apart: a tag ending in 6 stays so for HalIn and
  // ends in 7 for HalOut.
  m_context->handleTag = (uint64_t{std::random_device{}()} << 32 | std::random_device{}()) & ~uint64_t{1};
  if (State()) SetScriptApiContext(State(), m_context.get());
}

InstallerScriptHost::~InstallerScriptHost() {
  // Wrappers collected while the state closes must not look at a context that is gone.
  if (State()) SetScriptApiContext(State(), nullptr);
}

void InstallerScriptHost::PrepareState(const CQvsStringW&) { RegisterLuaApi(); }

void InstallerScriptHost::RegisterLuaApi() {
  lua_State* state = State();
  RegisterEnumerators(state);
  RegisterHalWrapperClass(state);
  const void* controllerHandle = nullptr;
  PushHandle(state, "InstallerController", 0, &controllerHandle);
  PushHandle(state, "HalIn", m_context->handleTag, &m_context->inHandle);
  if (m_context->halOut == m_context->halIn) {
    // Both names get the same userdata, so they compare equal in a script.
    lua_getglobal(state, "HalIn");
    lua_setglobal(state, "HalOut");
    m_context->outHandle = m_context->inHandle;
  } else {
    PushHandle(state, "HalOut", m_context->handleTag | 1, &m_context->outHandle);
  }
  RegisterScriptApi(state);
}

}  // namespace instlogic
