/*
 * Tells the user of a newer version and, if its download is offered, lets them take it or keep the
 * current one. The choice is held by the logic: OnShown sets the two buttons from it, OnCommand
 * writes clicks back, and OnWizardNext reads it to decide whether a folder must be chosen first.
 */
#include "page_new_version.h"

#include "installer_wizard_dlg.h"
#include "qvs_xlate.h"
#include "wizard_ids.h"
#include "wizard_pages.h"

namespace installer::wizard {

using namespace instlogic;

namespace {
constexpr int kMessage = 1085, kNotes = 1086, kDownload = 1084, kKeep = 1083;
std::u16string X(const char16_t* text) { return Xlate(text).c_str(); }
}  // namespace

// This page registers no observer with its logic, so it needs no detaching in a destructor.
CPageNewVersion::CPageNewVersion(PageNewVersionLogic& logic, CInstallerWizardDlg& wizard)
    : CWizardPage(logic, FieldOrder(147, 148, 149, 146), wizard), logic_(logic) {}

std::u16string CPageNewVersion::GetTitleText() { return X(u"New version available"); }

void CPageNewVersion::OnShown() {
  const bool offered = logic_.IsDownloadOffered();
  // The opposite of the stored choice; exactly one of the two buttons is ticked from it.
  const bool keep = !logic_.GetDownloadChoice();
  const CQvsStringW program = wizard_.GetProgramName().c_str();
  const CQvsStringW version = logic_.GetNewVersionText();
  SetText(kMessage,
          (offered ? XlateFormat(u"A more recent version of {1} (version {2}) is currently available for download.",
                                 program.c_str(), version.c_str())
                   : XlateFormat(u"A more recent version of {1} (version {2}) has been released.", program.c_str(),
                                 version.c_str()))
              .c_str());
  SetItemText(kNotes, X(u"Show release notes"));
  ShowItem(kNotes, logic_.HasReleaseNotes());
  SetItemText(kDownload, X(u"Download and install the new version"));
  SetItemText(kKeep, X(u"Keep the current version"));
  platform::ui::SendMessage(GetItem(kDownload), hvf_ui::kBmSetCheck, keep ? 0 : 1);
  platform::ui::SendMessage(GetItem(kKeep), hvf_ui::kBmSetCheck, keep ? 1 : 0);
  // Without an offer both buttons are hidden, and the message only says that the version has been
  // released.
  ShowItem(kDownload, offered);
  ShowItem(kKeep, offered);
  CWizardPage::OnShown();
  // The focus goes to the ticked button, or to Next when there is no choice to make.
  FocusItem(offered ? (keep ? kKeep : kDownload) : kIdNext);
}

bool CPageNewVersion::OnCommand(unsigned id, unsigned code, platform::ui::LParam lParam) {
  switch (static_cast<int>(id)) {
    case kNotes:
      ShowTextDialog(wizard_, TextDialogKind::kReleaseNotes, logic_.GetReleaseNotes().c_str());
      return true;
    // Stored with each click, so the choice is known before Next is pressed.
    case kDownload: logic_.SetDownloadChoice(true); return true;
    case kKeep: logic_.SetDownloadChoice(false); return true;
    default: return CWizardPage::OnCommand(id, code, lParam);
  }
}

bool CPageNewVersion::OnWizardNext() {
  // Without an offered download there is nothing to choose: the run goes on with this version.
  if (!logic_.IsDownloadOffered() || !logic_.GetDownloadChoice()) return true;
  // The result of the folder choice decides whether the wizard leaves this page.
  return wizard_.ChooseInstallerSaveFolder();
}

}  // namespace installer::wizard
