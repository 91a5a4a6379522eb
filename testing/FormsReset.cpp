// Every test starts without forms or form classes, with the default application object; forms left loaded
// by a test are unloaded after it, while its windows and root still exist.
#include "platform/forms/Forms.h"
#include "platform/forms/Runtime.h"
#include "testing/PerTestSetup.h"

namespace {
const bool g_registered = (fm::testing::add_per_test_setup([] {
                             fm::forms::reset_forms_for_test();
                             fm::forms::reset_runtime_for_test();
                           }),
                           fm::testing::add_per_test_teardown([] { fm::forms::reset_forms_for_test(); }), true);
}
