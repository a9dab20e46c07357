/*
 * Builds the start page's logic on demand and answers queries about a handover. The queries
 * recognise the page by a dynamic_cast on the controller's current logic, so they give false or
 * null when that is another kind of page or null.
 */
#include "StartPageFactory.h"

#include "HttpDownloader.h"
#include "PrerequisitesLogic.h"

namespace instlogic {

namespace {

// The downloader is a base before the logic, so it is made first and goes last.
struct OwnDownloader {
  HttpDownloader downloader;
};

// Bases are built in the order listed here, whatever the constructor's initializers say, so
// OwnDownloader must stay first.
class StartPageLogic : private OwnDownloader, public PagePrerequisitesLogic {
 public:
  explicit StartPageLogic(InstallerController& controller) : PagePrerequisitesLogic(controller, downloader) {}
};

}  // namespace

std::function<std::unique_ptr<PageLogic>(InstallerController&)> MakeStartPageFactory() {
  return [](InstallerController& controller) -> std::unique_ptr<PageLogic> { return std::make_unique<StartPageLogic>(controller); };
}

bool StartPageHandedOver(const InstallerController& controller) {
  const auto* start = dynamic_cast<const PagePrerequisitesLogic*>(controller.GetPageLogic());
  return start && start->HandedOver();
}

std::shared_ptr<platform::process::Process> StartPageNewerBuild(const InstallerController& controller) {
  const auto* start = dynamic_cast<const PagePrerequisitesLogic*>(controller.GetPageLogic());
  return start ? start->GetNewerBuild() : nullptr;
}

}  // namespace instlogic
