/*
 * Repositions and scales the children of existing dialogs when the layout or screen changes, and
 * measures templates through short-lived hidden dialogs. Positions come either from a matching
 * template dialog, child by child, or from scaling the present rectangles by the ratio of target
 * to base size. The probe functions create a dialog, read its size or base units, destroy it and
 * work on with the copied numbers. They need the running wx application and its main thread, and
 * otherwise return a fallback value.
 */
#include "kit_relayout.h"

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/statbmp.h>
#include <wx/textctrl.h>
#include <wx/thread.h>

#include <algorithm>
#include <cstdio>

#include "dialog_builder.h"
#include "dlg_base.h"
#include "kit_bitmaps.h"
#include "kit_layout.h"
#include "messages.h"
#include "qvs_button.h"
#include "qvs_edit.h"
#include "qvs_static.h"
#include "qvs_log.h"
#include "resources.h"
#include "titlebar.h"
#include "wx_window.h"

namespace hvf_ui {
namespace {

using platform::ui::Rect;

// Makes a template of the kit's resources as a hidden dialog with a plain window per control.
wxDialog* MakeProbe(std::uint32_t templateId, platform::ui::DialogBaseUnits* base) {
  if (!wxTheApp || !wxIsMainThread()) return nullptr;
  auto& store = platform::ui::ResourceStore::Global();
  if (!store.HasModule(kKitModule)) platform::ui::LoadModuleResources(kKitModule);
  const platform::ui::DialogTemplate* tmpl = store.FindDialog(kKitModule, templateId);
  if (!tmpl) return nullptr;
  // The controls are cleared on a copy, so the stored template keeps them and the probe is an
  // empty dialog that still has the template's size and base units. The caller must destroy the
  // probe.
  platform::ui::DialogTemplate plain = *tmpl;
  plain.controls.clear();
  platform::ui::DialogBuilder builder;
  wxDialog* probe = builder.Create(nullptr, plain);
  if (probe && base) *base = builder.LastBaseUnits();
  return probe;
}

// Compares window pointers rather than ids, so a dialog control that shares an id with a title bar
// button is still laid out.
bool IsKitButton(const CTitlebar& titlebar, const wxWindow* child) {
  for (int slot = 0; slot < kTitlebarSlots; ++slot) {
    const CTitlebar::Slot* s = titlebar.GetSlot(SlotToKey(slot));
    if (s && s->window && static_cast<const wxWindow*>(s->window) == child) return true;
  }
  return false;
}

}  // namespace

bool CopyControlLayout(wxWindow* dialog, wxWindow* templateDialog, const CTitlebar* titlebar, bool quiet) {
  if (!dialog || !templateDialog) {
    QVS_DBGCHK("CopyControlLayout: missing window");
    return false;
  }
  const int offset = titlebar ? GetTitlebarHeight() : 0;
  for (wxWindow* child : dialog->GetChildren()) {
    if (child->IsTopLevel() || (titlebar && IsKitButton(*titlebar, child))) continue;
    // A password edit's reveal button follows its edit.
    if (child->GetId() == kRevealButtonId && dynamic_cast<CQvsButton*>(child)) continue;
    const int id = child->GetId();
    if (id < 0) {
      QVS_DBGCHK("Control ID is IDC_STATIC.");
      continue;
    }
    wxWindow* model = templateDialog->FindWindow(id);
    // FindWindow also searches nested windows. A match deeper down is refused because its
    // rectangle is relative to another parent.
    if (!model || model->GetParent() != templateDialog) {
      if (id >= 100 && !quiet) {
        char text[80];
        std::snprintf(text, sizeof text, "VGA and VGA Wide resources mismatch. Control %d is missed.", id);
        QVS_DBGCHK(text);
      }
      continue;
    }
    const wxRect r = model->GetRect();
    if (IsPictureStatic(child)) {
      child->Move(r.x, r.y + offset);  // a picture keeps its own size
    } else {
      child->SetSize(r.x, r.y + offset, r.width, r.height);
    }
  }
  return true;
}

void ScaleChildControls(wxWindow* dialog, platform::ui::Size from, platform::ui::Size to) {
  if (!dialog || from.cx <= 0 || from.cy <= 0) return;
  // The product is formed in 64 bits so that large coordinates cannot overflow before the
  // division.
  auto sx = [&](int v) { return static_cast<int>(static_cast<long long>(v) * to.cx / from.cx); };
  auto sy = [&](int v) { return static_cast<int>(static_cast<long long>(v) * to.cy / from.cy); };
  for (wxWindow* child : dialog->GetChildren()) {
    if (child->IsTopLevel()) continue;
    const wxRect r = child->GetRect();
    // Scales the edges, not the width, so that neighbours stay flush after rounding. GetRight is
    // inclusive, hence the +1 and -1. From width 100 to 150, a child at x 10 with width 21 has its
    // end edge at 31; it becomes x 15 to edge 46, width 31, and a neighbour starting at 31 also
    // lands on 46.
    wxRect scaled(wxPoint(sx(r.x), sy(r.y)), wxPoint(sx(r.GetRight() + 1) - 1, sy(r.GetBottom() + 1) - 1));
    if (IsPictureStatic(child)) {
      // Half the size difference centres the picture; the lower bound 0 keeps a picture larger
      // than its scaled place from starting outside the dialog.
      child->Move(std::max(0, scaled.x + (scaled.width - r.width) / 2), std::max(0, scaled.y + (scaled.height - r.height) / 2));
      continue;
    }
    auto* edit = dynamic_cast<wxTextCtrl*>(child);
    if (edit && !edit->IsMultiLine()) scaled.height = r.height;
    child->SetSize(scaled);
  }
}

void FitDialogToLayout(wxWindow* dialog, const Rect* rect, const platform::ui::Size* templateClientSize,
                       bool noTitlebarOffset) {
  if (!dialog) {
    QVS_DBGCHK("FitDialogToLayout: no dialog");
    return;
  }
  Rect target;
  if (rect) {
    target = *rect;
  } else if (IsTabletMode() && !GetScreenRect().IsEmpty()) {
    target = GetScreenRect();
  } else {
    // Climbs to the outermost parent, whose screen position anchors the target.
    wxWindow* top = dialog;
    while (top->GetParent()) top = top->GetParent();
    const wxPoint at = top->GetScreenPosition();
    const platform::ui::Size size = GetCurrentLayoutDialogSize();
    target = Rect{at.x, at.y, at.x + size.cx, at.y + size.cy};
    if (!noTitlebarOffset) {
      target.top += GetTitlebarHeight();
      target.bottom += GetTitlebarHeight();
    }
  }
  if (target.IsEmpty()) return;
  const wxSize client = dialog->GetClientSize();
  const platform::ui::Size base = templateClientSize ? *templateClientSize : platform::ui::Size{client.x, client.y};
  // Only sizes are compared: with equal sizes the dialog is not moved and no message is sent.
  if (base.cx == target.Width() && base.cy == target.Height()) return;
  // The children are scaled from the base size taken before the resize. The message goes last, so
  // its handler sees the final geometry.
  ScaleChildControls(dialog, base, {target.Width(), target.Height()});
  dialog->SetSize(target.left, target.top, target.Width(), target.Height());
  platform::ui::SendMessage(platform::ui::HandleOf(dialog), kMsgLayoutApplied);
}

void FitDialogToScreen(wxWindow* dialog, bool active) {
  if (!dialog) {
    QVS_DBGCHK("FitDialogToScreen: no dialog");
    return;
  }
  if (!active || !IsTabletMode()) return;
  const Rect screen = GetScreenRect();
  if (screen.IsEmpty()) return;
  const wxRect now = dialog->GetRect();
  // A dialog that already covers the screen is not sized again, which avoids needless size events.
  if (now == wxRect(screen.left, screen.top, screen.Width(), screen.Height())) return;
  dialog->SetSize(screen.left, screen.top, screen.Width(), screen.Height());
}

platform::ui::Size MeasureProbeTemplate(std::uint32_t templateId) {
  wxDialog* probe = MakeProbe(templateId, nullptr);
  if (!probe) return {0, 0};
  // The size is read before Destroy, after which the probe must not be used.
  const wxSize client = probe->GetClientSize();
  probe->Destroy();
  return {client.x, client.y};
}

Rect MapDialogUnits(const Rect& dialogUnits, bool scaleToOwner) {
  platform::ui::DialogBaseUnits base;
  wxDialog* probe = MakeProbe(DialogUnitProbeTemplateId(GetUiLayout()), &base);
  if (!probe) return dialogUnits;
  Rect mapped = platform::ui::MapDialogRect(dialogUnits, base);
  const wxSize probeSize = probe->GetSize();
  probe->Destroy();
  wxWindow* owner = platform::ui::WindowFromHandle(GetDialogOwnerWindow());
  if (scaleToOwner && owner && probeSize.x > 0 && probeSize.y > 0) {
    const wxSize ownerSize = owner->GetSize();
    // Scales one coordinate in 64 bits: with a probe 240 wide and an owner 480 wide, x 10 becomes
    // 20.
    auto scale = [](int v, int to, int from) { return static_cast<int>(static_cast<long long>(v) * to / from); };
    mapped = Rect{scale(mapped.left, ownerSize.x, probeSize.x), scale(mapped.top, ownerSize.y, probeSize.y),
                  scale(mapped.right, ownerSize.x, probeSize.x), scale(mapped.bottom, ownerSize.y, probeSize.y)};
  }
  return mapped;
}

std::uint32_t SizeProbeTemplateId(int layout) {
  switch (layout) {
    case kLayoutPortrait: return 13638;
    case kLayoutSmallLandscape: return 13636;
    case kLayoutWideLandscape: return 29004;
    default: return 0;
  }
}

// Unlike the size probe, an unknown layout gets the template of layout 2, so there is always an id
// to try.
std::uint32_t DialogUnitProbeTemplateId(int layout) {
  switch (layout) {
    case kLayoutPortrait: return 13602;
    case kLayoutSmallLandscape: return 13600;
    case kLayoutWideLandscape: return 29003;
    default: return 13604;
  }
}

}  // namespace hvf_ui
