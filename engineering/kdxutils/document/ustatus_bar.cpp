/*
 * Keeps its own list of panes and pushes it into the fields of the wxStatusBar, so that a field
 * can be found by id and inserted or removed by index. That list is the master copy: a change to
 * the number, ids or widths of the panes goes through Apply, which lays out the whole bar again,
 * while a change of text updates one field. The UI manager's pane calls find the bar through the
 * main frame and fail when there is none.
 */
#include "ustatus_bar.h"

#include <wx/dcclient.h>
#include <wx/frame.h>

#include <utility>

#include "framework_strings.h"
#include "kdx_app.h"
#include "messages.h"
#include "win_app.h"
#include "utf.h"
#include "wx_window.h"

namespace kdxutils {

namespace {

// Room around an indicator's text.
constexpr int kIndicatorPadding = 12;

const char16_t* IndicatorText(unsigned id) {
  switch (id) {
    case ID_INDICATOR_CAPS: return u"CAP";
    case ID_INDICATOR_NUM: return u"NUM";
    case ID_INDICATOR_SCRL: return u"SCRL";
    default: return u"";
  }
}

}  // namespace

UStatusBar::UStatusBar(wxFrame* frame) : wxStatusBar(frame, wxID_ANY, wxSTB_DEFAULT_STYLE) {
  Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& event) {
    event.Skip();
    const wxPoint p = event.GetPosition();
    // A click at (300, 10) is packed as 300 + 10 * 65536 = 655660.
    const platform::ui::LParam point = static_cast<platform::ui::LParam>((p.x & 0xFFFF) | ((p.y & 0xFFFF) << 16));
    platform::ui::PostMessage(platform::ui::HandleOf(GetParent()), kWmStatusPaneClick, 0, point);
  });
}

UStatusBar* UStatusBar::CreateStatusBar(wxFrame* frame, const std::vector<unsigned>& indicators) {
  if (!frame || indicators.empty()) return nullptr;
  auto* bar = new UStatusBar(frame);
  // The bar must exist before this loop because widths are measured in its font. A text 25 pixels
  // wide gives a pane of 37; an unknown id has no text and gets the 12 pixels of padding alone.
  for (unsigned id : indicators) {
    Pane pane;
    pane.id = id;
    pane.text = IndicatorText(id);
    pane.width = id == ID_SEPARATOR ? -1 : bar->TextWidth(pane.text) + kIndicatorPadding;
    bar->panes_.push_back(pane);
  }
  frame->SetStatusBar(bar);
  bar->Apply();
  return bar;
}

UStatusBar* UStatusBar::Of(wxWindow* frame) {
  auto* top = dynamic_cast<wxFrame*>(frame);
  return top ? dynamic_cast<UStatusBar*>(top->GetStatusBar()) : nullptr;
}

// Sets the texts again along with the widths, because after an insertion or removal the fields
// would still show the texts of their former panes.
void UStatusBar::Apply() {
  std::vector<int> widths;
  for (const Pane& pane : panes_) widths.push_back(pane.width);
  SetFieldsCount(static_cast<int>(panes_.size()), widths.data());
  // A pane of no width is not drawn: its text is set once it has a width (a field of no width
  // has a rectangle of negative width, which GTK refuses to redraw, and says so on stderr).
  for (std::size_t i = 0; i < panes_.size(); ++i)
    if (panes_[i].width != 0) SetStatusText(wxString::FromUTF8(platform::text::U8(panes_[i].text)), static_cast<int>(i));
}

// A bad index answers 0, which is also the value of ID_SEPARATOR.
unsigned UStatusBar::GetItemID(int index) const {
  return index >= 0 && index < GetCount() ? panes_[static_cast<std::size_t>(index)].id : 0;
}

int UStatusBar::CommandToIndex(unsigned id) const {
  for (int i = 0; i < GetCount(); ++i)
    if (panes_[static_cast<std::size_t>(i)].id == id) return i;
  return -1;
}

// The new pane has width 0, so it stays undrawn until SetPaneInfo gives it one. Its id is 0 until
// then, so CommandToIndex(ID_SEPARATOR) finds it first when it stands before the message pane.
bool UStatusBar::InsertPane(int index) {
  if (index < 0 || index > GetCount()) return false;
  panes_.insert(panes_.begin() + index, Pane{});
  Apply();
  return true;
}

