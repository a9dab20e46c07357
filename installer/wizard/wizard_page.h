// The base of the wizard's pages: a page of the dialog kit inside the wizard dialog, with its
// title line, its Back and Next buttons, their keys, and the hooks through which a page decides
// its title, its buttons and whether the wizard may move on, go back or close.
#pragma once

#include <cstdint>
#include <string>

#include "PageLogic.h"
#include "dialog_builder.h"
#include "dlg_base.h"
#include "kit_wx.h"
#include "messages.h"
#include "qvs_button.h"
#include "qvs_combo.h"
#include "qvs_list.h"
#include "qvs_xlate.h"
#include "wx_window.h"

namespace installer::wizard {

class CInstallerWizardDlg;

class CWizardPage : public hvf_ui::CPropPgDlgBase {
 public:
  CWizardPage(instlogic::PageLogic& logic, const hvf_ui::DlgDef& def, CInstallerWizardDlg& wizard);

  // The kit's default-button action (Enter): clicks Next when it is shown and enabled.
  virtual bool OnDefaultAction();
  // The screen layout changed: the page takes the wizard's page area and its template's layout.
  virtual void OnLayoutChanged();
  // After the wizard showed the page: title font, title, buttons.
  virtual void OnShown();
  // Before the wizard destroys the page.
  virtual void OnLeaving() {}
  virtual bool IsNextEnabled() { return true; }
  virtual bool IsBackEnabled() { return true; }
  virtual std::u16string GetNextText();
  virtual std::u16string GetBackText();
  virtual std::u16string GetTitleText() { return {}; }
  virtual bool IsNextVisible() { return true; }
  virtual bool IsBackVisible() { return true; }
  // True when the page handled the cancel itself (the wizard then does nothing more).
  virtual bool OnCancelRequest() { return false; }
  // May the wizard go back / forward.
  virtual bool OnWizardBack() { return true; }
  virtual bool OnWizardNext() { return true; }
  // May the wizard close after the user confirmed the exit.
  virtual bool OnExitConfirmed() { return true; }
  // The Backspace key: clicks Back when it is shown and enabled.
  virtual bool OnBackKey();

  // The page's logic is about to be replaced (false) or stays after all (true): a page stops
  // and starts hearing its logic's reports here. A page without its logic acts on nothing.
  virtual void SetLogicAttached(bool attached) { logicAttached_ = attached; }
  bool IsLogicAttached() const { return logicAttached_; }

  void UpdatePageTitle();
  void UpdateButtons();
  // Puts the page over the wizard's area under its title bar, its controls scaled from the
  // template to that area.
  void FitToWizard();
  // Loads the bitmap resource into the picture static and shows or hides it.
  void SetStaticBitmap(int id, std::uint32_t bitmap, bool show);
  void SetStaticBitmapForLayout(int id, std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d, bool show);
  void CenterControlHorizontally(int id);
  // The kit's combo box (a drop-down list) or report list in place of the plain control the
  // template made under `id`: same place, tab position and font. Null when there is no such
  // control. A combo box keeps the height of one row; its template height is the dropped list's.
  hvf_ui::CQvsComboBox* UseKitComboBox(int id, int rowHeight);
  hvf_ui::CQvsListCtrl* UseKitList(int id);
  // Sets a text control's text, wrapped to its width.
  void SetText(int id, const std::u16string& text);
  // Posts a message to the page's own window (safe from any thread).
  void PostToPage(platform::ui::MessageId id, platform::ui::WParam wParam = 0);
  CInstallerWizardDlg& Wizard() { return wizard_; }
  instlogic::InstallerController& Controller();

  bool OnInitDialog() override;
  int OnKeyEnter() override { return OnDefaultAction() ? 1 : 0; }
  bool OnCommand(unsigned id, unsigned code, platform::ui::LParam lParam) override;

 protected:
  instlogic::PageLogic& logic_;
  CInstallerWizardDlg& wizard_;

 private:
  bool logicAttached_ = true;
};

}  // namespace installer::wizard
