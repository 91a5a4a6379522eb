// Every test starts with no common dialog shown and no failure injected.
#include "platform/forms/CommonDialogs.h"
#include "testing/PerTestSetup.h"

namespace {
const bool g_registered = (fm::testing::add_per_test_setup([] { fm::forms::reset_common_dialogs_for_test(); }), true);
}
