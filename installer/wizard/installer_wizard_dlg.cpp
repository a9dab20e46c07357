/*
 * Drives the wizard by replacing one page window with the next: Next and Back arrive as messages,
 * the controller's navigator moves, and ShowCurrentPage builds the page for the new id and its
 * logic. GoNext and GoBack detach the page from its logic before asking the controller to move,
 * and attach it again when the move does not happen. The ways to end the run meet in EndWizard,
 * whose ending_ flag turns later Next, Back and Cancel requests into no-ops. page_ may be null at
 * any time between pages, so the handlers test it.
 */
#include "installer_wizard_dlg.h"

#include <wx/app.h>

#include "InstallRights.h"
#include "InstallerPrompts.h"
#include "PageNavigator.h"
#include "kit_layout.h"
#include "kit_relayout.h"
#include "message_box.h"
#include "messages.h"
#include "qvs_log.h"
#include "qvs_xlate.h"
#include "titlebar.h"
#include "wizard_ids.h"
#include "wizard_page.h"
#include "wizard_pages.h"
#include "wx_window.h"

namespace installer::wizard {

using namespace instlogic;

std::u16string GetInstallerTitle(const InstallerController& controller, bool preferShort) {
  const ProjectSettings& settings = const_cast<InstallerController&>(controller).GetPackage().GetSettings();
  CQvsStringW name;
  // A package without a short name leaves this empty, and the next line then takes the full
  // program name.
  if (preferShort && hvf_ui::GetUiLayout() == 0) name = settings.GetProgramShortName();
  if (name.IsEmpty()) name = settings.GetProgramName();
  return XlateFormat(u"{1} Installer", name).c_str();
}

CInstallerWizardDlg::CInstallerWizardDlg(const InstallerOptions& options, InstallerController& controller)
    : hvf_ui::CDlgBase(FieldOrder(106, 105, 108, 107), nullptr, true, kModule),
      options_(options),
      controller_(controller) {
  tabletMode_ = hvf_ui::IsTabletMode();
  hvf_ui::QvsSetBoldDialogFont(false);
  HideBackTitleButton();
  UseCancelTitleButton();
}

// The page is told to leave and is detached while the wizard's own members still exist; the base
// class destructor would be too late for that.
CInstallerWizardDlg::~CInstallerWizardDlg() { DestroyPage(); }

std::u16string CInstallerWizardDlg::GetProgramName() const {
  return const_cast<InstallerController&>(controller_).GetPackage().GetSettings().GetProgramName().c_str();
}

bool CInstallerWizardDlg::OnInitDialog() {
  hvf_ui::SetTabletPcFlag(false);
  hvf_ui::CDlgBase::OnInitDialog();
  BuildTitleMenu();
  // When the check ends the wizard no page is made, so page_ stays null for whatever runs until
  // the dialog closes.
  if (!CheckRightsOrRelaunch()) {
    ShowCurrentPage();
    Raise();
  }
  return true;
}

void CInstallerWizardDlg::OnDeferredInit() {
  // The dialog takes its final size first, because the page is then fitted to it.
  if (tabletMode_) hvf_ui::FitDialogToScreen(this, true);
  if (page_) page_->FitToWizard();
  platform::ui::PostMessage(Handle(), platform::ui::kWmActivate, 1, 0);
}

void CInstallerWizardDlg::BuildTitleMenu() {
  hvf_ui::CTitlebar& bar = GetTitlebar();
  if (!bar.ButtonMenu('A')) return;
  bar.InsertMenuItem('A', Xlate(u"About").c_str(), kCmdAbout, 0);
  bar.InsertMenuItem('A', u"", 0, 1, 0x800);
  bar.InsertMenuItem('A', Xlate(u"Exit").c_str(), hvf_ui::kIdCancelCommand, 2);
  // The kit's own items after them (its separator and Help) go.
  bar.RemoveMenuItem('A', 4);
  // The higher position went first: with the opposite order the item at 4 would slide down to 3
  // and the second call would miss it.
  bar.RemoveMenuItem('A', 3);
}

// The wish is recorded in either mode, but the window style changes only in tablet mode. The
// previous setting is returned so that a caller can put it back.
bool CInstallerWizardDlg::SetStayOnTop(bool stay) {
  const bool previous = stayOnTop_;
  stayOnTop_ = stay;
  if (tabletMode_) {
    long style = GetWindowStyleFlag();
    SetWindowStyleFlag(stay ? (style | wxSTAY_ON_TOP) : (style & ~wxSTAY_ON_TOP));
  }
  return previous;
}

void CInstallerWizardDlg::UpdateTitle() {
  std::u16string title = GetTitle(true);
  const CQvsStringW step = controller_.GetNavigator().GetStepText();
  if (!step.IsEmpty()) title += u" (" + std::u16string(step.c_str()) + u")";
  SetTitle(title);
}

int CInstallerWizardDlg::Ask(const std::u16string& text, std::uint32_t style) {
  const platform::ui::WindowHandle owner = page_ ? page_->Handle() : Handle();
  return QvsMessageBoxEx(owner, text.c_str(), GetTitle(true).c_str(), style);
}

// page_ is cleared before the page is called, so code that comes back into the wizard meanwhile
// finds no current page. After Next or Back the page is already detached when OnLeaving runs, so
// OnLeaving must not rely on hearing from its logic.
void CInstallerWizardDlg::DestroyPage() {
  if (!page_) return;
  CWizardPage* page = page_;
  page_ = nullptr;
  page->OnLeaving();
  page->SetLogicAttached(false);
  page->Destroy();
}

// The old page goes first and page_ is set again only after the new one was created, so each early
// return leaves the wizard without a page rather than with a stale pointer.
void CInstallerWizardDlg::ShowCurrentPage() {
  DestroyPage();
  const int id = controller_.GetNavigator().GetCurrentPageId();
  // The first page's logic is made when the wizard first shows it.
  if (!controller_.GetPageLogic()) controller_.CreatePageLogic(id);
  PageLogic* logic = controller_.GetPageLogic();
  if (!logic) {
    CQvsStringW line;
    line.Format(u"The wizard has no logic for page %d", id);
    QvsLogPrintf(u"%ls", line.c_str());
    return;
  }
  CWizardPage* page = MakePage(id, *logic, *this);
  if (!page) {
    QvsLogPrintf(u"The wizard has no page %d", id);
    UpdateTitle();
    return;
  }
  if (!page->CreatePage()) return;  // the kit destroyed it
  QvsLogPrintf(u"The wizard shows page %d", id);
  // Set before OnShown, so that calls the page makes back into the wizard, such as Ask, already
  // find it as the current page.
  page_ = page;
  page->FitToWizard();
  page->Show();
  page->OnShown();
  UpdateTitle();
  platform::ui::PostMessage(Handle(), platform::ui::kWmActivate, 1, 0);
}

void CInstallerWizardDlg::GoNext() {
  if (ending_) return;
  const int id = controller_.GetNavigator().GetCurrentPageId();
  // On the finish page Next ends the run instead of moving. A non-zero install result, or a
  // downloaded installer that does not start, ends it as cancelled; otherwise it ends as finished.
  if (id == kPageFinish) {
    if (controller_.GetInstallResult() != 0) {
      EndWizard(kWizardCancelled);
      return;
    }
    if (controller_.GetNavigator().GetWizardMode() == kModeNewVersionDownload &&
        !controller_.LaunchDownloadedInstaller()) {
      Ask(Xlate(u"Failed to launch the installer of the new version").c_str(),
          platform::ui::kMbOk | platform::ui::kMbIconExclamation);
      EndWizard(kWizardCancelled);
      return;
    }
    EndWizard(kWizardFinished);
    return;
  }
  // The page stops hearing its logic before the navigation replaces it.
  if (page_) page_->SetLogicAttached(false);
  const size_t before = controller_.GetNavigator().GetCurrentIndex();
  // A move counts when the controller agrees and either the index or the page id has changed.
  // Staying at index 0 with another page id there is a move too; with both unchanged the page
  // stays.
  const bool moved = controller_.GoToNextPage() && (controller_.GetNavigator().GetCurrentIndex() != before ||
                                                    controller_.GetNavigator().GetCurrentPageId() != id);
  if (moved) {
    ShowCurrentPage();
  } else if (page_) {
    // Undoes the detachment above; otherwise the page that stays would no longer hear its logic.
    page_->SetLogicAttached(true);
    page_->UpdateButtons();
  }
}

void CInstallerWizardDlg::GoBack() {
  if (ending_) return;
  const size_t before = controller_.GetNavigator().GetCurrentIndex();
  if (page_) page_->SetLogicAttached(false);
  // Only the index is compared here, unlike in GoNext: another page id at the same index does not
  // count as going back.
  if (controller_.GoToPreviousPage() && controller_.GetNavigator().GetCurrentIndex() != before) {
    ShowCurrentPage();
  } else if (page_) {
    page_->SetLogicAttached(true);
  }
}

// The first result wins. The flag is set before EndDialog, so a request arriving while the dialog
// closes can neither replace the result nor change the page.
void CInstallerWizardDlg::EndWizard(int result) {
  if (ending_) return;
  ending_ = true;
  EndDialog(result);
}

int CInstallerWizardDlg::OnKeyEnter() {
  if (page_ && !ending_) page_->OnDefaultAction();
  return 1;
}

// Each party can stop the exit in turn: the page may take the request for itself, the user may
// decline, and the page may still hold the exit back after the confirmation. Without prompts
// nobody can confirm, so the request is dropped.
void CInstallerWizardDlg::OnCancel() {
  if (ending_) return;
  if (page_ && page_->OnCancelRequest()) return;
  InstallerPrompts* prompts = controller_.GetPrompts();
  if (!prompts || !prompts->ConfirmExit()) return;
  if (page_ && !page_->OnExitConfirmed()) return;
  EndWizard(kWizardCancelled);
}

bool CInstallerWizardDlg::OnCommand(unsigned id, unsigned, platform::ui::LParam) {
  if (id == kCmdAbout) {
    ShowAboutDialog(*this);
    return true;
  }
  return false;
}

bool CInstallerWizardDlg::OnMessage(platform::ui::Message& msg) {
  switch (msg.id) {
    case kMsgWizardNext: GoNext(); return true;
    case kMsgWizardBack: GoBack(); return true;
    case platform::ui::kWmActivate:
      // OnDeferredInit and ShowCurrentPage post this message themselves, so in tablet mode the
      // topmost style is applied again after each new page.
      if (tabletMode_ && stayOnTop_) SetStayOnTop(true);
      return false;
    default: return false;
  }
}

void CInstallerWizardDlg::ApplyCurrentLayout() {
  hvf_ui::CDlgBase::ApplyCurrentLayout();
  if (page_) page_->OnLayoutChanged();
  // Centred last, after the base class and the page have taken the new layout.
  CentreOnScreen();
}

bool CInstallerWizardDlg::CheckRightsOrRelaunch() {
  CQvsStringW owner;
  const int rights = CheckInstallRights(controller_, &owner);
  if (rights == kRightsOtherOwner) {
    Ask(XlateFormat(u"A previous installation is owned by {1}.\n\nPlease login as the installation owner to update or "
                    u"uninstall the existing installation.",
                    owner)
            .c_str(),
        platform::ui::kMbOk | platform::ui::kMbIconHand);
    EndWizard(kWizardCancelled);
    return true;
  }
  if (rights == kRightsAdminNeeded) {
    Ask(Xlate(u"The installer needs administrator privileges to proceed.").c_str(),
        platform::ui::kMbOk | platform::ui::kMbIconHand);
    EndWizard(kWizardCancelled);
    return true;
  }
  return false;
}

bool CInstallerWizardDlg::ChooseInstallerSaveFolder() {
  CQvsStringW fileName;
  uint64_t size = 0;
  if (!controller_.GetAvailableUpdateFile(&fileName, &size)) return false;
  return ChooseNewInstallerPath(*this, fileName, size);
}

}  // namespace installer::wizard
