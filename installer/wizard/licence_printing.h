// Printing the licence agreement: the system's print dialog, then the text in pages with
// margins of 2 cm (left, right, bottom) and 2.5 cm (top), in an 11-point font, each page
// continuing where the previous one stopped.
#pragma once

#include <string>
#include <vector>

class wxDC;
class wxWindow;

namespace installer::wizard {

// The text broken into pages for a drawing context: each page's lines, word-wrapped to `width`
// pixels, `linesPerPage` at most. Line breaks of the text are kept; a word longer than the
// width is broken where it no longer fits.
std::vector<std::vector<std::u16string>> PaginateText(wxDC& dc, const std::u16string& text, int width,
                                                      int linesPerPage);

// Shows the print dialog over `parent` and prints `text` as the document `documentName`;
// nothing is printed unless the user chose to print. False when printing failed.
bool PrintLicenceText(wxWindow* parent, const std::u16string& documentName, const std::u16string& text);

}  // namespace installer::wizard
