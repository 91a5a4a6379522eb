// Per-test reset of the class registry's seams and the process's own class objects.
#include "platform/com/ClassRegistry.h"
#include "testing/PerTestSetup.h"

namespace {
const bool registered = (fm::testing::add_per_test_setup([] { fm::reset_class_registry(); }), true);
}  // namespace
