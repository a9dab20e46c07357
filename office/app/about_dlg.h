// The About dialog: one line with the product, its release date and build (marked with the newer
// version when the update check found one) and the company. Closing it with OK when a newer version
// is known offers the update web page, or says where to look.
#pragma once

#include <wx/dialog.h>

#include <ctime>
#include <string>

namespace office {

inline constexpr int kAboutLineId = 1207;
inline constexpr int kAboutCompanyId = 1286;

// The product line: the product text up to its first "(" (trailing blanks removed), then
// " (" label " " date ")", and " *" + latestB when a newer version is known. The date is the
// release date ("d.m.yyyy", shown "%d/%b/%Y", or as written with slashes when it is no calendar
// date), else the build time; ", build " + build follows when there is a build.
std::u16string BuildAboutLine(const std::u16string& product, const std::u16string& label,
                              const std::u16string& localDate, const std::u16string& localBuild, std::time_t buildTime,
                              const std::u16string& latestB);

class CAboutDlg : public wxDialog {
 public:
  explicit CAboutDlg(wxWindow* parent = nullptr);
  // Runs the dialog; on OK, afterwards, the update offer.
  int DoModal();
  std::u16string GetLine() const;

 private:
  void OfferUpdate();

  int status_ = -1;
  std::u16string updateUrl_;
  std::u16string latestA_, latestB_;
};

}  // namespace office
