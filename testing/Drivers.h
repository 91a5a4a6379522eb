// Puts a built driver library into the current test's drivers folder (C:\Windows\System32) under the file name
// a control will load, as a link to the build's library, so the test's own calls into the library (its test API)
// and the control's reach the same instance.
#pragma once

#include <string_view>

namespace fm::testing {

// library: the build's file name ("libvdsim.so", "libvdsim_nocopyarray.so"). False when it cannot be linked.
bool install_driver(std::string_view file_name, std::string_view library = "libvdsim.so");

}  // namespace fm::testing
