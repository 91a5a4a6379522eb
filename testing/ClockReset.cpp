// Every test starts on the virtual clock at 0 (calendar 2000-01-01 UTC, zone UTC).
#include "platform/win/Clock.h"
#include "testing/PerTestSetup.h"

namespace {
const bool g_registered = (fm::testing::add_per_test_setup([] { fm::clock_reset_for_test(); }), true);
}
