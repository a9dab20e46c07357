// A window as the utility library's services see it: the window layer's target interface, which
// the toolkit-free part of platform/ui declares. The dialog kit binds one to each of its windows
// (platform::ui::MakeWindowTarget); tests use their own. The interface keeps its name,
// platform::ui::IQvsWindowTarget.
#pragma once

#include "window_target.h"
