// Every test starts without an open IDE and with a new shared state record; an IDE left open is closed after it.
#include "platform/ide/Ide.h"
#include "testing/PerTestSetup.h"

namespace {
const bool g_registered = (fm::testing::add_per_test_setup([] { fm::ide::reset_ide_for_test(); }),
                           fm::testing::add_per_test_teardown([] { fm::ide::reset_ide_for_test(); }), true);
}
