// GTK's accessibility bridge leaks a few bytes (and warns) when the test session has no
// accessibility bus, which LeakSanitizer then reports. The tests do not need it: turn it off
// before the toolkit starts.
#include <cstdlib>

namespace {
const bool kNoAtBridge = (::setenv("NO_AT_BRIDGE", "1", 0), true);
}  // namespace
