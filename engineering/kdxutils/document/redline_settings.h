// The engineering base library's redline settings (RSSettingDlg): whether the cloud redlines of a
// job are shown when it opens, and their colour. A modal wx dialog through RunModalDialog; DoSave
// keeps the choice in the engineering settings ("RedlinesShowOnOpen", "RedlinesColour").
#pragma once

class wxWindow;

namespace kdx {
class USurveyDoc;
}

namespace kdxutils {

class RSSettingDlg {
 public:
  // `survey` may be null (no job open); `readOnly` shows the settings without letting them change.
  RSSettingDlg(kdx::USurveyDoc* survey, bool readOnly, wxWindow* parent);
  // wxID_OK when confirmed.
  int DoModal();
  void DoSave();
  bool ShowOnOpen() const { return showOnOpen_; }

 private:
  kdx::USurveyDoc* survey_;
  bool readOnly_;
  wxWindow* parent_;
  bool showOnOpen_;
  int colour_;
};

}  // namespace kdxutils
