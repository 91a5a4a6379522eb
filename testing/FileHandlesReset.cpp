// Every test starts without file-handle seams armed.
#include "platform/services/FileHandles.h"
#include "testing/PerTestSetup.h"

namespace {
const bool g_registered = (fm::testing::add_per_test_setup([] { fm::clear_file_seams_for_test(); }), true);
}
