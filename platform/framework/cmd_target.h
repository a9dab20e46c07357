// Command targets: objects with a command map (command handlers and update handlers by id), and
// CCmdUI, through which update handlers enable, check and name a menu item or button.
//
// A class adds its entries in its constructor; an entry added later for the same id (by a
// derived class) takes precedence, so a derived map is searched before its base's, as with
// message maps. OnCmdMsg answers true when an entry handled the command; classes that route
// commands on (views to their document, frames to their active view and the application)
// override it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "framework_ids.h"
#include "runtime_class.h"

namespace platform::framework {

class CCmdTarget;

// What a handler query found (OnCmdMsg with a non-null info only asks whether a handler exists).
struct AFX_CMDHANDLERINFO {
  CCmdTarget* pTarget = nullptr;
};

class CCmdUI {
 public:
  virtual ~CCmdUI() = default;

  unsigned m_nID = 0;
  // Set by Enable: whether an update handler took a decision.
  bool m_bEnableChanged = false;
  // Set by ContinueRouting: the update goes on to the next target.
  bool m_bContinueRouting = false;

  virtual void Enable(bool on = true);
  virtual void SetCheck(int check = 1);  // 0 unchecked, 1 checked, 2 indeterminate
  void SetRadio(bool on = true) { SetCheck(on ? 1 : 0); }
  virtual void SetText(std::u16string_view text);
  void ContinueRouting() { m_bContinueRouting = true; }

  // Routes the update through `target`. When no update handler decided and
  // `disableIfNoHandler` is set, the item is enabled exactly when a command handler exists.
  // Answers whether an update handler ran.
  bool DoUpdate(CCmdTarget* target, bool disableIfNoHandler);
};

// A CCmdUI that keeps what the handlers asked for.
class CCmdUIState : public CCmdUI {
 public:
  explicit CCmdUIState(unsigned id) { m_nID = id; }
  void Enable(bool on = true) override;
  void SetCheck(int check = 1) override { checked = check; }
  void SetText(std::u16string_view text) override { this->text = std::u16string(text); }

  std::optional<bool> enabled;
  std::optional<int> checked;
  std::optional<std::u16string> text;
};

class CCmdTarget : public CObject {
  DECLARE_DYNAMIC(CCmdTarget)

 public:
  CCmdTarget() = default;
  CCmdTarget(const CCmdTarget&) = delete;
  CCmdTarget& operator=(const CCmdTarget&) = delete;

  // Runs the entry for command `id`: code CN_COMMAND runs its command handler (with `info`
  // set, only reports that one exists), CN_UPDATE_COMMAND_UI its update handler with `ui`.
  virtual bool OnCmdMsg(unsigned id, int code, CCmdUI* ui, AFX_CMDHANDLERINFO* info);

 protected:
  void MapCommand(unsigned id, std::function<void()> handler);
  void MapCommandRange(unsigned first, unsigned last, std::function<void(unsigned id)> handler);
  void MapUpdateCommandUI(unsigned id, std::function<void(CCmdUI*)> handler);
  void MapUpdateCommandUIRange(unsigned first, unsigned last, std::function<void(CCmdUI*)> handler);

  // Only this object's own entries (no routing).
  bool DispatchOwnCommand(unsigned id, int code, CCmdUI* ui, AFX_CMDHANDLERINFO* info);

 private:
  struct Entry {
    unsigned first;
    unsigned last;
    std::function<void(unsigned)> command;
    std::function<void(CCmdUI*)> update;
  };
  std::vector<Entry> entries_;
};

}  // namespace platform::framework
