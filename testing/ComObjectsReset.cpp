// Per-test reset of the class registry's seams, the process's own class objects and the thread's error object.
#include "platform/com/ClassRegistry.h"
#include "platform/com/ErrorInfo.h"
#include "testing/PerTestSetup.h"

namespace {
const bool registered = (fm::testing::add_per_test_setup([] {
  fm::reset_class_registry();
  SetErrorInfo(0, nullptr);
}), true);
}  // namespace
