// The reference of the start-up benchmark: a minimal wx program that shows one frame.
#include <wx/app.h>
#include <wx/frame.h>

namespace benchoffice {

class MinimalApp : public wxApp {
 public:
  bool OnInit() override {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "Minimal Frame", wxDefaultPosition, wxSize(900, 650));
    frame->Show();
    return true;
  }
};

}  // namespace benchoffice

wxIMPLEMENT_APP(benchoffice::MinimalApp);
