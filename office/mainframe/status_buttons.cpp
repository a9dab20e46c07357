/*
 * Makes the buttons that sit in the status bar's panes and turns their clicks into commands.
 * CSettingsButton paints itself and follows the mouse through press, capture and release, while
 * CreatePaneButton fits a ready-made text button into a pane that must already exist. Both end the
 * same way: a kWmCommand message to the top-level window, with the command in the low word of
 * wParam and the button's own handle in lParam.
 */
#include "status_buttons.h"

#include <wx/dcbuffer.h>
#include <wx/dcclient.h>
#include <wx/frame.h>

#include <algorithm>

#include "dc.h"
#include "framework_strings.h"
#include "messages.h"
#include "qvs_xlate.h"
#include "resources.h"
#include "ustatus_bar.h"
#include "utf.h"
#include "wx_window.h"

namespace office {

namespace ui = platform::ui;

namespace {

// Row n must describe kind n, because the lookups use the kind as the index.
constexpr SettingsPaneKind kPanes[kSettingsPaneCount] = {
    {0, 56006, 5, 27063, u"Display Settings"}, {1, 56007, 4, 27018, u"DTM Settings"}, {2, 56012, 3, 27169, nullptr},
    {3, 56013, 2, 27171, nullptr},             {4, 56014, 1, 27173, nullptr}};

wxBitmap KindIcon(int kind) {
  return ui::LoadImageResource(ui::ResourceStore::Global(), platform::framework::AfxGetResourceModule(),
                               ui::ResourceType::kIcon, ui::ResourceId(kPanes[kind].icon));
}

}  // namespace

wxRect UsableRect(const wxRect& rect) {
  return wxRect(rect.GetPosition(), wxSize(std::max(rect.GetWidth(), 1), std::max(rect.GetHeight(), 1)));
}

// A kind out of range gets the row of kind 0, so the reference is valid for any argument.
const SettingsPaneKind& SettingsPane(int kind) { return kPanes[kind >= 0 && kind < kSettingsPaneCount ? kind : 0]; }

CSettingsButton::CSettingsButton(int kind) : kind_(kind) {}

bool CSettingsButton::Create(kdxutils::UStatusBar* bar, unsigned command, const wxRect& rect) {
  // Command ids lie beyond the window ids wx takes: the button keeps its command itself.
  command_ = command;
  const wxRect area = UsableRect(rect);
  if (!bar || !wxControl::Create(bar, wxID_ANY, area.GetPosition(), area.GetSize(), wxBORDER_NONE)) return false;
  // wxAutoBufferedPaintDC needs this style; it also stops the separate erasing of the background,
  // which would flicker.
  SetBackgroundStyle(wxBG_STYLE_PAINT);
  if (const char16_t* tip = SettingsPane(kind_).toolTip) {
    toolTip_ = std::u16string(Xlate(tip).View());
    SetToolTip(wxString::FromUTF8(platform::text::U8(toolTip_)));
  }
  Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    DrawItem(dc);
  });
  Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent&) {
    if (!IsEnabled()) return;
    // Only kinds 0 and 1 change their look, but the mouse is captured for all kinds, so that a
    // release outside the button still arrives here.
    pressed_ = kind_ <= 1;
    CaptureMouse();
    Refresh();
  });
  Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& event) {
    // Without the capture the press did not start on this button, or it was disabled then, so the
    // release means nothing.
    if (!HasCapture()) return;
    ReleaseMouse();
    pressed_ = false;
    Refresh();
    // Dragging off the button before letting go cancels the click.
    if (!GetClientRect().Contains(event.GetPosition()) || !IsEnabled()) return;
    // The pane's command goes to the main window, as the click of a child control.
    wxWindow* frame = wxGetTopLevelParent(this);
    ui::SendMessage(ui::HandleOf(frame), ui::kWmCommand, ui::MakeWParam(command_, 0),
                    ui::ToLParam(ui::HandleOf(this)));
  });
  // wxWidgets requires this handler of a window that captures the mouse. Losing the capture ends
  // the press without sending the command.
  Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) {
    pressed_ = false;
    Refresh();
  });
  return true;
}

