// What the wizard dialog and its pages reach of each other: the page of an id, and the small
// dialogs and choosers the pages open.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "InstTypes.h"
#include "PageLogic.h"

namespace installer::wizard {

class CInstallerWizardDlg;
class CWizardPage;

// The page of the id over its logic, constructed but not yet created; null for an id outside
// 1 to 11 or a logic of another kind.
CWizardPage* MakePage(int id, instlogic::PageLogic& logic, CInstallerWizardDlg& wizard);

// The About box of the title-bar menu.
void ShowAboutDialog(CInstallerWizardDlg& wizard);

enum class TextDialogKind { kReleaseNotes, kDetails };
// The release notes or the list of missing files, read-only, modal.
void ShowTextDialog(CInstallerWizardDlg& wizard, TextDialogKind kind, const std::u16string& text);

// The File in Use question: 0 ignore, 1 retry, 2 exit.
int AskFileInUse(CInstallerWizardDlg* wizard, const std::vector<std::u16string>& processes, bool hideExit);

// A folder chosen by the user, starting at `start`; false when cancelled.
bool ChooseFolder(CWizardPage& page, const std::u16string& title, const std::u16string& start, std::u16string* chosen);

// Where the newer installer is saved: asks until a usable folder is chosen or the user gives
// up; prepares the download and answers true for an accepted path.
bool ChooseNewInstallerPath(CInstallerWizardDlg& wizard, const CQvsStringW& fileName, uint64_t size);

}  // namespace installer::wizard
