// Every test starts with the process's own command line, the kernel's process list, nothing written to the
// debugger and no program started.
#include "platform/services/CommandLine.h"
#include "platform/services/DebugOutput.h"
#include "platform/services/Process.h"
#include "platform/services/ProcessSnapshot.h"
#include "platform/services/Shell.h"
#include "testing/PerTestSetup.h"

namespace {
const bool g_registered = (fm::testing::add_per_test_setup([] {
                             fm::set_command_line(std::nullopt);
                             fm::set_process_list_source({});
                             fm::debug_output_reset();
                             fm::started_processes_reset();
                             fm::shell_execute_reset();
                           }),
                           true);
}
