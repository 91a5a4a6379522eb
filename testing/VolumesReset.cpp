// Every test starts with fixed drives and no program folder.
#include "platform/services/Volumes.h"
#include "testing/PerTestSetup.h"

namespace {
const bool g_registered = (fm::testing::add_per_test_setup([] { fm::reset_volumes_for_test(); }), true);
}
