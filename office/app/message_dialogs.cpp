/*
 * Builds two fixed-layout question dialogs and turns their results into the framework's answer
 * ids. Each constructor lays out the controls and fits the window. DoModal then hides the wait
 * window, runs the dialog modally and passes the result through FrameworkAnswer, so callers
 * compare with the platform's ids and not with wxWidgets' own.
 */
#include "message_dialogs.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>

#include "message_types.h"
#include "modal_dialog.h"
#include "qvs_xlate.h"
#include "utf.h"
#include "wait_cursor.h"

namespace office {
namespace {

wxString Wx(std::u16string_view text) { return wxString::FromUTF8(platform::text::U8(text)); }
// For the fixed texts of this code, which serve as translation keys; texts from callers go through
// Wx alone, as they arrive translated.
wxString Tr(const char16_t* text) { return Wx(Xlate(text).View()); }

// The framework's answers for the dialog's own ids.
int FrameworkAnswer(int result) {
  switch (result) {
    case wxID_OK: return platform::ui::kIdOk;
    case wxID_YES: return platform::ui::kIdYes;
    case wxID_NO: return platform::ui::kIdNo;
    // Any result other than the three above counts as Cancel, so an unexpected way of closing the
    // dialog is not taken for consent.
    default: return platform::ui::kIdCancel;
  }
}

}  // namespace

UCustomisedMessageDlg::UCustomisedMessageDlg(const std::u16string& message, const std::u16string& caption,
                                             const std::u16string& first, const std::u16string& second,
                                             wxWindow* parent)
    : wxDialog(parent, 27028, Wx(caption)) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  // The message in a sunken box of fixed size: a longer one is cut, the dialog does not grow.
  auto* text = new wxStaticText(this, kCustomisedMessageTextId, Wx(message), wxDefaultPosition, wxSize(400, 120),
                                wxBORDER_SUNKEN | wxST_NO_AUTORESIZE);
  top->Add(text, 0, wxALL, 12);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  // The stock OK and Cancel ids need no handlers: wxDialog ends the modal loop for them itself,
  // and Escape acts as the Cancel button. Only the labels are the caller's.
  auto* ok = new wxButton(this, wxID_OK, Wx(first));
  auto* cancel = new wxButton(this, wxID_CANCEL, Wx(second));
  buttons->AddStretchSpacer();
  buttons->Add(ok, 0, wxRIGHT, 60);
  buttons->Add(cancel);
  buttons->AddStretchSpacer();
  // wxEXPAND gives the row the dialog's full width; without it the two stretch spacers would have
  // no room to share and could not centre the buttons.
  top->Add(buttons, 0, wxEXPAND | wxBOTTOM, 12);
  SetSizerAndFit(top);
  ok->SetDefault();
  CentreOnScreen();
}

int UCustomisedMessageDlg::DoModal() {
  // A save that asks is waiting for the user: its wait window must not cover the question.
  hvf_ui::QvsHideWaitCursorNow();
  Raise();
  return FrameworkAnswer(kdxutils::RunModalDialog(*this));
}

UPromptSaveAsProjectDlg::UPromptSaveAsProjectDlg(wxWindow* parent) : wxDialog(parent, 27031, Tr(u"Ravelin")) {
  auto* top = new wxBoxSizer(wxVERTICAL);
  auto* body = new wxBoxSizer(wxHORIZONTAL);
  body->Add(new wxStaticBitmap(this, wxID_ANY, wxArtProvider::GetBitmap(wxART_QUESTION, wxART_MESSAGE_BOX)), 0,
            wxALL, 10);
  auto* texts = new wxBoxSizer(wxVERTICAL);
  texts->Add(new wxStaticText(this, wxID_ANY,
                              Tr(u"This is a kestrad job (.kdx6) file. Do you want to save it as a project (.kdxx) file?")),
             0, wxBOTTOM, 6);
  texts->Add(new wxStaticText(this, wxID_ANY, Tr(u"*To save as project (.kdxx)  file, click Yes")));
  texts->Add(new wxStaticText(this, wxID_ANY, Tr(u"*To save as job (.kdx6) file, click No")));
  body->Add(texts, 1, wxALL, 10);
  top->Add(body);
  auto* buttons = new wxBoxSizer(wxHORIZONTAL);
  auto* yes = new wxButton(this, wxID_YES, Tr(u"Yes"));
  buttons->Add(yes, 0, wxRIGHT, 8);
  buttons->Add(new wxButton(this, wxID_NO, Tr(u"No")), 0, wxRIGHT, 8);
  buttons->Add(new wxButton(this, wxID_CANCEL, Tr(u"Cancel")));
  top->Add(buttons, 0, wxALIGN_CENTER | wxBOTTOM, 10);
  SetSizerAndFit(top);
  yes->SetDefault();
  // wxDialog does not close by itself on Yes or No as it does on Cancel, so without these two
  // handlers the buttons would do nothing. A click on No ends the loop with wxID_NO, which DoModal
  // returns as kIdNo.
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_YES); }, wxID_YES);
  Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(wxID_NO); }, wxID_NO);
  CentreOnScreen();
}

int UPromptSaveAsProjectDlg::DoModal() {
  // Done before the modal loop starts, since that call does not return until the user has
  // answered.
  hvf_ui::QvsHideWaitCursorNow();
  return FrameworkAnswer(kdxutils::RunModalDialog(*this));
}

}  // namespace office
