/*
 * Supplies what the wizard's pages share: title, Back and Next buttons, resizing, bitmaps and the
 * swap of plain controls for kit ones. A derived page fills its controls in its own OnShown and
 * then calls the one here, which asks the page's virtual methods for the title and button states.
 * Back and Next arrive in OnCommand, where OnWizardBack or OnWizardNext may refuse; otherwise a
 * message is posted to the wizard, which is left to switch pages.
 */
#include "wizard_page.h"

#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "installer_wizard_dlg.h"
#include "kit_bitmaps.h"
#include "kit_colors.h"
#include "kit_layout.h"
#include "kit_relayout.h"
#include "kit_wx.h"
#include "messages.h"
#include "qvs_button.h"
#include "qvs_static.h"
#include "qvs_xlate.h"
#include "titlebar.h"
#include "wizard_ids.h"
#include "wx_window.h"

namespace installer::wizard {

using platform::ui::WindowFromHandle;

CWizardPage::CWizardPage(instlogic::PageLogic& logic, const hvf_ui::DlgDef& def, CInstallerWizardDlg& wizard)
    : hvf_ui::CPropPgDlgBase(def, &wizard, kModule), logic_(logic), wizard_(wizard) {}

instlogic::InstallerController& CWizardPage::Controller() { return wizard_.Controller(); }

bool CWizardPage::OnInitDialog() {
  hvf_ui::CPropPgDlgBase::OnInitDialog();
  // Backspace goes back before a control of the page sees it (unless the page keeps it).
  Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
    // Returning without Skip swallows the key. When OnBackKey refuses, Skip passes it on, so a
    // text field can still delete.
    if (event.GetKeyCode() == WXK_BACK && !event.AltDown() && OnBackKey()) return;
    event.Skip();
  });
  return true;
}

// Acts as a press of Next by posting its command, so the same OnCommand path runs. It returns true
// even when Next is hidden or disabled.
bool CWizardPage::OnDefaultAction() {
  wxWindow* next = FindWindow(kIdNext);
  if (next && next->IsShown() && next->IsEnabled())
    platform::ui::PostMessage(Handle(), platform::ui::kWmCommand, platform::ui::MakeWParam(kIdNext, 0), 0);
  return true;
}

bool CWizardPage::OnBackKey() {
  wxWindow* back = FindWindow(kIdBack);
  if (!back || !back->IsShown() || !back->IsEnabled()) return false;
  platform::ui::PostMessage(Handle(), platform::ui::kWmCommand, platform::ui::MakeWParam(kIdBack, 0), 0);
  return true;
}

std::u16string CWizardPage::GetNextText() { return Xlate(u"Next").c_str(); }
std::u16string CWizardPage::GetBackText() { return Xlate(u"Back").c_str(); }

void CWizardPage::OnLayoutChanged() {
  const int layout = hvf_ui::GetUiLayout();
  // The layout is reapplied only when it really changes, but the fit below runs on each call
  // because the wizard's size can change within one layout.
  if (layout != currentLayout) {
    currentLayout = layout;
    ApplyCurrentLayout();
  }
  FitToWizard();
}

void CWizardPage::OnShown() {
  if (wxWindow* title = FindWindow(kIdPageTitle)) title->SetFont(hvf_ui::ToWxFont(hvf_ui::MakeDialogLogFont(true)));
  UpdatePageTitle();
  UpdateButtons();
  Refresh();
}

void CWizardPage::UpdatePageTitle() { SetText(kIdPageTitle, GetTitleText()); }

void CWizardPage::UpdateButtons() {
  struct Button {
    int id;
    bool visible, enabled;
    std::u16string text;
  };
  const Button buttons[] = {{kIdBack, IsBackVisible(), IsBackEnabled(), GetBackText()},
                            {kIdNext, IsNextVisible(), IsNextEnabled(), GetNextText()}};
  for (const Button& b : buttons) {
    wxWindow* w = FindWindow(b.id);
    if (!w) continue;
    w->Show(b.visible);
    w->Enable(b.enabled);
    if (hvf_ui::FromWxString(w->GetLabel()) != b.text) {
      w->SetLabel(hvf_ui::ToWxString(b.text));
      w->Refresh();
    }
  }
}

// The page fills the wizard's client area below the title bar. With a client of 600 by 450 and a
// bar of 30, the target is 600 by 420 at y 30, and controls laid out for 500 by 350 are scaled to
// it. The old size must be read before SetSize; an empty page is not scaled, as it gives no size
// to scale from.
void CWizardPage::FitToWizard() {
  const wxSize client = wizard_.GetClientSize();
  const int bar = hvf_ui::GetTitlebarHeight();
  const wxSize now = GetClientSize();
  const platform::ui::Size target{client.x, std::max(1, client.y - bar)};
  if (now.x > 0 && now.y > 0 && (now.x != target.cx || now.y != target.cy))
    hvf_ui::ScaleChildControls(this, {now.x, now.y}, target);
  SetSize(0, bar, target.cx, target.cy);
}

