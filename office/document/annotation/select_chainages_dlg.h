// USelectChainagesDlg: the user picks the cross-section chainages of a road that an alignment's
// annotation labels besides its interval chainages: single chainages and ranges with a step,
// each adding or omitting. The dialog opens with the selection kept with the road
// ("XSectSelecChainages") and, when confirmed, keeps the new one there, so that a later refresh
// of the annotation reads it without asking.
//
// DoModal goes through a replaceable runner: the program shows the real dialog, tests and
// unattended runs install a scripted one.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "alignment_text.h"
#include "road_data.h"

class wxWindow;

namespace office {

class USelectChainagesDlg {
 public:
  // `road` may be null (nothing is loaded or kept then); `start` and `end` bound the chainages.
  // The two texts are the caption and the prompt (empty: the defaults).
  USelectChainagesDlg(kdx::URoadDoc* road, double start, double end, std::u16string caption,
                      std::u16string prompt, std::vector<kdx::UStationEquationObject> equations,
                      wxWindow* parent = nullptr);

  // kIdOk (1) when the user confirmed: the list then holds the entries and, with a road, they
  // are kept with it. Any other answer leaves the stored selection alone.
  int DoModal();

  std::vector<kdx::UXSectChainageEntry>& GetList() { return list_; }
  const std::u16string& GetRoadName() const { return roadName_; }
  double GetStart() const { return start_; }
  double GetEnd() const { return end_; }
  const std::u16string& GetCaption() const { return caption_; }
  const std::u16string& GetPrompt() const { return prompt_; }
  const std::vector<kdx::UStationEquationObject>& GetEquations() const { return equations_; }
  wxWindow* GetParent() const { return parent_; }

 private:
  kdx::URoadDoc* road_;
  std::u16string roadName_;
  double start_;
  double end_;
  std::u16string caption_;
  std::u16string prompt_;
  std::vector<kdx::UStationEquationObject> equations_;
  wxWindow* parent_;
  std::vector<kdx::UXSectChainageEntry> list_;
};

// Shows a selection dialog and answers with the button that closed it, the dialog's list
// edited in place.
class ChainageSelectionRunner {
 public:
  virtual ~ChainageSelectionRunner() = default;
  virtual int Run(USelectChainagesDlg& dialog) = 0;
};

// The installed runner, else the wx one.
std::shared_ptr<ChainageSelectionRunner> GetChainageSelectionRunner();
// Installs a runner process-wide (null: back to the wx one); returns the one it replaces.
std::shared_ptr<ChainageSelectionRunner> SetChainageSelectionRunner(std::shared_ptr<ChainageSelectionRunner> runner);

// The real dialog: a list of the entries, fields for a new one, Add, Remove, OK and Cancel.
class WxChainageSelectionRunner : public ChainageSelectionRunner {
 public:
  int Run(USelectChainagesDlg& dialog) override;
};

// Answers from a queue and records what each dialog was shown: the road name, the range and the
// entries it opened with. Without a queued answer the dialog is confirmed unchanged (the
// unattended answer) and counted as unscripted.
class ScriptedChainageSelection : public ChainageSelectionRunner {
 public:
  struct Shown {
    std::u16string road;
    double start = 0.0;
    double end = 0.0;
    std::vector<kdx::UXSectChainageEntry> entries;
  };
  void QueueAnswer(int button, std::vector<kdx::UXSectChainageEntry> entries = {});
  int Run(USelectChainagesDlg& dialog) override;
  std::vector<Shown> ShownDialogs() const;
  int UnscriptedCount() const;

 private:
  mutable std::mutex mutex_;
  std::deque<std::pair<int, std::vector<kdx::UXSectChainageEntry>>> answers_;
  std::vector<Shown> shown_;
  int unscripted_ = 0;
};

// Control ids of the real dialog (for tests that drive it).
inline constexpr int kChainageListId = 20501;
inline constexpr int kChainageFromId = 20502;
inline constexpr int kChainageToId = 20503;
inline constexpr int kChainageStepId = 20504;
inline constexpr int kChainageOmitId = 20505;
inline constexpr int kChainageAddId = 20506;
inline constexpr int kChainageRemoveId = 20507;

}  // namespace office
