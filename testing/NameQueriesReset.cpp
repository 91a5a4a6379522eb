// Every test starts with the user and computer name queries answering.
#include "platform/services/TimeText.h"
#include "testing/PerTestSetup.h"

namespace {
const bool g_registered = (fm::testing::add_per_test_setup([] { fm::fail_name_queries_for_test(0, 0); }), true);
}
