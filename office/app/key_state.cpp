#include "key_state.h"

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/event.h>
#include <wx/toplevel.h>

#include <memory>

namespace office {

namespace {

// Key symbols of the two Shift keys, as GTK reports them in a key event's raw code.
constexpr unsigned kShiftLeftSymbol = 0xFFE1;
constexpr unsigned kShiftRightSymbol = 0xFFE2;

// Watches every key event of the program (it consumes none).
class ShiftKeyTracker : public wxEventFilter {
 public:
  int FilterEvent(wxEvent& event) override {
    const wxEventType type = event.GetEventType();
    if (type == wxEVT_KEY_DOWN || type == wxEVT_KEY_UP) {
      const auto& key = static_cast<wxKeyEvent&>(event);
      if (key.GetKeyCode() == WXK_SHIFT) {
        const bool down = type == wxEVT_KEY_DOWN;
        if (key.GetRawKeyCode() == kShiftLeftSymbol) left_ = down;
        else if (key.GetRawKeyCode() == kShiftRightSymbol) right_ = down;
        else left_ = down;  // a Shift key the display does not name
      }
    } else if (type == wxEVT_ACTIVATE_APP && !static_cast<wxActivateEvent&>(event).GetActive()) {
      left_ = right_ = false;  // released keys may never be reported to an inactive program
    }
    return Event_Skip;
  }
  int Mode() const { return left_ ? 1 : right_ ? 2 : 0; }

 private:
  bool left_ = false;
  bool right_ = false;
};

std::unique_ptr<ShiftKeyTracker> g_tracker;

}  // namespace

void StartShiftKeyTracking() {
  if (g_tracker) return;
  g_tracker = std::make_unique<ShiftKeyTracker>();
  wxEvtHandler::AddFilter(g_tracker.get());
}

void StopShiftKeyTracking() {
  if (!g_tracker) return;
  wxEvtHandler::RemoveFilter(g_tracker.get());
  g_tracker.reset();
}

int CurrentShiftMode() { return g_tracker ? g_tracker->Mode() : 0; }

bool IsForegroundFreeOfModalLoop() {
  if (!wxGetActiveWindow()) return false;
  for (wxWindow* window : wxTopLevelWindows) {
    auto* dialog = dynamic_cast<wxDialog*>(window);
    if (dialog && dialog->IsModal()) return false;
  }
  return true;
}

}  // namespace office
