// Registers built deliverables ($FLOWMESH_BUILD/lib/<name>.so) into the current test's fresh root, and places the
// stand-in program ($FLOWMESH_BUILD/bin/fmstandin) where a test starts it.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/com/WinTypes.h"

namespace fm::testing {

// S_OK, or the first failure (the library's own code, or 0x8007007E when it does not load).
HRESULT register_deliverables(std::initializer_list<std::string_view> names);
HRESULT unregister_deliverables(std::initializer_list<std::string_view> names);

// The stand-in program copied to a path of the root ("C:\\KESTRA\\kestra32.exe"), its folder made.
void install_standin(std::string_view windows_path);
// The first line of the "started.marker" the stand-in leaves in a folder of the root; it runs on its own, so this
// waits up to five seconds for its line. Empty when none came.
std::string standin_marker(std::string_view folder);

}  // namespace fm::testing
