// UKdrxWindowListDlg: "Windows" (dialog template 27026), the list of every view pane that the
// window menu's "More windows ..." opens. The user picks one caption; the frame then gives that
// pane the focus.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class wxWindow;

namespace office {

inline constexpr std::uint32_t kWindowListDlgTemplate = 27026;
inline constexpr int kWindowListDlgList = 1215;

class UKdrxWindowListDlg {
 public:
  // The captions are copied.
  explicit UKdrxWindowListDlg(std::vector<std::u16string> captions, wxWindow* parent = nullptr);
  // IDOK when a caption was chosen (OK, Enter or a double click on an entry), else IDCANCEL. With
  // no entry selected OK does nothing and the dialog stays.
  int DoModal();
  std::u16string GetSelectedTitle() const { return m_strSelected; }

 private:
  std::vector<std::u16string> m_Captions;
  std::u16string m_strSelected;
  wxWindow* m_pParent;
};

}  // namespace office
