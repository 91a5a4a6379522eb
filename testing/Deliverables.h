// Registers built deliverables ($FLOWMESH_BUILD/lib/<name>.so) into the current test's fresh root.
#pragma once

#include <initializer_list>
#include <string_view>

#include "platform/com/WinTypes.h"

namespace fm::testing {

// S_OK, or the first failure (the library's own code, or 0x8007007E when it does not load).
HRESULT register_deliverables(std::initializer_list<std::string_view> names);
HRESULT unregister_deliverables(std::initializer_list<std::string_view> names);

}  // namespace fm::testing