// The last pane is kept, since a wxStatusBar needs at least one field.
bool UStatusBar::DeletePane(int index) {
  if (index < 0 || index >= GetCount() || GetCount() == 1) return false;
  panes_.erase(panes_.begin() + index);
  Apply();
  return true;
}

bool UStatusBar::SetPaneInfo(int index, unsigned id, unsigned style, int width) {
  if (index < 0 || index >= GetCount()) return false;
  Pane& pane = panes_[static_cast<std::size_t>(index)];
  pane.id = id;
  pane.style = style;
  pane.width = width;
  Apply();
  return true;
}

bool UStatusBar::GetPaneInfo(int index, unsigned& id, unsigned& style, int& width) const {
  if (index < 0 || index >= GetCount()) return false;
  const Pane& pane = panes_[static_cast<std::size_t>(index)];
  id = pane.id;
  style = pane.style;
  width = pane.width;
  return true;
}

bool UStatusBar::SetPaneText(int index, const std::u16string& text) {
  if (index < 0 || index >= GetCount()) return false;
  Pane& pane = panes_[static_cast<std::size_t>(index)];
  // Unchanged text counts as success without touching the field, which spares a redraw.
  if (pane.text == text) return true;
  pane.text = text;
  SetStatusText(wxString::FromUTF8(platform::text::U8(text)), index);
  return true;
}

// Only the text changes, so a pane keeps its width while its lock is off and its neighbours do not
// move.
void UStatusBar::ShowKeyIndicators(bool capsLock, bool numLock, bool scrollLock) {
  const std::pair<unsigned, bool> keys[] = {
      {ID_INDICATOR_CAPS, capsLock}, {ID_INDICATOR_NUM, numLock}, {ID_INDICATOR_SCRL, scrollLock}};
  for (const auto& [id, on] : keys)
    if (const int index = CommandToIndex(id); index >= 0) SetPaneText(index, on ? IndicatorText(id) : u"");
}

std::u16string UStatusBar::GetPaneText(int index) const {
  return index >= 0 && index < GetCount() ? panes_[static_cast<std::size_t>(index)].text : std::u16string();
}

wxRect UStatusBar::GetItemRect(int index) const {
  wxRect rect;
  if (index < 0 || index >= GetCount() || !GetFieldRect(index, rect)) return wxRect();
  return rect;
}

// A pane without a rectangle yields an empty one, which contains no point and so is never hit.
int UStatusBar::GetPane(const wxPoint& point) const {
  for (int i = 0; i < GetCount(); ++i)
    if (GetItemRect(i).Contains(point)) return i;
  return -1;
}

int UStatusBar::TextWidth(const std::u16string& text) const {
  wxClientDC dc(const_cast<UStatusBar*>(this));
  dc.SetFont(GetFont());
  return dc.GetTextExtent(wxString::FromUTF8(platform::text::U8(text))).GetWidth();
}

}  // namespace kdxutils

namespace kdx {

// A missing frame is passed on as null, which Of answers with null.
kdxutils::UStatusBar* UAppUIMgr::GetStatusBar() {
  platform::framework::CWnd* frame = GetMainFrameWnd();
  return kdxutils::UStatusBar::Of(frame ? frame->GetWxWindow() : nullptr);
}

bool UAppUIMgr::InsertStatusBarPane(int index) {
  kdxutils::UStatusBar* bar = GetStatusBar();
  return bar && bar->InsertPane(index);
}

bool UAppUIMgr::DeleteStatusBarPane(int index) {
  kdxutils::UStatusBar* bar = GetStatusBar();
  return bar && bar->DeletePane(index);
}

// Takes what follows the first newline: "Open a file\nOpen" gives "Open", and a string without a
// newline gives an empty result.
std::u16string UAppUIMgr::LoadToolTipString(unsigned id) {
  const std::u16string text = platform::framework::AfxLoadString(id);
  const std::size_t newline = text.find(u'\n');
  return newline == std::u16string::npos ? std::u16string() : text.substr(newline + 1);
}

}  // namespace kdx
