#include "testing/Deliverables.h"

#include <cstdlib>
#include <string>

#include "platform/com/ClassRegistry.h"

namespace fm::testing {

namespace {
HRESULT run(std::initializer_list<std::string_view> names, bool unregister) {
  const char* build = std::getenv("FLOWMESH_BUILD");
  const std::string lib = std::string(build ? build : ".") + "/lib/";
  for (std::string_view name : names) {
    const HRESULT hr = fm::register_library(lib + std::string(name) + ".so", unregister);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}
}  // namespace

HRESULT register_deliverables(std::initializer_list<std::string_view> names) { return run(names, false); }
HRESULT unregister_deliverables(std::initializer_list<std::string_view> names) { return run(names, true); }

}  // namespace fm::testing
