// What the library tells its programs about the system it runs on.
#pragma once

// The platform id of the running system, computed once: 11, the desktop platform (dialogs can be
// dragged by their title bar; 8 would be a platform where they cannot).
int GetQvsPlatformId();
