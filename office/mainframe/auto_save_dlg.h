// UAutoSaveDlg: the save reminder ("Save Reminder", dialog template 27017 of the program's
// resources). It asks whether to save the job now and when to ask again, in minutes.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

class wxWindow;

namespace office {

inline constexpr std::uint32_t kAutoSaveDlgTemplate = 27017;
// The "No" button and the interval field of the template.
inline constexpr int kAutoSaveDlgNo = 1204;
inline constexpr int kAutoSaveDlgInterval = 1203;
// The interval the field takes, in minutes.
inline constexpr int kMinReminderInterval = 1;
inline constexpr int kMaxReminderInterval = 1440;

// The interval typed in the field when it is a whole number from 1 to 1440; nothing otherwise.
std::optional<int> ParseReminderInterval(std::u16string_view text);

class UAutoSaveDlg {
 public:
  // The interval starts as the stored reminder interval.
  explicit UAutoSaveDlg(wxWindow* parent = nullptr);
  // "Yes" answers IDOK (1), "No" answers 1204, both with a valid interval in m_nInterval;
  // Escape and the close box answer IDCANCEL (2) without looking at the field.
  int DoModal();

  int m_nInterval;

 private:
  wxWindow* parent_;
};

}  // namespace office
