// The wizard's private messages, the controls every page shares, and the templates of the
// wizard dialog, its pages and its small dialogs (one per screen layout).
#pragma once

#include "dlg_base.h"
#include "message_types.h"

namespace installer::wizard {

using platform::ui::MessageId;

// Posted by the workers to a page, and by the pages to the wizard. wParam as noted; lParam 0.
inline constexpr MessageId kMsgUpdateSearchEnded = 0x784;      // result code (also the licence download)
inline constexpr MessageId kMsgStartDownloadProgress = 0x785;  // percent
inline constexpr MessageId kMsgIntegrityDone = 0x786;          // 1 valid, 0 corrupted
inline constexpr MessageId kMsgInstallerUpdatePhase = 0x787;   // 1 languages, 0 installer
inline constexpr MessageId kMsgIntegrityProgress = 0x788;      // percent
inline constexpr MessageId kMsgStorageSpace = 0x78f;           // 1 free space ready, 0 computing
inline constexpr MessageId kMsgWizardNext = 0x7b7;
inline constexpr MessageId kMsgWizardBack = 0x7b8;
inline constexpr MessageId kMsgFinishAction = 0x7cb;  // flag
inline constexpr MessageId kMsgInstallProgress = 0x7e8;
inline constexpr MessageId kMsgDownloadProgress = 0x7ed;
inline constexpr MessageId kMsgWaitingForDownload = 0x7f2;  // 1 waiting
inline constexpr MessageId kMsgValidation = 0x7f7;          // 1 validating
inline constexpr MessageId kMsgRemainingTime = 0x7fc;
inline constexpr MessageId kMsgAbsoluteProgress = 0x801;
inline constexpr MessageId kMsgStepStarted = 0x806;
inline constexpr MessageId kMsgStepsBegin = 0x80b;
inline constexpr MessageId kMsgStepDone = 0x810;
// The reports a worker cannot act on directly here (a window belongs to the thread that made
// it): the progress page's phase change, and the start page's reports that change controls.
inline constexpr MessageId kMsgPhase = 0x7e3;               // phase kind
inline constexpr MessageId kMsgStartChecksChanged = 0x789;  // which report (StartReport)

// Controls of every page.
inline constexpr int kIdPageTitle = 1006;
inline constexpr int kIdBack = 1008;
inline constexpr int kIdNext = 1009;

// A DlgDef from template ids given in the order of its fields (layouts 0, 3, 1, 2).
inline hvf_ui::DlgDef FieldOrder(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
  return hvf_ui::DlgDef(a, c, d, b);
}

// A bitmap id by screen layout, from ids in the order of the DlgDef fields.
inline std::uint32_t BitmapForLayout(int layout, std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
  return FieldOrder(a, b, c, d).GetTemplateId(layout);
}

// The resource module of the installer's templates and pictures.
inline constexpr char16_t kModule[] = u"installer";

}  // namespace installer::wizard
