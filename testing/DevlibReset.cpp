// Every test starts with the simulated boards of the built-in "ramp" scenario: no buffers, logs or faults.
#include "platform/devlib/Simulator.h"
#include "testing/PerTestSetup.h"

namespace {
const bool g_registered = (fm::testing::add_per_test_setup([] { fm::devlib::reset_for_test(); }), true);
}
