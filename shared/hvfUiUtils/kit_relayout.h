// Laying a kit dialog out again: copying control positions from another layout's template,
// fitting a dialog to the screen in full-screen mode, measuring the layouts' probe templates
// and mapping dialog units the way the kit's dialogs map them.
#pragma once

#include <cstdint>

#include "geometry.h"

class wxWindow;

namespace hvf_ui {

class CTitlebar;

// Gives each child of `dialog` the position and size of the child with the same id in
// `templateDialog` (client coordinates, moved down by the title bar's height when `titlebar`
// is given). The title bar's own buttons and reveal buttons are skipped (a reveal button
// follows its edit); a picture static keeps its size. A
// child without a counterpart whose id is 100 or more is reported unless `quiet`. False when
// either window is missing.
bool CopyControlLayout(wxWindow* dialog, wxWindow* templateDialog, const CTitlebar* titlebar, bool quiet);

// Scales each child's rectangle from `from` to `to` (x by width, y by height); a picture static
// keeps its size, centred on its scaled place, and a single-line edit box keeps its height.
void ScaleChildControls(wxWindow* dialog, platform::ui::Size from, platform::ui::Size to);

// Fits `dialog` to the current screen layout. The target is `rect` when given; else the screen in
// full-screen mode; else the current layout's dialog size at the top-left corner of the
// dialog's topmost owner (the dialog itself without one), moved down by the title bar's height
// unless `noTitlebarOffset`. When the target size differs from the base size
// (`templateClientSize` when given, else the dialog's client size), the children are scaled to
// it, the dialog takes the target rectangle and is sent kMsgLayoutApplied (41833).
void FitDialogToLayout(wxWindow* dialog, const platform::ui::Rect* rect, const platform::ui::Size* templateClientSize,
                       bool noTitlebarOffset);

// On activation in full-screen mode, a kit dialog (with fit-to-screen on) covers the screen.
// A null dialog is reported.
void FitDialogToScreen(wxWindow* dialog, bool active);

// The client size of a template of the kit's resources made as a hidden dialog; {0, 0} when it
// cannot be made (no display, no template).
platform::ui::Size MeasureProbeTemplate(std::uint32_t templateId);

// Maps a rectangle in dialog units with the current layout's dialog-unit probe; with
// `scaleToOwner` and an owner window (SetDialogOwnerWindow), x values are scaled by owner
// width / probe width and y values by owner height / probe height. The rectangle unchanged
// when the probe cannot be made.
platform::ui::Rect MapDialogUnits(const platform::ui::Rect& dialogUnits, bool scaleToOwner);

// The probe templates by layout.
std::uint32_t SizeProbeTemplateId(int layout);       // 0 for layout 2 (it has none)
std::uint32_t DialogUnitProbeTemplateId(int layout);

}  // namespace hvf_ui
