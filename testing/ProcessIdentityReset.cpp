// Every test starts with the process's own command line.
#include "platform/services/CommandLine.h"
#include "testing/PerTestSetup.h"

namespace {
const bool g_registered = (fm::testing::add_per_test_setup([] { fm::set_command_line(std::nullopt); }), true);
}
