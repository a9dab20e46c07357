/*
 * Casts the running application to the frame's interface, giving null if it lacks that.
 */
#include "frame_application.h"

#include "win_app.h"

namespace office {

FrameApplication* GetFrameApplication() { return dynamic_cast<FrameApplication*>(platform::framework::AfxGetApp()); }

}  // namespace office
