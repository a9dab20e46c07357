// UHintDialog: the hints window of the engineering base library, a small floating window that
// lists hints for what the user is doing in the active view. It keeps a stack of ids: the bottom
// entry is a view type (1 to 12), the entries above are the commands running in that view.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class wxListBox;
class wxWindow;

namespace kdxutils {

inline constexpr std::uint32_t kHintDialogTemplate = 26520;
// The list of hints in the template.
inline constexpr int kHintDialogList = 1001;

class UHintDialog {
 public:
  UHintDialog() = default;
  ~UHintDialog();
  UHintDialog(const UHintDialog&) = delete;
  UHintDialog& operator=(const UHintDialog&) = delete;

  // Makes the window, hidden, from the dialog template of the resource module, over `parent` when
  // one is given (it then stays above it and goes with it); false when it cannot be made.
  bool Create(std::uint32_t templateId, wxWindow* parent);
  wxWindow* GetWindow() const;
  bool IsVisible() const;
  void Show(bool show);

  // Shows these lines.
  void UpdateDisplay(const std::vector<std::u16string>& lines);
  std::vector<std::u16string> GetDisplayedLines() const;

  // The stack of ids.
  int GetCount() const { return static_cast<int>(ids_.size()); }
  // The bottom entry (the view type), 0 when the stack is empty.
  unsigned GetBottom() const { return ids_.empty() ? 0 : ids_.front(); }
  void Push(unsigned id) { ids_.push_back(id); }
  // Removes the top entry; answers the entry then on top (0 when none is left).
  unsigned Pop();
  // Starts the stack again with the view type alone.
  void ResetIDs(unsigned viewType) { ids_.assign(1, viewType); }

 private:
  // The window and its list while they exist. A window made over an owner goes when its owner
  // does; its destruction clears these (the handler keeps them alive as long as it may run).
  struct Windows {
    wxWindow* window = nullptr;
    wxListBox* list = nullptr;
  };
  wxWindow* Window() const { return windows_ ? windows_->window : nullptr; }
  wxListBox* List() const { return windows_ ? windows_->list : nullptr; }
  std::shared_ptr<Windows> windows_;
  std::vector<unsigned> ids_;
};

}  // namespace kdxutils
