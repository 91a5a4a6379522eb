// For tests of Nestbay and its clients: registers the built library into the test's fresh root, and reaches the
// process-wide state through a manager of its own.
#pragma once

#include <cstdlib>
#include <string>

#include "core/nestbay/LoopStackInterfaces.h"
#include "platform/com/ClassRegistry.h"

namespace nestbay::testing {

inline std::string built_library(const char* name) {
  const char* build = std::getenv("FLOWMESH_BUILD");
  return std::string(build ? build : ".") + "/lib/" + name + ".so";
}

inline HRESULT register_nestbay() { return fm::register_library(built_library("Nestbay")); }

inline fm::ComPtr<ILoopStackManager2> new_manager() {
  fm::ComPtr<ILoopStackManager2> m;
  CoCreateInstance(CLSID_LoopStackManager, nullptr, CLSCTX_INPROC_SERVER, IID_ILoopStackManager2, m.put_void());
  return m;
}

}  // namespace nestbay::testing
