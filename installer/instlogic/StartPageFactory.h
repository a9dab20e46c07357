// The start page's logic for the controller: the controller's library cannot name the start
// page (it lives above it, with the checks it runs), so a program hands the controller this
// factory and the page sequence then creates page 1 like every other page.
#pragma once

#include <functional>
#include <memory>

#include "InstallerController.h"
#include "PageLogic.h"
#include "process.h"

namespace instlogic {

// Each call makes a start-page logic with a downloader of its own for its checks.
std::function<std::unique_ptr<PageLogic>(InstallerController&)> MakeStartPageFactory();

// The handing over of the run to a newer installer build found by the current start page.
bool StartPageHandedOver(const InstallerController& controller);

// The process of that newer build; null when the current page handed nothing over.
std::shared_ptr<platform::process::Process> StartPageNewerBuild(const InstallerController& controller);

}  // namespace instlogic