// Centres one half of an icon that holds two pictures, one above the other. For a 20 by 16 client
// and a 16 by 32 icon the area is (4, 2) with size 11 by 11, so x is 4 + (-5) / 2 = 2 and y is 2 +
// (-5) / 2 = 0, as the division cuts towards zero. Disabled, y becomes -16; pressed, the result is
// (3, 1).
wxPoint CSettingsButton::IconPosition(const wxSize& client, const wxSize& icon, bool pressed, bool enabled) {
  // Pressed, the picture moves one pixel right and down.
  const wxRect shrunk = pressed ? wxRect(5, 3, client.GetWidth() - 9, client.GetHeight() - 5)
                                : wxRect(4, 2, client.GetWidth() - 9, client.GetHeight() - 5);
  const int x = shrunk.GetLeft() + (shrunk.GetWidth() - icon.GetWidth()) / 2;
  int y = shrunk.GetTop() + (shrunk.GetHeight() - icon.GetHeight() / 2) / 2;
  if (!enabled) y -= icon.GetHeight() / 2;  // the lower, grey half takes the place
  return wxPoint(x, y);
}

void CSettingsButton::DrawItem(wxDC& dc) {
  const wxSize client = GetClientSize();
  const bool enabled = IsEnabled();
  const bool pressed = pressed_ && (kind_ == 0 || kind_ == 1);
  // The bar's own background behind the picture.
  wxColour background = GetParent() ? GetParent()->GetBackgroundColour() : GetBackgroundColour();
  dc.SetBrush(wxBrush(background));
  dc.SetPen(*wxTRANSPARENT_PEN);
  dc.DrawRectangle(wxRect(client));
  if (pressed) {
    dc.SetPen(wxPen(background.ChangeLightness(70)));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    dc.DrawRectangle(wxRect(client));
  }
  const wxBitmap icon = KindIcon(kind_);
  // Without its picture the button still shows the background, and the outline when pressed.
  if (!icon.IsOk()) return;
  const wxPoint at = IconPosition(client, icon.GetSize(), pressed, enabled);
  // The whole icon is drawn, so clipping is what hides the half that falls outside the client
  // area.
  wxDCClipper clip(dc, wxRect(client));
  dc.DrawBitmap(icon, at, true);
}

// The bar becomes the button's parent and deletes it along with itself, so the button must have
// been made with new.
bool CreatePaneButton(CStatusButton& button, const std::u16string& text, kdxutils::UStatusBar* bar, unsigned command,
                      long style) {
  const int index = bar ? bar->CommandToIndex(command) : -1;
  if (index < 0) return false;
  const wxRect rect = UsableRect(bar->GetItemRect(index));
  bar->SetPaneText(index, u"");
  // Two bits of the style count here, this one for the border and the one tested below for
  // visibility; the others are ignored.
  const long wxStyle = (style & 0x00800000) ? wxBORDER_SIMPLE : wxBORDER_NONE;
  button.SetCommand(command);
  if (!button.Create(bar, wxID_ANY, wxString::FromUTF8(platform::text::U8(text)), rect.GetPosition(), rect.GetSize(),
                     wxStyle | wxBU_EXACTFIT))
    return false;
  // A button that already has a status font keeps it; otherwise the font is made for the bar's
  // resolution.
  if (!button.StatusFont().IsOk()) {
    wxClientDC dc(bar);
    CreateStatusFont(dc.GetPPI().GetHeight(), button.StatusFont());
  }
  button.SetFont(button.StatusFont());
  button.Show((style & 0x10000000) != 0);
  // A click is the pane's command, handed to the main window.
  button.Bind(wxEVT_BUTTON, [&button](wxCommandEvent&) {
    ui::SendMessage(ui::HandleOf(wxGetTopLevelParent(&button)), ui::kWmCommand,
                    ui::MakeWParam(button.GetCommand(), 0), ui::ToLParam(ui::HandleOf(&button)));
  });
  return true;
}

void CreateStatusFont(int pixelsPerInchY, wxFont& font) {
  // A height of -(6 points in pixels): the character height without the leading.
  const int pixels = (6 * pixelsPerInchY) / 72;
  wxFontInfo info(wxSize(0, pixels));
  info.FaceName("Arial Unicode MS").Family(wxFONTFAMILY_SWISS);
  font = wxFont(info);
  font.SetNumericWeight(500);
  // If the named face gives no usable font, the family alone picks one of the same pixel height.
  if (!font.IsOk()) font = wxFont(wxFontInfo(wxSize(0, pixels)).Family(wxFONTFAMILY_SWISS));
}

}  // namespace office
