// Work that must run on the user-interface thread: windows and their message boxes belong to
// the thread that runs the wizard, while questions come from the installation's workers too.
#pragma once

#include <functional>

namespace installer::wizard {

// Runs `work` on the user-interface thread and returns when it is done: at once when called
// there, else queued to the wizard's event loop while the caller waits.
void RunOnUiThread(const std::function<void()>& work);

}  // namespace installer::wizard
