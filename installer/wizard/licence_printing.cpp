/*
 * Breaks a text into pages and prints them through wxWidgets. PrintLicenceText hands a
 * LicencePrintout to wxPrinter, which first has it build the page list in OnPreparePrinting and
 * then asks for the pages one by one in OnPrintPage. Both steps call Prepare, so the lines are
 * drawn with the font and the rectangle they were measured with.
 */
#include "licence_printing.h"

#include <wx/dc.h>
#include <wx/print.h>
#include <wx/printdlg.h>

#include <algorithm>

#include "kit_wx.h"

namespace installer::wizard {

namespace {

// 2 cm, 2.5 cm and 2 cm in inches.
constexpr double kSideMarginInches = 0.787401574;
constexpr double kTopMarginInches = 0.9842519675;

class LicencePrintout : public wxPrintout {
 public:
  LicencePrintout(const std::u16string& name, const std::u16string& text)
      : wxPrintout(hvf_ui::ToWxString(name)), text_(text) {}

  // Fills pages_ before wxPrinter asks for the page range. Without a drawing context the list
  // stays empty and HasPage refuses every page number.
  void OnPreparePrinting() override {
    wxDC* dc = GetDC();
    if (!dc) return;
    Prepare(*dc);
    const int lineHeight = std::max(1, dc->GetCharHeight());
    // The division rounds down so that no line is cut at the bottom: a height of 1000 with lines
    // of 48 gives 20 lines.
    pages_ = PaginateText(*dc, text_, area_.width, std::max(1, area_.height / lineHeight));
  }
  bool HasPage(int page) override { return page >= 1 && page <= static_cast<int>(pages_.size()); }
  void GetPageInfo(int* minPage, int* maxPage, int* pageFrom, int* pageTo) override {
    *minPage = *pageFrom = 1;
    *maxPage = *pageTo = static_cast<int>(pages_.size());
  }
  bool OnPrintPage(int page) override {
    wxDC* dc = GetDC();
    if (!dc || !HasPage(page)) return false;
    Prepare(*dc);
    int y = area_.y;
    // Page numbers start at 1, the list at 0.
    for (const std::u16string& line : pages_[static_cast<size_t>(page - 1)]) {
      dc->DrawText(hvf_ui::ToWxString(line), area_.x, y);
      y += dc->GetCharHeight();
    }
    return true;
  }

 private:
  // The font and the page rectangle inside the margins, in device units.
  void Prepare(wxDC& dc) {
    int ppiX = 72, ppiY = 72;
    GetPPIPrinter(&ppiX, &ppiY);
    // A resolution that is not positive counts as 72 per inch, which also keeps the sizes below
    // positive.
    if (ppiX <= 0) ppiX = 72;
    if (ppiY <= 0) ppiY = 72;
    const wxRect paper = GetPaperRectPixels();
    int w = 0, h = 0;
    GetPageSizePixels(&w, &h);
    // The paper rectangle begins at negative coordinates when the printer cannot reach the paper's
    // edge. Margins count from that edge, so the unreachable strip is taken off: at 600 per inch
    // the side margin is 472, and with paper.x at -100 left becomes 372.
    const int offsetX = -paper.x, offsetY = -paper.y;
    const int left = static_cast<int>(kSideMarginInches * ppiX) - offsetX;
    const int top = static_cast<int>(kTopMarginInches * ppiY) - offsetY;
    const int bottom = static_cast<int>(kSideMarginInches * ppiY) - offsetY;
    area_ = wxRect(left, top, std::max(1, w - 2 * left), std::max(1, h - top - bottom));
    wxFont font(wxFontInfo().Family(wxFONTFAMILY_SWISS).FaceName("Tahoma"));
    // 11 points in device pixels: at 600 per inch, 11 * 600 / 72 gives 91.
    font.SetPixelSize(wxSize(0, 11 * ppiY / 72));
    dc.SetFont(font);
    dc.SetTextForeground(*wxBLACK);
  }

  std::u16string text_;
  std::vector<std::vector<std::u16string>> pages_;
  wxRect area_;
};

}  // namespace

std::vector<std::vector<std::u16string>> PaginateText(wxDC& dc, const std::u16string& text, int width,
                                                      int linesPerPage) {
  std::vector<std::u16string> lines;
  auto fits = [&](const std::u16string& s) { return dc.GetTextExtent(hvf_ui::ToWxString(s)).x <= width; };
  size_t start = 0;
  // The comparison includes the end of the text, so an empty text still gives one empty line, and
  // "a" followed by a line break gives "a" and an empty line.
  while (start <= text.size()) {
    size_t end = text.find(u'\n', start);
    if (end == std::u16string::npos) end = text.size();
    std::u16string paragraph = text.substr(start, end - start);
    if (!paragraph.empty() && paragraph.back() == u'\r') paragraph.pop_back();
    std::u16string line;
    size_t pos = 0;
    if (paragraph.empty()) lines.emplace_back();
    while (pos < paragraph.size()) {
      size_t wordEnd = paragraph.find(u' ', pos);
      if (wordEnd == std::u16string::npos) wordEnd = paragraph.size();
      const std::u16string word = paragraph.substr(pos, wordEnd - pos);
      // Two spaces in a row give an empty word, which adds just a space, so double spaces inside a
      // line survive.
      const std::u16string candidate = line.empty() ? word : line + u" " + word;
      if (fits(candidate)) {
        line = candidate;
      } else if (!line.empty()) {
        lines.push_back(line);
        line.clear();
        continue;  // the word starts the next line
      } else {
        // A word wider than the line is broken where it stops fitting.
        size_t n = 1;
        while (n < word.size() && fits(word.substr(0, n + 1))) ++n;
        // At least one character is taken even when it does not fit, so pos advances and the loop
        // ends. With room for four letters "abcdefghij" becomes "abcd" and "efgh", and "ij" starts
        // a line that later words may join.
        lines.push_back(word.substr(0, n));
        pos += n;
        continue;
      }
      pos = wordEnd + 1;
    }
    if (!line.empty()) lines.push_back(line);
    if (end == text.size()) break;
    start = end + 1;
  }
  std::vector<std::vector<std::u16string>> pages;
  // 45 lines at 20 per page make pages of 20, 20 and 5.
  const size_t perPage = static_cast<size_t>(std::max(1, linesPerPage));
  for (size_t i = 0; i < lines.size(); i += perPage)
    pages.emplace_back(lines.begin() + static_cast<long>(i),
                       lines.begin() + static_cast<long>(std::min(lines.size(), i + perPage)));
  if (pages.empty()) pages.emplace_back();
  return pages;
}

bool PrintLicenceText(wxWindow* parent, const std::u16string& documentName, const std::u16string& text) {
  wxPrintDialogData data;
  data.EnableSelection(false);
  data.EnablePageNumbers(false);
  data.SetAllPages(true);
  wxPrinter printer(&data);
  LicencePrintout printout(documentName, text);
  if (printer.Print(parent, &printout, true)) return true;
  // Print also returns false when the user cancels, so the last error tells that case, which
  // counts as success, from a real failure.
  return wxPrinter::GetLastError() == wxPRINTER_CANCELLED;
}

}  // namespace installer::wizard