void CWizardPage::SetStaticBitmap(int id, std::uint32_t bitmap, bool show) {
  auto* picture = dynamic_cast<hvf_ui::CQvsStatic*>(FindWindow(id));
  if (!picture) return;
  const wxBitmap loaded = hvf_ui::LoadKitBitmap(platform::ui::ResourceId(bitmap), kModule);
  // A failed load clears the picture. SetImage hands back the earlier bitmap, which is deleted
  // here only when the control doesn't own its image.
  wxBitmap* previous = picture->SetImage(loaded.IsOk() ? new wxBitmap(loaded) : nullptr);
  if (!picture->OwnsImage()) delete previous;
  picture->Show(show);
  picture->Refresh();
}

void CWizardPage::SetStaticBitmapForLayout(int id, std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                                           bool show) {
  SetStaticBitmap(id, BitmapForLayout(currentLayout, a, b, c, d), show);
}

namespace {

// Puts `kit` where `plain` was (tab order, font, kit colours of an input control) and removes `plain`.
void TakePlace(wxWindow* plain, wxWindow* kit) {
  kit->MoveAfterInTabOrder(plain);
  kit->SetFont(plain->GetFont());
  kit->SetBackgroundColour(hvf_ui::ToWxColour(hvf_ui::QvsGetColor(2)));
  kit->SetForegroundColour(hvf_ui::ToWxColour(hvf_ui::QvsGetColor(3)));
  kit->Show(plain->IsShown());
  // Destroy comes last because the lines above still read from the old control.
  plain->Destroy();
}

}  // namespace

// A second call finds the kit control under the same id and returns it, so callers needn't track
// the swap; null means the page has no such control. The height is capped: a plain rectangle 120
// high with rowHeight 24 gives 24.
hvf_ui::CQvsComboBox* CWizardPage::UseKitComboBox(int id, int rowHeight) {
  wxWindow* plain = FindWindow(id);
  if (!plain) return nullptr;
  if (auto* kit = dynamic_cast<hvf_ui::CQvsComboBox*>(plain)) return kit;
  const wxRect r = plain->GetRect();
  auto* kit = new hvf_ui::CQvsComboBox(this, id, r.GetPosition(), wxSize(r.width, std::min(r.height, rowHeight)));
  TakePlace(plain, kit);
  return kit;
}

hvf_ui::CQvsListCtrl* CWizardPage::UseKitList(int id) {
  wxWindow* plain = FindWindow(id);
  if (!plain) return nullptr;
  if (auto* kit = dynamic_cast<hvf_ui::CQvsListCtrl*>(plain)) return kit;
  const wxRect r = plain->GetRect();
  auto* kit = new hvf_ui::CQvsListCtrl(this, id, r.GetPosition(), r.GetSize(), wxLC_REPORT | wxLC_SINGLE_SEL | wxBORDER_SIMPLE);
  TakePlace(plain, kit);
  return kit;
}

void CWizardPage::CenterControlHorizontally(int id) {
  wxWindow* w = FindWindow(id);
  if (!w) return;
  const wxRect r = w->GetRect();
  w->Move((GetClientSize().x - r.width) / 2, r.y);
}

void CWizardPage::SetText(int id, const std::u16string& text) {
  wxWindow* w = FindWindow(id);
  if (!w) return;
  if (auto* label = dynamic_cast<wxStaticText*>(w)) {
    // The width is taken before SetLabel, which may resize the label to its text. It then limits
    // the wrapping and is restored, so only the height follows the text.
    const int width = label->GetSize().x;
    label->SetLabel(hvf_ui::ToWxString(text));
    if (width > 0) label->Wrap(width);
    label->SetSize(width, label->GetSize().y);
    return;
  }
  platform::ui::SetWindowText(platform::ui::HandleOf(w), text);
}

// Workers reach the page through this: posting returns without waiting, and the page handles the
// message later on its own thread.
void CWizardPage::PostToPage(platform::ui::MessageId id, platform::ui::WParam wParam) {
  platform::ui::PostMessage(Handle(), id, wParam, 0);
}

bool CWizardPage::OnCommand(unsigned id, unsigned, platform::ui::LParam) {
  if (id == kIdBack) {
    if (OnWizardBack()) platform::ui::PostMessage(wizard_.Handle(), kMsgWizardBack, 0, 0);
    return true;
  }
  if (id == kIdNext) {
    // A false from OnWizardNext keeps the page where it is, yet the command still counts as
    // handled.
    if (OnWizardNext()) platform::ui::PostMessage(wizard_.Handle(), kMsgWizardNext, 0, 0);
    return true;
  }
  return false;
}

}  // namespace installer::wizard
