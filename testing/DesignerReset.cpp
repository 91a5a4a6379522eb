// Every test starts with the designer library's kept class object gone (when the library is loaded), so each
// test's first request constructs the designer again in its own root.
#include <dlfcn.h>

#include <cstdlib>
#include <string>

#include "testing/PerTestSetup.h"

namespace {
void discard() {
  const char* build = std::getenv("FLOWMESH_BUILD");
  const std::string path = std::string(build ? build : ".") + "/lib/FlowmeshAXD.so";
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!h) return;
  if (auto fn = reinterpret_cast<void (*)()>(dlsym(h, "FmDiscardForTest"))) fn();
  dlclose(h);
}
const bool g_registered = (fm::testing::add_per_test_setup(discard), fm::testing::add_per_test_teardown(discard), true);
}  // namespace
