// Every test starts with every library loading, every entry found and the system version 6.1.
#include "platform/services/Libraries.h"
#include "platform/services/SystemInfo.h"
#include "testing/PerTestSetup.h"

namespace {
const bool g_registered = (fm::testing::add_per_test_setup([] {
                             fm::library_seams_reset_for_test();
                             fm::os_version_reset_for_test();
                           }),
                           true);
}
