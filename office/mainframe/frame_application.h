// What the main window asks of the application object: its state and the steps of the
// program's start-up and shell that the frame's commands run. The application object
// (office/app) offers it; without one (tests of the frame alone) the frame does without.
#pragma once

#include <string>
#include <string_view>

namespace kdxutils {
class UHintDialog;
}

namespace office {

class KdrxDoc;

class FrameApplication {
 public:
  virtual ~FrameApplication() = default;

  // Set while a file opens through the templates: the save timers leave the jobs alone.
  virtual bool IsOpeningDocument() const = 0;
  // The hints window, made by ShowHintsWindow when the profile has the hints on; null before.
  virtual kdxutils::UHintDialog* GetHintsWindow() const = 0;
  virtual void ShowHintsWindow() = 0;
  // Opens a folder or file with the desktop's default handler; false when it could not start.
  virtual bool OpenWithDesktop(const std::u16string& target) = 0;
  // Starts the configured "Tools View" programs; false when one could not start.
  virtual bool StartToolsView() = 0;
  // The program-setup wizard, and the start-up wizard acting on its choice.
  virtual void RunProgramSetupWizard() = 0;
  virtual void ShowStartupDialog() = 0;
  // A new job made through the document manager's File New, shown in a survey view (the
  // compress command's target); null when none was made.
  virtual KdrxDoc* NewJobInView() = 0;
};

// The application object when it offers these, else null.
FrameApplication* GetFrameApplication();

}  // namespace office
