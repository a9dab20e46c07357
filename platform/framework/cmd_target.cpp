/*
 * Keeps a command map as a list of id ranges and runs the entry that fits. The Map methods append
 * entries holding either a command or an update function, DispatchOwnCommand searches them from
 * the newest back, and OnCmdMsg is the overridable way in. CCmdUI::DoUpdate sends itself through
 * OnCmdMsg and then reads the flag that Enable left on it.
 */
#include "cmd_target.h"

namespace platform::framework {

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

void CCmdUI::Enable(bool) { m_bEnableChanged = true; }
void CCmdUI::SetCheck(int) {}
void CCmdUI::SetText(std::u16string_view) {}

void CCmdUIState::Enable(bool on) {
  // DoUpdate learns of a decision only through the flag the base sets; without this call its
  // default would overwrite what the handler chose.
  CCmdUI::Enable(on);
  enabled = on;
}

bool CCmdUI::DoUpdate(CCmdTarget* target, bool disableIfNoHandler) {
  m_bEnableChanged = false;
  const bool handled = target->OnCmdMsg(m_nID, CN_UPDATE_COMMAND_UI, this, nullptr);
  if (disableIfNoHandler && !m_bEnableChanged) {
    AFX_CMDHANDLERINFO info;
    Enable(target->OnCmdMsg(m_nID, CN_COMMAND, this, &info));
  }
  return handled;
}

void CCmdTarget::MapCommand(unsigned id, std::function<void()> handler) {
  entries_.push_back({id, id, [h = std::move(handler)](unsigned) { h(); }, nullptr});
}

void CCmdTarget::MapCommandRange(unsigned first, unsigned last, std::function<void(unsigned)> handler) {
  entries_.push_back({first, last, std::move(handler), nullptr});
}

void CCmdTarget::MapUpdateCommandUI(unsigned id, std::function<void(CCmdUI*)> handler) {
  entries_.push_back({id, id, nullptr, std::move(handler)});
}

void CCmdTarget::MapUpdateCommandUIRange(unsigned first, unsigned last,
                                         std::function<void(CCmdUI*)> handler) {
  entries_.push_back({first, last, nullptr, std::move(handler)});
}

bool CCmdTarget::DispatchOwnCommand(unsigned id, int code, CCmdUI* ui, AFX_CMDHANDLERINFO* info) {
  const bool update = code == CN_UPDATE_COMMAND_UI;
  // Later entries (a derived class's) come first.
  for (auto it = entries_.rbegin(); it != entries_.rend(); ++it) {
    if (id < it->first || id > it->last) continue;
    if (update && it->update) {
      if (!ui) return false;
      // Cleared first, so that only a ContinueRouting call in this handler makes the answer false
      // and lets a routing override try the next target. Older entries for the id are not tried
      // either way.
      ui->m_bContinueRouting = false;
      it->update(ui);
      return !ui->m_bContinueRouting;
    }
    if (!update && it->command) {
      if (info) {
        info->pTarget = this;
        return true;
      }
      // Copy: the handler may change this object's map or delete the object.
      auto handler = it->command;
      handler(id);
      return true;
    }
  }
  return false;
}

bool CCmdTarget::OnCmdMsg(unsigned id, int code, CCmdUI* ui, AFX_CMDHANDLERINFO* info) {
  return DispatchOwnCommand(id, code, ui, info);
}

}  // namespace platform::framework
