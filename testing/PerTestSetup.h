// Every test program starts each test in a fresh temporary machine root ($TMPDIR/fmroot-XXXXXX, also in
// $FLOWMESH_ROOT) and removes it afterwards (FM_KEEP_ROOT=1 keeps it for a look). Modules add the resets their
// state needs; they run in registration order after the new root is selected, before the test's fixture is built.
//
// Register from a .cpp file in testing/ (or in a test program) with a static initializer:
//   static const bool registered = (fm::testing::add_per_test_setup([] { fm::clock_reset_for_test(); }), true);
#pragma once

#include <filesystem>
#include <functional>

namespace fm::testing {

void add_per_test_setup(std::function<void()> setup);
void add_per_test_teardown(std::function<void()> teardown);  // after the test, before its root is removed

// The current test's root (empty outside a test).
std::filesystem::path test_root();

}  // namespace fm::testing
