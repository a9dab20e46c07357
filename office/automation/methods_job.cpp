// Job-level calls that need nothing of the job.
#include "internal/methods.h"

namespace office::automation::methods {

I2 PreviewDataDisplayed(P&, I4) { return 1; }

void DummyFunction(P&) {}

}  // namespace office::automation::methods
